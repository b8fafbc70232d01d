// The navigator core's calls: transport, navigation, streams and the bookmark. Each runs as a
// task on the navigator thread.
#include "dvdnav/DvdNavigatorCore.h"
#include "dvdnav/DvdNavigatorHandles.h"

#include <algorithm>
#include <cstring>

namespace {
// A libdvdnav call that failed, logged with libdvdnav's own reason.
DvdResult NavFailed(dvdnav_t* nav, const char* call)
{
    qCWarning(dvdcore::lcNav) << call << "failed:" << dvdnav_err_to_string(nav);
    return DvdResult::Failed;
}
} // namespace

using namespace dvdcore;

// ---------------------------------------------------------------- transport

// A new rate drops what was read at the old one and tells the consumer, which times the new
// place at that rate.
void DvdNavigatorCore::SetRate(double rate)
{
    double old;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        old = mRate;
        mRate = rate;
        mNextReverseStep = std::chrono::steady_clock::now() + kReverseStep;
    }
    if (old == rate || !mStarted)
        return;
    FlushQueue();
    DvdItem item{DvdItem::Rate};
    item.rate = rate;
    Push(item);
}

// Scanning backwards: jump back by the rate's worth of one tick and show that place's first
// pictures until the next tick. At the title's start the scan ends.
void DvdNavigatorCore::ReverseStep()
{
    double rate;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        rate = mRate;
        mNextReverseStep = std::chrono::steady_clock::now() + kReverseStep;
    }
    if (rate >= 0)
        return;
    if (CurrentDomain() != DvdDomain::Title) {
        // Read on: the domain change ends the scan.
        mVobusSinceStep = 0;
        return;
    }
    if (mReverseFrom == 0) {
        // The title's start was shown by the last step: the scan ends there and the title
        // plays on, as on a DVD player. (Showing the first pictures again and again at every
        // step left a decoder with nothing whole to show.)
        SetRate(1.0);
        return;
    }
    const std::int64_t step =
        static_cast<std::int64_t>(-rate * 90000.0 * kReverseStep.count() / 1000.0);
    if (mReverseFrom < 0)
        mReverseFrom = CurrentTicks();
    mReverseFrom = std::max<std::int64_t>(mReverseFrom - step, 0);
    // No flush: the snippets simply follow each other on the timeline, which keeps the pipeline
    // playing instead of prerolling again at every step.
    ClearStill();
    dvdnav_time_search(mHandles->nav, static_cast<std::uint64_t>(mReverseFrom));
    mVobusSinceStep = 0;
}

DvdResult DvdNavigatorCore::PlayForwards(double rate, std::int64_t shownTicks)
{
    if (!(rate > 0.0))
        return DvdResult::InvalidArgument;
    return Do([&] {
        if (rate != 1.0) {
            if (CurrentDomain() != DvdDomain::Title)
                return DvdResult::InvalidDomain;
            if (!Allowed(UopForwardScan))
                return DvdResult::Inhibited;
        }
        // A new rate drops what was read ahead: the reading goes back to the picture on show.
        const std::int64_t from =
            Rate() != rate && mStarted && !mStopped && !mVmEnded ? ShownPlace(shownTicks) : -1;
        SetRate(rate);
        if (from >= 0) {
            ClearStill();
            dvdnav_time_search(mHandles->nav, static_cast<std::uint64_t>(from));
        }
        if (mVmEnded) {
            dvdnav_reset(mHandles->nav);
            mVmEnded = false;
            mStarted = false;
            mStopped = false;
            mLastTitle = mLastChapter = mLastCell = 0;
        }
        if (!mStarted) {
            StartReading();
        } else if (mStopped) {
            // Back from a stop without reset: playback goes on where it stopped.
            mStopped = false;
            {
                std::lock_guard<std::mutex> lock(mMutex);
                mReading = true;
            }
            mLastDomain = DvdDomain::None;
            CheckPosition();
        }
        mWake.notify_all();
        return DvdResult::Ok;
    });
}

