#include "dvdnav/DvdNavigatorCore.h"
#include "dvdnav/DvdNavigatorHandles.h"

#include "dvdnav/DvdDiscCopy.h"
#include "dvdnav/DvdLanguages.h"
#include "dvdnav/DvdText.h"

#include <dvdnav/dvdnav.h>
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>
#include <dvdread/nav_types.h>

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <future>

#include <sys/stat.h>

namespace dvdcore {

// Only libdvdnav's and libdvdread's errors show unless the rules ask for more: they write a
// line for every cell and block problem.
Q_LOGGING_CATEGORY(lcNav, "marvolin.dvd.nav", QtWarningMsg)

std::uint32_t UopMask(const user_ops_t& u)
{
    const unsigned bits[] = {
        u.title_or_time_play,
        u.chapter_search_or_play,
        u.title_play,
        u.stop,
        u.go_up,
        u.time_or_chapter_search,
        u.prev_or_top_pg_search,
        u.next_pg_search,
        u.forward_scan,
        u.backward_scan,
        u.title_menu_call,
        u.root_menu_call,
        u.subpic_menu_call,
        u.audio_menu_call,
        u.angle_menu_call,
        u.chapter_menu_call,
        u.resume,
        u.button_select_or_activate,
        u.still_off,
        u.pause_on,
        u.audio_stream_change,
        u.subpic_stream_change,
        u.angle_change,
        u.karaoke_audio_pres_mode_change,
        u.video_pres_mode_change,
    };
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < sizeof bits / sizeof bits[0]; ++i) {
        if (bits[i])
            mask |= 1u << i;
    }
    return mask;
}

DvdAudioAttributes AudioFrom(const audio_attr_t& a)
{
    DvdAudioAttributes out;
    out.applicationMode = a.application_mode;
    // For MPEG audio the quantization field carries the dynamic range control flag.
    const bool drc = a.quantization != 0;
    switch (a.audio_format) {
    case 0:
        out.format = DvdAudioFormat::Ac3;
        break;
    case 2:
        out.format = drc ? DvdAudioFormat::Mpeg1Drc : DvdAudioFormat::Mpeg1;
        break;
    case 3:
        out.format = drc ? DvdAudioFormat::Mpeg2Drc : DvdAudioFormat::Mpeg2;
        break;
    case 4:
        out.format = DvdAudioFormat::Lpcm;
        break;
    case 6:
        out.format = DvdAudioFormat::Dts;
        break;
    case 7:
        out.format = DvdAudioFormat::Sdds;
        break;
    default:
        out.format = DvdAudioFormat::Other;
        break;
    }
    out.language = a.lang_type == 1 ? LcidFromIso639(a.lang_code) : 0;
    out.languageExtension = a.code_extension;
    out.hasMultichannelInfo = a.multichannel_extension != 0;
    out.frequency = a.sample_frequency == 1 ? 96000 : 48000;
    if (out.format == DvdAudioFormat::Lpcm)
        out.quantization = a.quantization == 0 ? 16 : a.quantization == 1 ? 20 : 24;
    out.channels = a.channels + 1;
    return out;
}

// The active subpicture stream comes back as a signed byte with bit 7 set when subpictures are
// hidden; -1 means none.
int ActiveSubpicture(dvdnav_t* nav, bool* shown)
{
    const std::int8_t active = dvdnav_get_active_spu_stream(nav);
    const int bits = static_cast<std::uint8_t>(active);
    if (shown)
        *shown = active != -1 && !(bits & 0x80);
    return active == -1 ? 0 : bits & 0x1F;
}

} // namespace dvdcore

using namespace dvdcore;

namespace {
constexpr int kBlockSize = DVD_VIDEO_LB_LEN;
constexpr int kInfiniteStill = 255;
// The largest text table we read (a real one is a few kilobytes).
constexpr std::size_t kMaxTextTable = 1 << 20;

void NavLog(void* sink, dvdnav_logger_level_t level, const char* format, va_list args)
{
    static_cast<LogSink*>(sink)->Write(level == DVDNAV_LOGGER_LEVEL_ERROR  ? LogLevel::Error
                                       : level == DVDNAV_LOGGER_LEVEL_WARN ? LogLevel::Warning
                                                                           : LogLevel::Other,
                                       format, args);
}
void ReadLog(void* sink, dvd_logger_level_t level, const char* format, va_list args)
{
    static_cast<LogSink*>(sink)->Write(level == DVD_LOGGER_LEVEL_ERROR  ? LogLevel::Error
                                       : level == DVD_LOGGER_LEVEL_WARN ? LogLevel::Warning
                                                                        : LogLevel::Other,
                                       format, args);
}
const dvdnav_logger_cb kNavLogger = {NavLog};
const dvd_logger_cb kReadLogger = {ReadLog};

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A path to an IFO file means the folder that holds it.
std::string VolumeOf(const std::string& path)
{
    const std::string lower = Lower(path);
    if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".ifo") == 0) {
        const std::size_t slash = path.find_last_of('/');
        return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    }
    return path;
}

