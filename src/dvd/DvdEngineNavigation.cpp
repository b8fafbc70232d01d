// What the user does with an open disc: the transport's jumps, the menus, stepping, captions,
// sound, the picture's brightness, and the window's keys and commands.
#include "dvd/DvdEngine.h"

#include "dvd/DvdDialogs.h"
#include "media/MediaMath.h"
#include "media/VideoOutput.h"
#include "media/VideoWindow.h"
#include "platform/CommandTable.h"
#include "platform/Commands.h"
#include "platform/EngineCommands.h"
#include "platform/Prompts.h"

#include <gst/video/colorbalance.h>

#include <QMetaObject>

namespace {
using namespace MessageBoxFlags;

constexpr std::uint32_t kNoInterface = 0x80004002; // E_NOINTERFACE
constexpr std::uint32_t kFailed = 0x80004005;      // E_FAIL
constexpr int kVolumeStep = 500;

// The character map of a disc: each letter is one of the window's commands.
} // namespace

int DvdVolumeUp(int volume)
{
    return std::min(volume + kVolumeStep, 0);
}

int DvdVolumeDown(int volume)
{
    return std::max(volume - kVolumeStep, kSilence);
}

// The navigator reads ahead of the picture: in a title's last seconds it may already be in what
// follows, and refuse a jump within the title. A jump about the place on show then goes there by
// title and chapter (and time).
bool DvdEngine::JumpInShownTitle(DvdResult refused, int chapter, const DvdTimecode* time)
{
    if (refused != DvdResult::InvalidDomain || mInMenu || mCurrentTitle == 0 || chapter < 1 ||
        chapter > mNavigator->ChapterCount(static_cast<int>(mCurrentTitle)))
        return false;
    if (mNavigator->PlayChapterInTitle(static_cast<int>(mCurrentTitle), chapter) != DvdResult::Ok)
        return false;
    return !time || mNavigator->PlayAtTime(*time) == DvdResult::Ok;
}

// Chapter next and previous count from the chapter on show. Where the navigator reads in
// another chapter (it reads seconds ahead of the picture), the chapter wanted is played by its
// number; the navigator's own next and previous serve where it reads in the chapter on show, and
// where the disc forbids a chapter search.
bool DvdEngine::JumpFromShownChapter(int step)
{
    if (mState != Playing)
        return false;
    const DvdLocation reading = mNavigator->Location();
    const int title = static_cast<int>(mCurrentTitle);
    const int chapter = static_cast<int>(mCurrentChapter);
    const bool ahead = !mInMenu && title > 0 && chapter > 0 &&
                       (reading.domain != DvdDomain::Title || reading.title != title ||
                        reading.chapter != chapter);
    const int wanted = std::max(chapter + step, 1);
    if (ahead && wanted <= mNavigator->ChapterCount(title) &&
        mNavigator->PlayChapterInTitle(title, wanted) == DvdResult::Ok)
        return true;
    const DvdResult result = step > 0 ? mNavigator->NextChapter() : mNavigator->PreviousChapter();
    return result == DvdResult::Ok || JumpInShownTitle(result, wanted, nullptr);
}

bool DvdEngine::NextChapter()
{
    return JumpFromShownChapter(1);
}

bool DvdEngine::PreviousChapter()
{
    return JumpFromShownChapter(-1);
}

// A menu called from a title keeps the navigator's place to resume from, which is seconds ahead
// of the picture: the navigator goes back to the picture on show first.
void DvdEngine::ReadFromShownPlace()
{
    if (mInMenu || mCurrentTitle == 0 || mCurrentChapter == 0 || ShownMs() < 0)
        return;
    const DvdTimecode shown = CurrentTime();
    const DvdLocation reading = mNavigator->Location();
    if (reading.domain == DvdDomain::Title && reading.title == static_cast<int>(mCurrentTitle))
        mNavigator->PlayAtTime(shown);
    else
        JumpInShownTitle(DvdResult::InvalidDomain, static_cast<int>(mCurrentChapter), &shown);
}

// The same command opens the disc's menu and, while a menu shows, goes back to the film.
bool DvdEngine::ShowMenu(int menu)
{
    if (mState == NoGraph)
        return false;
    if (mInMenu) {
        if (mNavigator->Resume() != DvdResult::Ok)
            return false;
        mInMenu = false;
        mState = Playing;
        return true;
    }
    if (mState != Playing && mState != Scanning)
        return false;
    ReadFromShownPlace();
    const DvdResult result = mNavigator->ShowMenu(menu);
    if (result == DvdResult::Ok) {
        mInMenu = true;
        mState = Playing;
        return true;
    }
    if (menu == 2 && result == DvdResult::Inhibited)
        mOwner.NoteProhibited();
    return false;
}

bool DvdEngine::ShowRootMenu()
{
    return ShowMenu(3);
}

bool DvdEngine::ShowTitleMenu()
{
    return ShowMenu(2);
}