DvdResult DvdNavigatorCore::PlayBackwards(double rate, std::int64_t shownTicks)
{
    if (!(rate > 0.0))
        return DvdResult::InvalidArgument;
    return Do([&] {
        if (CurrentDomain() != DvdDomain::Title)
            return DvdResult::InvalidDomain;
        if (!Allowed(UopBackwardScan))
            return DvdResult::Inhibited;
        // Backwards goes by key frames: from the place shown now, a step back every tick.
        const std::int64_t shown = ShownPlace(shownTicks);
        const std::int64_t from = shown >= 0 ? shown : CurrentTicks();
        SetRate(-rate);
        // The first snippet is the picture's own place, not the reading's (seconds ahead).
        if (shown >= 0) {
            ClearStill();
            dvdnav_time_search(mHandles->nav, static_cast<std::uint64_t>(shown));
        }
        mReverseFrom = from;
        return DvdResult::Ok;
    });
}

DvdResult DvdNavigatorCore::Stop(bool reset)
{
    return Do([&] {
        if (!mStarted)
            return DvdResult::Ok;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mReading = false;
            mStillHeld = false;
            mRate = 1.0;
        }
        mStopped = true;
        FlushQueue();
        if (mLastDomain != DvdDomain::Stop) {
            mLastDomain = DvdDomain::Stop;
            DvdItem stop{DvdItem::DomainChange};
            stop.value = static_cast<int>(DvdDomain::Stop);
            Push(stop);
        }
        if (reset) {
            dvdnav_reset(mHandles->nav);
            mStarted = false;
            mStopped = false;
            mVmEnded = false;
            mLastTitle = mLastChapter = mLastCell = 0;
        }
        return DvdResult::Ok;
    });
}

// ---------------------------------------------------------------- navigation

// A jump inside the current title, allowed unless the disc forbids `operation`.
DvdResult DvdNavigatorCore::JumpInTitle(std::uint32_t operation, dvdnav_status_t (*jump)(dvdnav_t*))
{
    return Do([&] {
        if (CurrentDomain() != DvdDomain::Title)
            return DvdResult::InvalidDomain;
        if (!Allowed(operation))
            return DvdResult::Inhibited;
        ClearStill();
        if (jump(mHandles->nav) != DVDNAV_STATUS_OK)
            return NavFailed(mHandles->nav, "the jump");
        FlushQueue();
        return DvdResult::Ok;
    });
}

DvdResult DvdNavigatorCore::NextChapter()
{
    return JumpInTitle(UopNextPgSearch, dvdnav_next_pg_search);
}

DvdResult DvdNavigatorCore::PreviousChapter()
{
    return JumpInTitle(UopPrevOrTopPgSearch, dvdnav_prev_pg_search);
}

DvdResult DvdNavigatorCore::TopChapter()
{
    return JumpInTitle(UopPrevOrTopPgSearch, dvdnav_top_pg_search);
}

DvdResult DvdNavigatorCore::PlayChapter(int chapter)
{
    return Do([&] {
        if (CurrentDomain() != DvdDomain::Title)
            return DvdResult::InvalidDomain;
        if (!Allowed(UopChapterSearchOrPlay))
            return DvdResult::Inhibited;
        int32_t title = 0;
        int32_t part = 0;
        int32_t parts = 0;
        if (dvdnav_current_title_info(mHandles->nav, &title, &part) != DVDNAV_STATUS_OK ||
            dvdnav_get_number_of_parts(mHandles->nav, title, &parts) != DVDNAV_STATUS_OK)
            return DvdResult::Failed;
        if (chapter < 1 || chapter > parts)
            return DvdResult::InvalidArgument;
        ClearStill();
        if (dvdnav_part_play(mHandles->nav, title, chapter) != DVDNAV_STATUS_OK)
            return NavFailed(mHandles->nav, "dvdnav_part_play");
        FlushQueue();
        return DvdResult::Ok;
    });
}