std::vector<std::uint8_t> ReadTextTable(dvd_reader_t* reader, const ifo_handle_t* vmg)
{
    std::vector<std::uint8_t> table;
    if (!vmg->vmgi_mat->txtdt_mgi)
        return table;
    dvd_file_t* file = DVDOpenFile(reader, 0, DVD_READ_INFO_FILE);
    if (!file)
        return table;
    const std::int64_t offset = std::int64_t(vmg->vmgi_mat->txtdt_mgi) * kBlockSize;
    std::uint8_t header[0x14];
    if (offset < INT32_MAX && DVDFileSeek(file, static_cast<std::int32_t>(offset)) == offset &&
        DVDReadBytes(file, header, sizeof header) == static_cast<ssize_t>(sizeof header)) {
        const std::size_t end = (std::size_t(header[0x10]) << 24 | std::size_t(header[0x11]) << 16 |
                                 std::size_t(header[0x12]) << 8 | header[0x13]) +
                                1;
        if (end >= sizeof header && end <= kMaxTextTable) {
            table.assign(header, header + sizeof header);
            table.resize(end);
            const ssize_t rest =
                DVDReadBytes(file, table.data() + sizeof header, end - sizeof header);
            table.resize(sizeof header + static_cast<std::size_t>(std::max<ssize_t>(rest, 0)));
        }
    }
    DVDCloseFile(file);
    return table;
}
} // namespace

DvdNavigatorCore::DvdNavigatorCore() = default;

DvdNavigatorCore::~DvdNavigatorCore()
{
    Close();
}