bool DvdEngine::PlayChapter(unsigned chapter)
{
    const DvdResult result = mNavigator->PlayChapter(static_cast<int>(chapter));
    if (result == DvdResult::Inhibited)
        mOwner.NoteProhibited();
    return result == DvdResult::Ok || JumpInShownTitle(result, static_cast<int>(chapter), nullptr);
}

bool DvdEngine::PlayChapterInTitle(unsigned title, unsigned chapter)
{
    const DvdResult result =
        mNavigator->PlayChapterInTitle(static_cast<int>(title), static_cast<int>(chapter));
    if (result == DvdResult::Inhibited)
        mOwner.NoteProhibited();
    return result == DvdResult::Ok;
}

bool DvdEngine::SkipBy(int seconds)
{
    DvdTimecode time = CurrentTime();
    std::int64_t total = SecondsOf(time) + seconds;
    if (total < 0)
        total = 0;
    // No upper bound: a place past the title's end is the navigator's to refuse.
    time.hours = static_cast<std::uint8_t>(std::min<std::int64_t>(total / 3600, 255));
    time.minutes = static_cast<std::uint8_t>((total % 3600) / 60);
    time.seconds = static_cast<std::uint8_t>(total % 60);
    // Shown as it stands until the new place's first time marker.
    mCurrentTime = time;
    mTimeMarks.clear();
    return PlayAtTime(mCurrentTime);
}

bool DvdEngine::StepFrame()
{
    if (mState == NoGraph || !mGraph.Pipeline())
        return false;
    // Only a graph that shows pictures can step.
    GstElement* sink = mVideo.Window() ? mVideo.Window()->Output()->Sink() : nullptr;
    if (!sink || !gst_object_has_as_ancestor(GST_OBJECT(sink), GST_OBJECT(mGraph.Pipeline())))
        return false;
    gst_element_set_state(mGraph.Pipeline(), GST_STATE_PAUSED);
    mState = Stepping;
    return gst_element_send_event(mGraph.Pipeline(),
                                  gst_event_new_step(GST_FORMAT_BUFFERS, 1, 1.0, TRUE, FALSE));
}

// The graph decodes the line 21 captions the pictures carry and draws them when on; without
// its overlay they cannot be switched.
bool DvdEngine::SetClosedCaptions(bool on)
{
    if (!mGraph.HasCaptions())
        return false;
    mGraph.ShowCaptions(on);
    return true;
}

void DvdEngine::ToggleClosedCaptions()
{
    if (SetClosedCaptions(!mClosedCaptionsOn))
        mClosedCaptionsOn = !mClosedCaptionsOn;
}

// ---------------------------------------------------------------- sound and picture

void DvdEngine::ApplyAudio()
{
    if (mGraph.Volume())
        g_object_set(mGraph.Volume(), "volume", LinearFromVolume(mAudioVolume), nullptr);
    if (mGraph.Panorama())
        g_object_set(mGraph.Panorama(), "panorama",
                     static_cast<gfloat>(PanoramaFromBalance(mAudioBalance)), nullptr);
}

std::uint32_t DvdEngine::SetVolume(float level)
{
    if (!mGraph.Volume())
        return 0;
    mRememberedVolume = VolumeFromLevel(level);
    mAudioVolume = mRememberedVolume;
    ApplyAudio();
    return 0;
}

std::uint32_t DvdEngine::ToggleMute()
{
    if (!mGraph.Volume())
        return 0;
    // Muting keeps the remembered volume, so unmuting goes back to it.
    mAudioVolume = mAudioVolume == kSilence ? mRememberedVolume : kSilence;
    ApplyAudio();
    return 0;
}

std::uint32_t DvdEngine::VolumeUp()
{
    if (!mGraph.Volume())
        return 0;
    mRememberedVolume = DvdVolumeUp(mAudioVolume);
    mAudioVolume = mRememberedVolume;
    ApplyAudio();
    return 0;
}

std::uint32_t DvdEngine::VolumeDown()
{
    if (!mGraph.Volume())
        return 0;
    mRememberedVolume = DvdVolumeDown(mAudioVolume);
    mAudioVolume = mRememberedVolume;
    ApplyAudio();
    return 0;
}

std::uint32_t DvdEngine::SetBalance(int channel)
{
    if (!mGraph.Panorama())
        return 0;
    if (!BalanceOfChannel(channel, &mAudioBalance))
        mPrompts.MessageBox(nullptr, QStringLiteral("unknown channel settings"),
                            QStringLiteral("error"), MB_OK);
    ApplyAudio();
    return 0;
}