DvdResult DvdNavigatorCore::PlayChapterInTitle(int title, int chapter)
{
    return Do([&] {
        if (!Allowed(UopChapterSearchOrPlay) || !Allowed(UopTitlePlay))
            return DvdResult::Inhibited;
        int32_t titles = 0;
        int32_t parts = 0;
        if (dvdnav_get_number_of_titles(mHandles->nav, &titles) != DVDNAV_STATUS_OK || title < 1 ||
            title > titles ||
            dvdnav_get_number_of_parts(mHandles->nav, title, &parts) != DVDNAV_STATUS_OK ||
            chapter < 1 || chapter > parts)
            return DvdResult::InvalidArgument;
        ClearStill();
        if (dvdnav_part_play(mHandles->nav, title, chapter) != DVDNAV_STATUS_OK)
            return NavFailed(mHandles->nav, "dvdnav_part_play");
        FlushQueue();
        mStarted = true;
        mStopped = false;
        std::lock_guard<std::mutex> lock(mMutex);
        mReading = true;
        return DvdResult::Ok;
    });
}

DvdResult DvdNavigatorCore::PlayTitle(int title)
{
    return Do([&] {
        if (!Allowed(UopTitlePlay))
            return DvdResult::Inhibited;
        int32_t titles = 0;
        if (dvdnav_get_number_of_titles(mHandles->nav, &titles) != DVDNAV_STATUS_OK || title < 1 ||
            title > titles)
            return DvdResult::InvalidArgument;
        ClearStill();
        if (dvdnav_title_play(mHandles->nav, title) != DVDNAV_STATUS_OK)
            return NavFailed(mHandles->nav, "dvdnav_title_play");
        FlushQueue();
        mStarted = true;
        mStopped = false;
        std::lock_guard<std::mutex> lock(mMutex);
        mReading = true;
        return DvdResult::Ok;
    });
}

DvdResult DvdNavigatorCore::PlayAtTime(const DvdTimecode& time)
{
    return Do([&] {
        if (CurrentDomain() != DvdDomain::Title)
            return DvdResult::InvalidDomain;
        if (!Allowed(UopTimeOrChapterSearch))
            return DvdResult::Inhibited;
        ClearStill();
        const std::uint64_t ticks =
            static_cast<std::uint64_t>(TicksFromTimecode(time, FramesPerSecond()));
        if (dvdnav_time_search(mHandles->nav, ticks) != DVDNAV_STATUS_OK)
            return NavFailed(mHandles->nav, "dvdnav_time_search");
        FlushQueue();
        return DvdResult::Ok;
    });
}

DvdResult DvdNavigatorCore::ShowMenu(int menu)
{
    if (menu != DVD_MENU_Title && menu != DVD_MENU_Root)
        return DvdResult::InvalidArgument;
    return Do([&] {
        if (!mStarted || mStopped)
            return DvdResult::InvalidDomain;
        if (!Allowed(menu == DVD_MENU_Title ? UopTitleMenuCall : UopRootMenuCall))
            return DvdResult::Inhibited;
        ClearStill();
        if (dvdnav_menu_call(mHandles->nav, static_cast<DVDMenuID_t>(menu)) != DVDNAV_STATUS_OK)
            return NavFailed(mHandles->nav, "dvdnav_menu_call");
        FlushQueue();
        std::lock_guard<std::mutex> lock(mMutex);
        mReading = true;
        return DvdResult::Ok;
    });
}

DvdResult DvdNavigatorCore::Resume()
{
    return Do([&] {
        const DvdDomain domain = CurrentDomain();
        if (domain != DvdDomain::VideoManagerMenu && domain != DvdDomain::VideoTitleSetMenu)
            return DvdResult::InvalidDomain;
        if (!Allowed(UopResume))
            return DvdResult::Inhibited;
        // Resuming needs a place to go back to: a title left for a menu.
        if (mLastTitle < 1)
            return DvdResult::InvalidDomain;
        ClearStill();
        if (dvdnav_menu_call(mHandles->nav, DVD_MENU_Escape) != DVDNAV_STATUS_OK)
            return NavFailed(mHandles->nav, "dvdnav_menu_call");
        FlushQueue();
        return DvdResult::Ok;
    });
}

DvdResult DvdNavigatorCore::SelectAtPosition(int x, int y)
{
    return PointAt(x, y, false);
}

DvdResult DvdNavigatorCore::ActivateAtPosition(int x, int y)
{
    return PointAt(x, y, true);
}