bool DvdNavigatorCore::Open(const std::string& path, std::string* error)
{
    Close();
    auto fail = [&](const std::string& text) {
        if (error)
            *error = text;
        mHandles.reset();
        return false;
    };
    mHandles = std::make_unique<Handles>();
    mDirectory = VolumeOf(path);
    Handles& h = *mHandles;
    struct stat info;
    if (::stat(mDirectory.c_str(), &info) != 0)
        return fail("The DVD-Video volume \"" + path + "\" does not exist.");
    // Information files shorter than their tables make libdvdread free memory twice: such a
    // file is read from its backup (in a copy of the disc's folder), or the disc is refused.
    const DiscFileCheck files = CheckDiscFiles(QFile::decodeName(mDirectory.c_str()));
    if (!files.unusable.isEmpty())
        return fail("The DVD-Video volume \"" + path +
                    "\" cannot be played: " + files.unusable.toStdString() + ".");
    std::string readFrom = mDirectory;
    if (!files.fromBackup.isEmpty()) {
        h.mended = MendedDiscCopy(QFile::decodeName(mDirectory.c_str()), false, files.fromBackup);
        if (!h.mended)
            return fail("The DVD-Video volume \"" + path + "\" cannot be played: " +
                        files.fromBackup.join(QLatin1String(", ")).toStdString() + " is damaged.");
        readFrom = QFile::encodeName(h.mended->path()).toStdString();
    }
    h.reader = DVDOpen2(&h.log, &kReadLogger, readFrom.c_str());
    if (!h.reader)
        return fail("The DVD-Video volume \"" + path + "\" cannot be read.");
    h.vmg = ifoOpen(h.reader, 0);
    if (!h.vmg)
        return fail("The DVD-Video volume \"" + path +
                    "\" has no readable VIDEO_TS.IFO (the file is missing or damaged).");
    // libdvdnav opens the title sets only when it gets there; a damaged one is reported now,
    // before anything plays, rather than as a failure half-way through.
    mDiscAudio.clear();
    mDiscSubpictures = 0;
    // Each (format, carried number) pair once.
    auto noteAudio = [this](int format, int number) {
        const std::pair<int, int> stream(format, number);
        if (std::find(mDiscAudio.begin(), mDiscAudio.end(), stream) == mDiscAudio.end())
            mDiscAudio.push_back(stream);
    };
    auto noteStreams = [&](const audio_attr_t* audio, int audioCount, int subpictures) {
        for (int i = 0; i < audioCount && i < 8; ++i)
            noteAudio(audio[i].audio_format, i);
        mDiscSubpictures = std::max(mDiscSubpictures, std::min(subpictures, 32));
    };
    // A title's logical audio stream i may be carried under another stream number: its program
    // chain says which. Those numbers are announced too, or the stream would have no pad.
    mChainAudio.clear();
    mActiveAudio = -1;
    auto noteCarried = [&](int vts, const audio_attr_t* audio, int audioCount,
                           const pgcit_t* chains) {
        for (int c = 0; chains && c < chains->nr_of_pgci_srp; ++c) {
            const pgc_t* chain = chains->pgci_srp[c].pgc;
            if (!chain)
                continue;
            // Element by element: the table is a packed field, which no reference may bind.
            auto& control = mChainAudio[{vts, c + 1}];
            for (std::size_t i = 0; i < control.size(); ++i)
                control[i] = chain->audio_control[i];
            for (int i = 0; i < audioCount && i < 8; ++i)
                if (control[std::size_t(i)] & 0x8000)
                    noteAudio(audio[i].audio_format, (control[std::size_t(i)] >> 8) & 0x07);
        }
    };
    noteStreams(&h.vmg->vmgi_mat->vmgm_audio_attr, h.vmg->vmgi_mat->nr_of_vmgm_audio_streams,
                h.vmg->vmgi_mat->nr_of_vmgm_subp_streams);
    for (int vts = 1; vts <= h.vmg->vmgi_mat->vmg_nr_of_title_sets; ++vts) {
        ifo_handle_t* set = ifoOpen(h.reader, vts);
        if (!set) {
            char name[16];
            std::snprintf(name, sizeof name, "VTS_%02d_0.IFO", vts);
            return fail("The DVD-Video volume \"" + path + "\" has no readable " + name +
                        " (the file is missing or damaged).");
        }
        noteStreams(&set->vtsi_mat->vtsm_audio_attr, set->vtsi_mat->nr_of_vtsm_audio_streams,
                    set->vtsi_mat->nr_of_vtsm_subp_streams);
        noteStreams(set->vtsi_mat->vts_audio_attr, set->vtsi_mat->nr_of_vts_audio_streams,
                    set->vtsi_mat->nr_of_vts_subp_streams);
        noteCarried(vts, set->vtsi_mat->vts_audio_attr, set->vtsi_mat->nr_of_vts_audio_streams,
                    set->vts_pgcit);
        ifoClose(set);
    }
    // Neither a first-play chain nor VMG menus: libdvdnav would crash; it reads a copy of the
    // disc's folder that starts title 1 (see DvdDiscCopy.h).
    std::string navigated = readFrom;
    if (!h.vmg->first_play_pgc && !h.vmg->pgci_ut) {
        h.startCopy = MendedDiscCopy(QFile::decodeName(mDirectory.c_str()), true, files.fromBackup);
        if (!h.startCopy)
            return fail("The DVD-Video volume \"" + path +
                        "\" cannot be played: it has no program to start from (no first-play "
                        "program chain and no menus).");
        navigated = QFile::encodeName(h.startCopy->path()).toStdString();
    }
    if (dvdnav_open2(&h.nav, &h.log, &kNavLogger, navigated.c_str()) != DVDNAV_STATUS_OK) {
        std::lock_guard<std::mutex> lock(h.log.mutex);
        return fail("The DVD-Video volume \"" + path + "\" cannot be played: " +
                    (h.log.lastError.empty() ? std::string("unknown error") : h.log.lastError));
    }
    dvdnav_set_readahead_flag(h.nav, 1);
    // Positions and times relative to the program chain (the title), not the cell.
    dvdnav_set_PGC_positioning_flag(h.nav, 1);

    mHasFirstPlay = h.vmg->vmgi_mat->first_play_pgc != 0 || h.startCopy;
    // A set bit in the disc's region byte forbids that region.
    mDiscRegions = ~(h.vmg->vmgi_mat->vmg_category >> 16) & 0xFF;
    if (DVDDiscID(h.reader, mDiscId.data()) < 0)
        mDiscId.fill(0);
    const std::vector<std::uint8_t> table = ReadTextTable(h.reader, h.vmg);
    mTexts = ParseDvdText(table.data(), table.size());

    {
        std::lock_guard<std::mutex> lock(mMutex);
        mItems.clear();
        mQueuedBlocks = 0;
        mUnpublished = 0;
        mTasks.clear();
        mRunning = true;
        mQuit = false;
        mReading = false;
        mStillHeld = false;
        mWaitPending = false;
        mRate = 1.0;
    }
    mStarted = false;
    mStopped = false;
    mVmEnded = false;
    mLastDomain = DvdDomain::None;
    mLastTitle = mLastChapter = mLastCell = 0;
    mLastSecond = -1;
    mVts = 0;
    mLastHighlight = DvdItem();
    mRestoreStreams = false;
    mPendingCommands.clear();
    mThread = std::thread([this] { Loop(); });
    // The first snapshot, for readers that come before the first marker.
    Call([] {});
    return true;
}