std::uint32_t DvdEngine::RaiseOverlayBrightness()
{
    if (!mGraph.Volume())
        return 0;
    GstElement* colour = mGraph.ColourControls();
    if (!colour || !GST_IS_COLOR_BALANCE(colour)) {
        mPrompts.MessageBox(nullptr,
                            QStringLiteral("The video output has no brightness control. Sorry, "
                                           "can't control DVD color."),
                            QStringLiteral("DVD Error!"), MB_OK);
        return kNoInterface;
    }
    GstColorBalance* balance = GST_COLOR_BALANCE(colour);
    GstColorBalanceChannel* brightness = nullptr;
    for (const GList* l = gst_color_balance_list_channels(balance); l; l = l->next) {
        auto* channel = static_cast<GstColorBalanceChannel*>(l->data);
        if (channel->label && g_str_equal(channel->label, "BRIGHTNESS"))
            brightness = channel;
    }
    if (!brightness) {
        mPrompts.MessageBox(nullptr,
                            QStringLiteral("Cannot control the GetOverlaySurfaceColorControls "
                                           "interface.Sorry, can't control DVD color."),
                            QStringLiteral("DVD Error!"), MB_OK);
        return kFailed;
    }
    // The brightest the controls allow; contrast, hue and saturation stay as they are. At full
    // brightness most pictures wash out to white: the next use puts back what was there.
    if (mBrightened) {
        gst_color_balance_set_value(balance, brightness, mBrightnessBefore);
        mBrightened = false;
        return 0;
    }
    mBrightnessBefore = gst_color_balance_get_value(balance, brightness);
    gst_color_balance_set_value(balance, brightness, brightness->max_value);
    mBrightened = true;
    return 0;
}

// ---------------------------------------------------------------- keys and commands

int DvdEngine::OnChar(QChar character)
{
    const int id = CommandForKey(character, KeyWithDisc);
    const CommandInfo* info = FindCommand(id);
    if (!info)
        return 0;
    // Posted, as the window's own commands are: the key's handler returns first. What the
    // engine does not carry out itself (dialogs, the skin, closing) goes to the player.
    if (info->handlers & ByDiscEngine)
        QMetaObject::invokeMethod(
            this, [this, id] { OnVideoCommand(id); }, Qt::QueuedConnection);
    else
        mOwner.PostCommand(id);
    return 0;
}

int DvdEngine::OnVideoCommand(int id)
{
    const PlayerSettings settings = mOwner.Transport();
    if (RunCommonEngineCommand(*this, id, settings))
        return 0;
    switch (id) {
    case ID_ABOUT:
        mOwner.PostCommand(ID_ABOUT);
        break;
    case ID_PLAYBACK_NEXTCHAPTER:
        NextChapter();
        break;
    case ID_PLAYBACK_PREVIOUSCHAPTER:
        PreviousChapter();
        break;
    case ID_DVD_ROOTMENU:
        ShowRootMenu();
        break;
    case ID_DVD_TITLEMENU:
        ShowTitleMenu();
        break;
    case ID_DVD_CLOSEDCAPTION:
        ToggleClosedCaptions();
        break;
    case ID_PLAYBACK_STEPFORWARD:
        StepFrame();
        break;
    case ID_DVD_ANGLE:
        DvdDialogs::RunAngle(*this, mPrompts, mOwner.OwnerWidget());
        break;
    case ID_DVD_KARAOKE:
        DvdDialogs::RunKaraoke(*this, mPrompts, mOwner.OwnerWidget());
        break;
    case ID_BOOKMARK_SAVE:
        SaveBookmark();
        break;
    case ID_BOOKMARK_RESTORE:
        RestoreBookmark();
        break;
    case ID_DVD_TEXTINFO:
        ShowTextInfo();
        break;
    case ID_DVD_AUDIOATTRIBUTES:
        ShowAudioAttributes();
        break;
    case ID_DVD_VIDEOATTRIBUTES:
        ShowVideoAttributes();
        break;
    case ID_DVD_SUBPICTUREATTRIBUTES:
        ShowSubpictureAttributes();
        break;
    case ID_FILE_CLOSE:
        RequestClose();
        break;
    case ID_DVD_COLOR:
        RaiseOverlayBrightness();
        break;
    case kDisableSubpictureCommand:
        DisableSubpicture();
        break;
    default:
        if (id >= kSubpictureFirst && id < kSubpictureFirst + 32)
            SelectSubpictureStream(static_cast<unsigned>(id - kSubpictureFirst));
        else if (id >= kAudioFirst && id < kAudioFirst + 8)
            mNavigator->SelectAudioStream(id - kAudioFirst);
        else if (id > kTitleFirst && id < kTitleFirst + 100)
            PlayChapterInTitle(static_cast<unsigned>(id - kTitleFirst), 1);
        else if (id > kChapterFirst && id < kChapterFirst + 1000)
            PlayChapter(static_cast<unsigned>(id - kChapterFirst));
        else if (id > kAngleFirst && id < kAngleFirst + 10 &&
                 mNavigator->SelectAngle(id - kAngleFirst) == DvdResult::Inhibited)
            mOwner.NoteProhibited();
        else if (id > kFilterFirst && id - kFilterFirst < mFilterNames.size())
            ShowFilterPages(mFilterNames.at(id - kFilterFirst));
        break;
    }
    return 0;
}