// The button under (x, y) highlighted, and pressed when `activate`.
DvdResult DvdNavigatorCore::PointAt(int x, int y, bool activate)
{
    return Do([&] {
        if (!Allowed(UopButtonSelectOrActivate))
            return DvdResult::Inhibited;
        pci_t* pci = dvdnav_get_current_nav_pci(mHandles->nav);
        if (!pci || dvdnav_mouse_select(mHandles->nav, pci, x, y) != DVDNAV_STATUS_OK)
            return DvdResult::Failed;
        CheckHighlight(activate);
        if (!activate)
            return DvdResult::Ok;
        if (dvdnav_mouse_activate(mHandles->nav, pci, x, y) != DVDNAV_STATUS_OK)
            return DvdResult::Failed;
        AfterActivation();
        return DvdResult::Ok;
    });
}

DvdResult DvdNavigatorCore::SelectRelativeButton(int direction)
{
    return Do([&] {
        if (!Allowed(UopButtonSelectOrActivate))
            return DvdResult::Inhibited;
        pci_t* pci = dvdnav_get_current_nav_pci(mHandles->nav);
        if (!pci)
            return DvdResult::Failed;
        dvdnav_status_t status;
        switch (direction) {
        case 1:
            status = dvdnav_upper_button_select(mHandles->nav, pci);
            break;
        case 2:
            status = dvdnav_lower_button_select(mHandles->nav, pci);
            break;
        case 3:
            status = dvdnav_left_button_select(mHandles->nav, pci);
            break;
        case 4:
            status = dvdnav_right_button_select(mHandles->nav, pci);
            break;
        default:
            return DvdResult::InvalidArgument;
        }
        if (status != DVDNAV_STATUS_OK)
            return NavFailed(mHandles->nav, "the button move");
        CheckHighlight(false);
        return DvdResult::Ok;
    });
}

DvdResult DvdNavigatorCore::SelectButton(int button)
{
    return Do([&] {
        if (!Allowed(UopButtonSelectOrActivate))
            return DvdResult::Inhibited;
        pci_t* pci = dvdnav_get_current_nav_pci(mHandles->nav);
        if (!pci || button < 1 || button > pci->hli.hl_gi.btn_ns)
            return DvdResult::InvalidArgument;
        if (dvdnav_button_select(mHandles->nav, pci, button) != DVDNAV_STATUS_OK)
            return NavFailed(mHandles->nav, "dvdnav_button_select");
        CheckHighlight(false);
        return DvdResult::Ok;
    });
}

DvdResult DvdNavigatorCore::ActivateButton()
{
    return Do([&] {
        if (!Allowed(UopButtonSelectOrActivate))
            return DvdResult::Inhibited;
        pci_t* pci = dvdnav_get_current_nav_pci(mHandles->nav);
        if (!pci || pci->hli.hl_gi.btn_ns == 0)
            return DvdResult::InvalidDomain;
        CheckHighlight(true);
        if (dvdnav_button_activate(mHandles->nav, pci) != DVDNAV_STATUS_OK)
            return NavFailed(mHandles->nav, "dvdnav_button_activate");
        AfterActivation();
        return DvdResult::Ok;
    });
}

// Any thread (the helper's call thread). Not a task: the still's time must start now, not after
// what the navigator thread is doing.
void DvdNavigatorCore::StillShowsIn(int ms)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mStillHeld || !mStillTimed || mStillShown)
            return;
        mStillShown = true;
        // `ms` may be less than nothing: the player has the still end sooner than its time.
        const auto wait = std::chrono::milliseconds(ms) + mStillLength;
        mStillDeadline = std::chrono::steady_clock::now() +
                         std::clamp<std::chrono::milliseconds>(wait, std::chrono::milliseconds(0),
                                                               mStillLength + kStillShowWait);
    }
    mWake.notify_all();
}

DvdResult DvdNavigatorCore::StillOff()
{
    return Do([&] {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // A menu's still ends by its buttons only: skipping it would run the menu's
            // program on past its buttons, which then answer no more.
            if (!mStillHeld || mStillButtons)
                return DvdResult::InvalidDomain;
        }
        if (!Allowed(UopStillOff))
            return DvdResult::Inhibited;
        dvdnav_still_skip(mHandles->nav);
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStillHeld = false;
        }
        Push({DvdItem::StillOff});
        mWake.notify_all();
        return DvdResult::Ok;
    });
}