void DvdNavigatorCore::Close()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mQuit = true;
    }
    mWake.notify_all();
    if (mThread.joinable())
        mThread.join();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mRunning = false;
        mItems.clear();
        mQueuedBlocks = 0;
        mUnpublished = 0;
        const std::uint32_t version = mSnapshot.version;
        mSnapshot = DvdSnapshot();
        mSnapshot.version = version + 1;
    }
    mItemsReady.notify_all();
    mHandles.reset();
}

bool DvdNavigatorCore::IsOpen() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRunning && !mQuit;
}

std::string DvdNavigatorCore::Directory() const
{
    return mDirectory;
}

void DvdNavigatorCore::SetRegion(int region)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mRegion = region >= 1 && region <= 8 ? region : 0;
}

int DvdNavigatorCore::DiscRegions() const
{
    return mDiscRegions;
}

double DvdNavigatorCore::Rate() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRate;
}

bool DvdNavigatorCore::NextItem(DvdItem& out, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mMutex);
    // A marker goes out once the snapshot shows its effect: whoever takes it may look there
    // next (a domain change, the end of a scan).
    const auto ready = [this] {
        return !mItems.empty() &&
               (mItems.front().kind == DvdItem::Block || mUnpublished < mItems.size());
    };
    if (!mItemsReady.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return ready() || !mRunning || mQuit; }) ||
        !ready())
        return false;
    out = std::move(mItems.front());
    mItems.pop_front();
    mUnpublished = std::min(mUnpublished, mItems.size());
    if (out.kind == DvdItem::Block)
        --mQueuedBlocks;
    lock.unlock();
    mWake.notify_all();
    return true;
}

// ---------------------------------------------------------------- the navigator thread

bool DvdNavigatorCore::Call(const std::function<void()>& task)
{
    if (mThread.get_id() == std::this_thread::get_id()) {
        task();
        return true;
    }
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mRunning || mQuit)
            return false;
        mTasks.emplace_back([&] {
            task();
            // Before the caller goes on: what it reads next shows its call's effect.
            Publish();
            done.set_value();
        });
    }
    mWake.notify_all();
    finished.wait();
    return true;
}

void DvdNavigatorCore::Loop()
{
    for (;;) {
        std::function<void()> task;
        bool stillEnded = false;
        bool reverseDue = false;
        bool publishDue = false;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            for (;;) {
                if (!mTasks.empty()) {
                    task = std::move(mTasks.front());
                    mTasks.pop_front();
                    break;
                }
                if (mQuit)
                    return;
                // Each step shows at least one whole VOBU (a key frame and its group), however
                // slowly the pipeline takes the data, and no more: reading on to the next step
                // would run forwards through the title (and off its end into the menus).
                if (mRate < 0 && mReading && !mStillHeld && mVobusSinceStep >= 2) {
                    if (std::chrono::steady_clock::now() >= mNextReverseStep) {
                        reverseDue = true;
                        break;
                    }
                    mWake.wait_until(lock, mNextReverseStep);
                    continue;
                }
                if (CanReadLocked())
                    break;
                // Idle with items not yet in a snapshot (pushed by a path that did not publish):
                // publish before waiting, so that no marker is held back.
                if (mMarkerUnpublished) {
                    publishDue = true;
                    break;
                }
                if (mStillHeld && mStillTimed) {
                    if (mWake.wait_until(lock, mStillDeadline) == std::cv_status::timeout &&
                        std::chrono::steady_clock::now() >= mStillDeadline && mTasks.empty() &&
                        mStillHeld) {
                        stillEnded = true;
                        break;
                    }
                } else {
                    mWake.wait(lock);
                }
            }
        }
        if (task) {
            mInTask = true;
            task();
            mInTask = false;
        } else if (publishDue) {
            Publish();
        } else if (reverseDue) {
            ReverseStep();
            Publish();
        } else if (stillEnded) {
            // A timed still has run its course.
            dvdnav_still_skip(mHandles->nav);
            {
                std::lock_guard<std::mutex> lock(mMutex);
                mStillHeld = false;
            }
            Push({DvdItem::StillOff, 1});
            Publish();
        } else if (ReadOne() == Read::Other) {
            Publish();
        }
    }
}

bool DvdNavigatorCore::CanReadLocked() const
{
    if (!mReading || mStillHeld || mQueuedBlocks >= kMaxQueuedBlocks)
        return false;
    // At a wait point the disc wants everything before it played out first.
    return !(mWaitPending && !mItems.empty());
}