// ---------------------------------------------------------------- streams

DvdResult DvdNavigatorCore::SelectAudioStream(int stream)
{
    DvdStreamInfo info;
    const DvdResult streams = AudioStreams(info);
    if (streams != DvdResult::Ok)
        return streams;
    if (stream < 0 || stream >= info.count)
        return DvdResult::InvalidArgument;
    return Do([&] {
        if (!Allowed(UopAudioStreamChange))
            return DvdResult::Inhibited;
        const bool change = ActiveAudio() != stream;
        const DvdResult result = SetStreams(stream, -1, false);
        // Asked of the title's chain: two streams of different formats may share a number.
        const int physical = CarriedAudio(stream);
        if (result != DvdResult::Ok || !change || physical < 0 ||
            dvdnav_get_active_audio_stream(mHandles->nav) != physical)
            return result;
        // Every audio stream is decoded, so the user's choice is heard at once: it goes ahead of
        // what was read before it, which makes the disc's earlier choices past.
        DvdItem audio = AudioItem(stream, physical);
        audio.user = true;
        PushChoice(std::move(audio));
        return result;
    });
}

DvdResult DvdNavigatorCore::SetSubpictureState(bool shown)
{
    return Do([&] {
        if (!Allowed(UopSubpictureStreamChange))
            return DvdResult::Inhibited;
        const int stream = ActiveSubpicture(mHandles->nav, nullptr);
        const std::int8_t before = dvdnav_get_active_spu_stream(mHandles->nav);
        const DvdResult result = SetStreams(-1, stream, shown);
        // The machine reports a change of what it shows at its next block.
        mUserSubpicture =
            result == DvdResult::Ok && dvdnav_get_active_spu_stream(mHandles->nav) != before;
        return result;
    });
}

DvdResult DvdNavigatorCore::SelectSubpictureStream(int stream)
{
    DvdStreamInfo info;
    const DvdResult streams = SubpictureStreams(info);
    if (streams != DvdResult::Ok)
        return streams;
    if (stream < 0 || stream >= info.count)
        return DvdResult::InvalidArgument;
    return Do([&] {
        if (!Allowed(UopSubpictureStreamChange))
            return DvdResult::Inhibited;
        // Outside a title libdvdnav reports stream 0 shown whatever the register holds:
        // written back, that would turn the title's subpictures on. The choice waits for the
        // title, where the display flag can be read.
        if (CurrentDomain() != DvdDomain::Title) {
            mPendingSubpicture = stream;
            return DvdResult::Ok;
        }
        bool shown = false;
        ActiveSubpicture(mHandles->nav, &shown);
        const std::int8_t before = dvdnav_get_active_spu_stream(mHandles->nav);
        const DvdResult result = SetStreams(-1, stream, shown);
        mUserSubpicture =
            result == DvdResult::Ok && dvdnav_get_active_spu_stream(mHandles->nav) != before;
        return result;
    });
}

DvdResult DvdNavigatorCore::SelectAngle(int angle)
{
    return Do([&] {
        if (CurrentDomain() != DvdDomain::Title)
            return DvdResult::InvalidDomain;
        if (!Allowed(UopAngleChange))
            return DvdResult::Inhibited;
        int32_t current = 0;
        int32_t count = 0;
        if (dvdnav_get_angle_info(mHandles->nav, &current, &count) != DVDNAV_STATUS_OK)
            return NavFailed(mHandles->nav, "dvdnav_get_angle_info");
        if (angle < 1 || angle > count)
            return DvdResult::InvalidArgument;
        return dvdnav_angle_change(mHandles->nav, angle) == DVDNAV_STATUS_OK ? DvdResult::Ok
                                                                             : DvdResult::Failed;
    });
}

DvdResult DvdNavigatorCore::SelectParentalLevel(int level)
{
    if ((level < 1 || level > 8) && level != 15)
        return DvdResult::InvalidArgument;
    return Do([&] {
        // SetTmpPML: a special instruction (type 0, operation 3) with the level in bits 11..8
        // and no line to go to.
        const std::uint8_t bytes[8] = {0x00, 0x03, 0, 0, 0, 0, static_cast<std::uint8_t>(level), 0};
        return RunVmCommand(bytes);
    });
}

DvdResult DvdNavigatorCore::SelectKaraokeMode(int mode)
{
    if (mode & ~0x3838)
        return DvdResult::InvalidArgument;
    DvdAudioAttributes attributes;
    const DvdResult read = AudioAttributes(-1, attributes);
    if (read != DvdResult::Ok)
        return read;
    if (attributes.applicationMode != 1)
        return DvdResult::InvalidArgument;
    return Do([&] {
        if (!Allowed(UopKaraokeModeChange))
            return DvdResult::Inhibited;
        // SetAMXMD: set-system operation 4 with an immediate 16-bit value (the mixing mode).
        const std::uint8_t bytes[8] = {
            0x54, 0, 0, 0, static_cast<std::uint8_t>(mode >> 8), static_cast<std::uint8_t>(mode),
            0,    0};
        return RunVmCommand(bytes);
    });
}

// ---------------------------------------------------------------- bookmark

DvdResult DvdNavigatorCore::GetState(std::vector<std::uint8_t>& state)
{
    return Do([&] {
        if (CurrentDomain() != DvdDomain::Title)
            return DvdResult::InvalidDomain;
        dvdnav_t* nav = mHandles->nav;
        DvdBookmarkState s;
        s.discId = mDiscId;
        int32_t title = 0;
        int32_t part = 0;
        if (dvdnav_current_title_info(nav, &title, &part) != DVDNAV_STATUS_OK || title < 1)
            return DvdResult::Failed;
        s.title = title;
        s.chapter = part;
        s.cell = mLastCell;
        s.ticks = CurrentTicks();
        int32_t angle = 1;
        int32_t angles = 1;
        if (dvdnav_get_angle_info(nav, &angle, &angles) == DVDNAV_STATUS_OK && angle >= 1)
            s.angle = angle;
        const int audio = ActiveAudio();
        s.audio = audio >= 0 ? audio : 0;
        s.subpicture = ActiveSubpicture(nav, &s.subpictureShown);
        state = EncodeBookmarkState(s);
        return DvdResult::Ok;
    });
}

DvdResult DvdNavigatorCore::SetState(const std::vector<std::uint8_t>& state)
{
    DvdBookmarkState s;
    if (!DecodeBookmarkState(state.data(), state.size(), s))
        return DvdResult::InvalidArgument;
    return Do([&] {
        if (s.discId != mDiscId)
            return DvdResult::InvalidArgument;
        if (!Allowed(UopTitleOrTimePlay))
            return DvdResult::Inhibited;
        dvdnav_t* nav = mHandles->nav;
        int32_t titles = 0;
        int32_t parts = 0;
        if (dvdnav_get_number_of_titles(nav, &titles) != DVDNAV_STATUS_OK || s.title > titles ||
            dvdnav_get_number_of_parts(nav, s.title, &parts) != DVDNAV_STATUS_OK ||
            s.chapter > parts)
            return DvdResult::InvalidArgument;
        ClearStill();
        if (dvdnav_part_play(nav, s.title, s.chapter) != DVDNAV_STATUS_OK)
            return NavFailed(nav, "dvdnav_part_play");
        mStarted = true;
        mStopped = false;
        // The time is the title's; a failed search leaves playback at the chapter's start.
        dvdnav_time_search(nav, static_cast<std::uint64_t>(s.ticks));
        int32_t angle = 1;
        int32_t angles = 1;
        if (s.angle > 1 && dvdnav_get_angle_info(nav, &angle, &angles) == DVDNAV_STATUS_OK &&
            s.angle <= angles)
            dvdnav_angle_change(nav, s.angle);
        // The title's program chain sets up its streams when it starts; the saved choice goes
        // in after that, at the first cell.
        mRestoreStreams = true;
        mRestoreAudio = s.audio;
        mRestoreSubpicture = s.subpicture;
        mRestoreShown = s.subpictureShown;
        FlushQueue();
        std::lock_guard<std::mutex> lock(mMutex);
        mReading = true;
        return DvdResult::Ok;
    });
}