void DvdNavigatorCore::Push(DvdItem item)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (item.kind == DvdItem::Block)
            ++mQueuedBlocks;
        mMarkerUnpublished = mMarkerUnpublished || item.kind != DvdItem::Block;
        mItems.push_back(std::move(item));
        ++mUnpublished;
    }
    mItemsReady.notify_all();
}

void DvdNavigatorCore::PushChoice(DvdItem item)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const DvdItem::Kind kind = item.kind;
        mItems.erase(std::remove_if(mItems.begin(), mItems.end(),
                                    [kind](const DvdItem& i) { return i.kind == kind; }),
                     mItems.end());
        mItems.push_front(std::move(item));
        mUnpublished = mItems.size();
        mMarkerUnpublished = true;
    }
    mItemsReady.notify_all();
}

void DvdNavigatorCore::FlushQueue()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mItems.erase(std::remove_if(mItems.begin(), mItems.end(),
                                    [](const DvdItem& i) {
                                        return i.kind == DvdItem::Block || i.kind == DvdItem::Flush;
                                    }),
                     mItems.end());
        mQueuedBlocks = 0;
        mWaitPending = false;
        mUnpublished = std::min(mUnpublished, mItems.size());
        DvdItem flush;
        flush.kind = DvdItem::Flush;
        flush.value = static_cast<int>(++mFlushes);
        // A flush a caller's task made (a jump), not one of the navigator's own (a scan's step).
        if (mInTask)
            mCallFlush = flush.value;
        mItems.push_back(std::move(flush));
        ++mUnpublished;
        mMarkerUnpublished = true;
    }
    mJumpPending = false;
    mLastSecond = -1;
    // A jump during a backward scan: the scan goes on back from the new place, once a little
    // of it has been read (which also ends the scan if the place is a menu).
    mReverseFrom = -1;
    mVobusSinceStep = 0;
    mItemsReady.notify_all();
}

// Jumps made while a still shows leave libdvdnav's still flag set, which would stop the new
// place as a false still. An empty command clears only that flag; dvdnav_still_skip would also
// skip the next still of the disc.
void DvdNavigatorCore::ClearStill()
{
    bool held;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        held = mStillHeld;
        mStillHeld = false;
    }
    vm_cmd_t empty{};
    dvdnav_button_activate_cmd(mHandles->nav, 0, &empty);
    if (held)
        Push({DvdItem::StillOff});
}

void DvdNavigatorCore::StartReading()
{
    int region;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        region = mRegion;
    }
    if (region && !(mDiscRegions & (1 << (region - 1)))) {
        DvdItem error{DvdItem::Error};
        error.value = 4;
        Push(error);
        return;
    }
    if (!mHasFirstPlay) {
        // Nothing to start from: the player chooses a title, which starts reading.
        Push({DvdItem::NoFirstPlay});
        return;
    }
    mStarted = true;
    std::lock_guard<std::mutex> lock(mMutex);
    mReading = true;
}

DvdNavigatorCore::Read DvdNavigatorCore::ReadOne()
{
    dvdnav_t* nav = mHandles->nav;
    {
        bool wait;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            wait = mWaitPending;
            mWaitPending = false;
        }
        if (wait)
            dvdnav_wait_skip(nav);
    }
    DvdItem item;
    item.data.resize(kBlockSize);
    std::uint8_t* buffer = item.data.data();
    int event = 0;
    int length = 0;
    if (dvdnav_get_next_block(nav, buffer, &event, &length) != DVDNAV_STATUS_OK) {
        // A file that cannot be opened is a warning (the menus may still work); anything else
        // is a damaged disc. Either is reported once and reading stops.
        const char* why = dvdnav_err_to_string(nav);
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mReading = false;
        }
        const bool openFailed = why && std::strstr(why, "opening");
        DvdItem problem{openFailed ? DvdItem::Warning : DvdItem::Error};
        problem.value = openFailed ? 4 : 1;
        Push(problem);
        return Read::Other;
    }
    switch (event) {
    case DVDNAV_BLOCK_OK:
        Push(std::move(item));
        return Read::Block;
    case DVDNAV_NAV_PACKET: {
        Push(std::move(item));
        ++mVobusSinceStep;
        CheckHighlight(false);
        if (CurrentDomain() == DvdDomain::Title) {
            const std::int64_t ticks = CurrentTicks();
            if (ticks / 90000 != mLastSecond) {
                mLastSecond = ticks / 90000;
                DvdItem time{DvdItem::Time, FramesPerSecond()};
                time.time = TimecodeFromTicks(ticks, FramesPerSecond());
                Push(time);
            }
        }
        break;
    }
    case DVDNAV_STILL_FRAME: {
        const auto* still = reinterpret_cast<const dvdnav_still_event_t*>(buffer);
        pci_t* pci = dvdnav_get_current_nav_pci(nav);
        DvdItem on{DvdItem::StillOn};
        on.value = pci && pci->hli.hl_gi.btn_ns > 0 ? 1 : 0;
        on.physical = still->length;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStillHeld = true;
            mStillTimed = still->length < kInfiniteStill;
            mStillShown = false;
            mStillButtons = on.value == 1;
            mStillLength = std::chrono::seconds(still->length);
            mStillDeadline = std::chrono::steady_clock::now() + mStillLength + kStillShowWait;
        }
        Push(on);
        break;
    }
    case DVDNAV_WAIT: {
        std::lock_guard<std::mutex> lock(mMutex);
        mWaitPending = true;
        break;
    }
    case DVDNAV_SPU_CLUT_CHANGE: {
        DvdItem clut{DvdItem::Clut};
        std::memcpy(clut.clut.data(), buffer, sizeof(std::uint32_t) * clut.clut.size());
        Push(clut);
        break;
    }
    case DVDNAV_SPU_STREAM_CHANGE: {
        const auto* change = reinterpret_cast<const dvdnav_spu_stream_change_event_t*>(buffer);
        DvdItem spu{DvdItem::SubpictureStream};
        spu.value = ActiveSubpicture(nav, nullptr);
        spu.physical =
            dvdnav_get_video_aspect(nav) == 3 ? change->physical_wide : change->physical_letterbox;
        if (!std::exchange(mUserSubpicture, false)) {
            Push(spu);
            break;
        }
        // The user's choice (the machine reports it at the next block read): the other
        // stream's pictures still queued behind it are then not shown.
        PushChoice(std::move(spu));
        break;
    }
    case DVDNAV_AUDIO_STREAM_CHANGE: {
        const auto* change = reinterpret_cast<const dvdnav_audio_stream_change_event_t*>(buffer);
        // The event's logical number is the register, which may name a stream this chain
        // lacks (the machine then plays the first it has).
        int logical = change->logical;
        if (CarriedAudio(logical) != change->physical)
            logical = dvdnav_get_audio_logical_stream(nav, std::uint8_t(change->physical));
        Push(AudioItem(logical, change->physical));
        break;
    }
    case DVDNAV_HIGHLIGHT:
        // The event fills only the button, and may come before the navigation packet that
        // holds the buttons: the highlight is announced from the packet (CheckHighlight).
        CheckHighlight(false);
        break;
    case DVDNAV_VTS_CHANGE: {
        const auto* change = reinterpret_cast<const dvdnav_vts_change_event_t*>(buffer);
        if (change->new_vtsN > 0)
            OpenTitleSet(change->new_vtsN);
        Push({DvdItem::VideoChange});
        CheckPosition();
        break;
    }
    case DVDNAV_CELL_CHANGE: {
        const auto* cell = reinterpret_cast<const dvdnav_cell_change_event_t*>(buffer);
        mLastCell = cell->cellN;
        if (!mPendingCommands.empty()) {
            const std::vector<std::array<std::uint8_t, 8>> pending = std::move(mPendingCommands);
            mPendingCommands.clear();
            for (const auto& command : pending) {
                std::uint8_t bytes[8];
                std::copy(command.begin(), command.end(), bytes);
                RunVmCommand(bytes);
            }
        }
        if (mRestoreStreams && CurrentDomain() == DvdDomain::Title) {
            mRestoreStreams = false;
            SetStreams(mRestoreAudio, mRestoreSubpicture, mRestoreShown);
        }
        CheckPosition();
        break;
    }
    case DVDNAV_HOP_CHANNEL:
        if (mJumpPending)
            FlushQueue();
        break;
    case DVDNAV_STOP: {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mReading = false;
        }
        // The disc's program has ended: the next start begins again from first play.
        mStopped = true;
        mVmEnded = true;
        mLastDomain = DvdDomain::Stop;
        DvdItem stop{DvdItem::DomainChange};
        stop.value = static_cast<int>(DvdDomain::Stop);
        Push(stop);
        break;
    }
    default:
        break;
    }
    return Read::Other;
}

// libdvdnav ends a still itself when a button is activated; the jump, if any, shows at the next
// hop, where the old place's blocks are dropped.
void DvdNavigatorCore::AfterActivation()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mStillHeld) {
            mStillHeld = false;
            mItems.push_back({DvdItem::StillOff});
            ++mUnpublished;
            mMarkerUnpublished = true;
        }
    }
    mJumpPending = true;
    mItemsReady.notify_all();
    mWake.notify_all();
}

// Announces the highlighted button when it, its place or its colours changed. `activated` takes
// the colours of a pressed button.
void DvdNavigatorCore::CheckHighlight(bool activated)
{
    pci_t* pci = dvdnav_get_current_nav_pci(mHandles->nav);
    int32_t button = 0;
    DvdItem hl{DvdItem::Highlight};
    dvdnav_highlight_area_t area{};
    if (pci && pci->hli.hl_gi.hli_ss != 0 && pci->hli.hl_gi.btn_ns > 0 &&
        dvdnav_get_current_highlight(mHandles->nav, &button) == DVDNAV_STATUS_OK && button > 0 &&
        button <= pci->hli.hl_gi.btn_ns &&
        dvdnav_get_highlight_area(pci, button, activated ? 1 : 0, &area) == DVDNAV_STATUS_OK) {
        hl.value = button;
        hl.display = true;
        hl.x0 = area.sx;
        hl.y0 = area.sy;
        hl.x1 = area.ex;
        hl.y1 = area.ey;
        hl.palette = area.palette;
    }
    if (hl.value == mLastHighlight.value && hl.x0 == mLastHighlight.x0 &&
        hl.y0 == mLastHighlight.y0 && hl.x1 == mLastHighlight.x1 && hl.y1 == mLastHighlight.y1 &&
        hl.palette == mLastHighlight.palette)
        return;
    mLastHighlight = hl;
    Push(hl);
}

// Announces domain, title and chapter changes after a cell or title-set change.
void DvdNavigatorCore::CheckPosition()
{
    const DvdDomain domain = CurrentDomain();
    if (domain != mLastDomain) {
        mLastDomain = domain;
        // A scan ends with its title: menus and the next title play at normal speed.
        double rate;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            rate = mRate;
        }
        if (rate != 1.0 && domain != DvdDomain::Title)
            SetRate(1.0);
        DvdItem change{DvdItem::DomainChange};
        change.value = static_cast<int>(domain);
        Push(change);
    }
    if (domain != DvdDomain::Title)
        return;
    // In a title the machine tells whether subpictures are shown: a stream chosen in a menu is
    // put in force now, with the display as the disc's program has it.
    bool shown = false;
    const int active = ActiveSubpicture(mHandles->nav, &shown);
    if (mPendingSubpicture >= 0) {
        SetStreams(-1, std::exchange(mPendingSubpicture, -1), shown);
    } else {
        mTitleSubpicture = active;
        mTitleSubpictureShown = shown;
    }
    int32_t title = 0;
    int32_t part = 0;
    if (dvdnav_current_title_info(mHandles->nav, &title, &part) != DVDNAV_STATUS_OK || title < 1)
        return;
    const bool newTitle = title != mLastTitle;
    if (newTitle) {
        mLastTitle = title;
        mLastSecond = -1;
        DvdItem change{DvdItem::TitleChange};
        change.value = title;
        Push(change);
    }
    if (newTitle || part != mLastChapter) {
        mLastChapter = part;
        DvdItem chapter{DvdItem::ChapterStart};
        chapter.value = part;
        Push(chapter);
    }
}

DvdDomain DvdNavigatorCore::CurrentDomain() const
{
    dvdnav_t* nav = mHandles->nav;
    if (!mStarted || mStopped)
        return DvdDomain::Stop;
    if (dvdnav_is_domain_vts(nav))
        return DvdDomain::Title;
    if (dvdnav_is_domain_vtsm(nav))
        return DvdDomain::VideoTitleSetMenu;
    if (dvdnav_is_domain_vmgm(nav))
        return DvdDomain::VideoManagerMenu;
    if (dvdnav_is_domain_fp(nav))
        return DvdDomain::FirstPlay;
    return DvdDomain::Stop;
}

bool DvdNavigatorCore::Allowed(std::uint32_t operation) const
{
    return !(UopMask(dvdnav_get_restrictions(mHandles->nav)) & operation);
}

int DvdNavigatorCore::FramesPerSecond() const
{
    const ifo_handle_t* vmg = mHandles->vmg;
    const video_attr_t& v =
        mHandles->vts ? mHandles->vts->vtsi_mat->vts_video_attr : vmg->vmgi_mat->vmgm_video_attr;
    return v.video_format == 1 ? 25 : 30;
}

std::int64_t DvdNavigatorCore::CurrentTicks() const
{
    const std::int64_t ticks = dvdnav_get_current_time(mHandles->nav);
    return ticks > 0 ? ticks : 0;
}

std::int64_t DvdNavigatorCore::ShownPlace(std::int64_t shownTicks) const
{
    if (shownTicks < 0 || CurrentDomain() != DvdDomain::Title)
        return -1;
    // Playing, the reading is ahead of the picture; scanning backwards, behind it.
    const std::int64_t distance = CurrentTicks() - shownTicks;
    return distance >= -kMaxReadAheadTicks && distance <= kMaxReadAheadTicks ? shownTicks : -1;
}

bool DvdNavigatorCore::OpenTitleSet(int vts)
{
    if (vts == mVts && mHandles->vts)
        return true;
    if (mHandles->vts)
        ifoClose(mHandles->vts);
    mHandles->vts = ifoOpen(mHandles->reader, vts);
    mVts = mHandles->vts ? vts : 0;
    return mHandles->vts != nullptr;
}

// Runs one VM command as if a button had it. The call needs a button number above 0 and writes
// it to the highlight register, so the current highlight is passed to leave it where it is.
// It also clears the still flag, so while a still shows the command waits for the next cell.
DvdResult DvdNavigatorCore::RunVmCommand(const std::uint8_t (&bytes)[8])
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mStillHeld) {
            // Running it now would end the still: it runs when the disc moves on.
            std::array<std::uint8_t, 8> command;
            std::copy(std::begin(bytes), std::end(bytes), command.begin());
            mPendingCommands.push_back(command);
            return DvdResult::Ok;
        }
    }
    int32_t button = 0;
    if (dvdnav_get_current_highlight(mHandles->nav, &button) != DVDNAV_STATUS_OK || button < 1)
        button = 1;
    vm_cmd_t command;
    std::memcpy(command.bytes, bytes, sizeof command.bytes);
    return dvdnav_button_activate_cmd(mHandles->nav, button, &command) == DVDNAV_STATUS_OK
               ? DvdResult::Ok
               : DvdResult::Failed;
}

// The item for the active audio stream, carried in the program stream as `physical`.
DvdItem DvdNavigatorCore::AudioItem(int logical, int physical)
{
    dvdnav_t* nav = mHandles->nav;
    DvdItem audio{DvdItem::AudioStream};
    audio.value = logical;
    audio.physical = physical;
    if (logical >= 0)
        mActiveAudio = logical;
    audio_attr_t attr;
    if (audio.value >= 0 && dvdnav_get_audio_attr(nav, static_cast<std::uint8_t>(audio.value),
                                                  &attr) == DVDNAV_STATUS_OK)
        audio.format = AudioFrom(attr).format;
    return audio;
}

int DvdNavigatorCore::CarriedAudio(int logical)
{
    dvdnav_t* nav = mHandles->nav;
    int32_t title = 0;
    int32_t chain = 0;
    int32_t program = 0;
    const tt_srpt_t* titles = mHandles->vmg ? mHandles->vmg->tt_srpt : nullptr;
    if (logical >= 0 && logical < 8 && titles &&
        dvdnav_current_title_program(nav, &title, &chain, &program) == DVDNAV_STATUS_OK &&
        title >= 1 && title <= titles->nr_of_srpts) {
        const auto found = mChainAudio.find({titles->title[title - 1].title_set_nr, chain});
        if (found != mChainAudio.end()) {
            const std::uint16_t control = found->second[std::size_t(logical)];
            return (control & 0x8000) ? (control >> 8) & 0x07 : -1;
        }
    }
    // Not in a title: the stream whose number maps back to it.
    for (int p = 0; p < 8; ++p) {
        if (dvdnav_get_audio_logical_stream(nav, static_cast<std::uint8_t>(p)) == logical)
            return p;
    }
    return -1;
}

int DvdNavigatorCore::ActiveAudio()
{
    dvdnav_t* nav = mHandles->nav;
    const int physical = dvdnav_get_active_audio_stream(nav);
    if (physical < 0)
        return -1;
    if (mActiveAudio >= 0 && CarriedAudio(mActiveAudio) == physical)
        return mActiveAudio;
    return dvdnav_get_audio_logical_stream(nav, std::uint8_t(physical));
}

// SetSTN: set-system, immediate operands; a byte left 0 leaves that stream alone.
// audio: 0..7 or -1; subpicture: 0..31 or -1 (then `shown` is not changed either).
DvdResult DvdNavigatorCore::SetStreams(int audio, int subpicture, bool shown)
{
    std::uint8_t bytes[8] = {0x51, 0, 0, 0, 0, 0, 0, 0};
    if (audio >= 0)
        bytes[3] = static_cast<std::uint8_t>(0x80 | audio);
    if (subpicture >= 0)
        bytes[4] = static_cast<std::uint8_t>(0x80 | (shown ? 0x40 : 0) | subpicture);
    return RunVmCommand(bytes);
}
