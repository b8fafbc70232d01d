/*
 * Plays one clip at a time through a GStreamer pipeline and drives the window that shows it. A
 * clip is named with SetFileName, may be prerolled early by Prepare, is opened by OpenClip and
 * ends in CloseClip, which releases the pipeline before the window. Commands from keys and menus
 * arrive in OnVideoCommand and become state changes, seeks or property settings, while bus
 * messages report the end, errors, buffering and tags. mState records what the user asked for, so
 * it can differ from the pipeline's state during buffering. Positions are kept in media time and
 * converted to nanoseconds, shifted by mBase, at the pipeline's edge.
 */
#include "media/MediaEngine.h"

#include "media/DecoderRegistration.h"
#include "media/FilterPropertiesDialog.h"
#include "media/MediaKinds.h"
#include "media/MediaMath.h"
#include "media/VideoOutput.h"
#include "media/VideoWindow.h"
#include "platform/Clock.h"
#include "platform/CommandTable.h"
#include "platform/Commands.h"
#include "platform/EngineCommands.h"
#include "platform/EngineOwner.h"
#include "platform/Prompts.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QScreen>
#include <QScrollArea>
#include <QStandardPaths>

#include <gst/pbutils/pbutils.h>
#include <gst/tag/tag.h>

#include <utility>

#include <cmath>

Q_LOGGING_CATEGORY(lcMedia, "marvolin.media")

bool OwnerOnTop = false;

MediaEngine::MediaEngine(EngineOwner& owner, Prompts& prompts, Clock& clock)
    : mOwner(owner), mPrompts(prompts), mClock(clock),
      mVideo(clock, OwnerOnTop, [this] { return mOwner.OwnerWidget(); })
{
    // The result is not needed here: it is remembered, and Prepare asks for it again.
    EnsureGstreamer();
    mPositionTimer.setInterval(kPositionTickMs);
    connect(&mPositionTimer, &QTimer::timeout, this, &MediaEngine::OnPositionTimer);
    mDeferredFullScreen.setInterval(kDeferredFullScreenMs);
    mDeferredFullScreen.setSingleShot(true);
    connect(&mDeferredFullScreen, &QTimer::timeout, this, [this] { EnterFullScreen(); });
}

MediaEngine::~MediaEngine()
{
    // The owner closes the clip first; this is only the safety net for the pipeline.
    if (mPipeline)
        CloseClip();
}

void MediaEngine::ReportFailure(const QString& text)
{
    mPrompts.MessageBox(nullptr, text, QStringLiteral("Marvolin"), MessageBoxFlags::MB_OK);
}

// Returns true once the graph is built. With no file name set it asks the user for one, and a
// cancelled choice changes nothing in the engine.
bool MediaEngine::OpenClip()
{
    if (mFileName.isEmpty()) {
        if (QWidget* owner = mOwner.OwnerWidget()) {
            owner->showNormal();
            owner->raise();
        }
        const QStringList chosen =
            mPrompts.OpenFileNames(mOwner.OwnerWidget(), QStringLiteral("Open Media Files..."),
                                   QString(), OpenMediaFilters(), false);
        if (chosen.isEmpty())
            return false;
        if (chosen.constFirst().contains(QLatin1String(".asx"), Qt::CaseInsensitive)) {
            ReportFailure(QStringLiteral("ASX Playlists are not supported by this application.\n\n"
                                         "Please select a valid media file."));
            return false;
        }
        mFileName = chosen.constFirst();
    }
    const PlayerSettings settings = mOwner.Transport();
    // Prepare has already set the volume and made the window, so a prepared clip must not go
    // through this a second time.
    if (!mPrepared)
        BeginOpening(settings);
    const DecoderRegistration decoders(settings.decoderFolder);
    decoders.RegisterDecoders(mFileName);
    const int built = BuildGraph(mFileName);
    // Ranks are lowered whether or not the build worked, so that the player's decoders are not
    // picked for other pipelines.
    decoders.UnregisterDecoders(mFileName);
    if (built)
        return true;
    // Also clears the file name, so the next OpenClip without a new one asks the user instead of
    // retrying this clip.
    CloseClip();
    return false;
}

// Brings back the tracks remembered for this path. A negative audio choice becomes 0, the first
// track, while the subtitle choice is taken as it is, negative values included.
void MediaEngine::SetFileName(const QString& path)
{
    mFileName = path;
    const TrackChoices kept = mOwner.ChoicesFor(path);
    mChosenTrack = std::max(kept.audio, 0);
    mChosenSubtitle = kept.subtitle;
    mSubtitleFiles = SubtitleFilesBeside(path);
}

// Starts prerolling a clip ahead of OpenClip. False means that nothing was prepared, and OpenClip
// can then do the whole work itself.
bool MediaEngine::Prepare()
{
    // A running pipeline is left alone, and the name must be an existing file, which keeps network
    // addresses out.
    if (mPipeline || mFileName.isEmpty() || !QFileInfo(mFileName).isFile() ||
        !EnsureGstreamer(nullptr))
        return false;
    mKind = KindOfClip(mFileName);
    if (mKind.still || mKind.windowsMedia || mKind.midi)
        return false;
    const PlayerSettings settings = mOwner.Transport();
    BeginOpening(settings);
    // The decoders stay chosen until OpenClip has the graph prerolled (it unregisters them),
    // or until the clip is closed unopened.
    mPreparedDecoders = settings.decoderFolder;
    DecoderRegistration(mPreparedDecoders).RegisterDecoders(mFileName);
    // Set before the graph is built, so that DropPrepared on the failure path undoes the
    // registration.
    mPrepared = true;
    if (!BuildPlayGraph(mFileName, false) ||
        gst_element_set_state(mPipeline.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        // Nothing shown yet: OpenClip starts over and reports what it finds.
        DropPrepared();
        ReleaseInterfaces();
        return false;
    }
    return true;
}

// Clearing the flag in the same step makes repeated calls harmless. It needs mFileName as it was
// at registration, so it has to run before the name is cleared.
void MediaEngine::DropPrepared()
{
    if (std::exchange(mPrepared, false))
        DecoderRegistration(mPreparedDecoders).UnregisterDecoders(mFileName);
}

// Resets what must not carry over from the last clip. The stored volume is a percentage: 80
// becomes the level 0.8, which VolumeFromLevel turns into the engine's scale.
void MediaEngine::BeginOpening(const PlayerSettings& settings)
{
    mState = Stopped;
    // The first sound already plays at the player's level.
    mRememberedVolume = VolumeFromLevel(static_cast<float>(settings.volume) * 0.01f);
    mAudioVolume = mRememberedVolume;
    mMuted = false;
    CreateVideoWindow();
}

// Only leaves a flag for the opening in progress. With nothing opening the request is dropped, so
// that it cannot cancel a later clip.
void MediaEngine::CancelOpening()
{
    if (mOpening)
        mCancelOpen = true;
}

void MediaEngine::OnBusMessage(GstMessage* message)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
        OnEndOfClip();
        break;
    case GST_MESSAGE_ERROR: {
        const QString text = PipelineProblem(message, mPipeline.get(), lcMedia());
        // Playback is halted and marked stopped before the user is told, so both are settled while
        // the message is up.
        gst_element_set_state(mPipeline.get(), GST_STATE_PAUSED);
        mState = Stopped;
        mPrompts.MessageBox(nullptr,
                            QStringLiteral("Playback of %1 stopped:\n%2")
                                .arg(QDir::toNativeSeparators(mFileName), text),
                            QStringLiteral("Marvolin"), MessageBoxFlags::MB_OK);
        break;
    }
    case GST_MESSAGE_WARNING:
        PipelineProblem(message, mPipeline.get(), lcMedia());
        break;
    case GST_MESSAGE_BUFFERING:
        OnBuffering(message);
        break;
    case GST_MESSAGE_CLOCK_LOST:
        // The clock went with an element (an audio device removed): going through PAUSED
        // chooses a new one.
        if (mState == Running) {
            gst_element_set_state(mPipeline.get(), GST_STATE_PAUSED);
            gst_element_set_state(mPipeline.get(), GST_STATE_PLAYING);
        }
        break;
    case GST_MESSAGE_ELEMENT:
        // Logged and nothing more: the streams that do have a decoder may still play.
        if (gst_is_missing_plugin_message(message)) {
            GCharPtr what(gst_missing_plugin_message_get_description(message));
            qCWarning(lcMedia) << "missing decoder or element:" << (what ? what.get() : "?");
        }
        break;
    case GST_MESSAGE_STEP_DONE:
        // Lets StepFrames send its next step.
        mStepPending = false;
        break;
    case GST_MESSAGE_TAG:
        OnTags(message);
        break;
    case GST_MESSAGE_DURATION_CHANGED:
        // Reads the new length at once instead of waiting for the next tick.
        OnPositionTimer();
        break;
    default:
        break;
    }
}

// A network stream fills its buffer: playback waits until it is full, as gst-play does, and
// the status shows how far it is. (Files and live streams do not buffer this way.)
void MediaEngine::OnBuffering(GstMessage* message)
{
    gint percent = 100;
    gst_message_parse_buffering(message, &percent);
    // mBuffering is -1 when no buffering is going on. For messages of 0, 40 and 100 percent, the
    // first pauses, the second only updates the figure and the last resumes. mState stays Running
    // meanwhile; if the user pauses in between, it is no longer Running and the full buffer does
    // not restart playback.
    if (percent < 100) {
        if (mBuffering < 0 && mState == Running)
            gst_element_set_state(mPipeline.get(), GST_STATE_PAUSED);
        mBuffering = percent;
    } else if (mBuffering >= 0) {
        mBuffering = -1;
        if (mState == Running)
            gst_element_set_state(mPipeline.get(), GST_STATE_PLAYING);
    }
    mOwner.PostRefresh();
}

// With repeat on, the clip goes back to its start and keeps playing; otherwise it is stopped and
// rewound and the owner is asked for the next chapter. ClipEnded comes last in both cases, after
// the new state is set.
void MediaEngine::OnEndOfClip()
{
    if (mRepeat) {
        if (!SeekPosition(0, mRate)) {
            // When the seek is refused, going down to READY and up again makes the pipeline start
            // over from the beginning.
            gst_element_set_state(mPipeline.get(), GST_STATE_READY);
            gst_element_set_state(mPipeline.get(), GST_STATE_PLAYING);
        }
        Q_EMIT ClipEnded();
        return;
    }
    Stop();
    mOwner.PostCommand(ID_PLAYBACK_NEXTCHAPTER);
    Q_EMIT ClipEnded();
}

// Falls back on the last known position when the pipeline cannot answer, for example during
// preroll. mBase is where the clip's own time starts: with a base of 5 s, a pipeline time of 12 s
// is position 7 s, and times before the base count as 0.
std::int64_t MediaEngine::QueryPosition() const
{
    gint64 position = 0;
    if (!mPipeline || !gst_element_query_position(mPipeline.get(), GST_FORMAT_TIME, &position))
        return mCurrentPosition;
    return ToMediaTime(std::max<gint64>(0, position - mBase));
}

void MediaEngine::OnPositionTimer()
{
    if (!mPipeline)
        return;
    gint64 duration = 0;
    // An unknown length leaves the earlier mStopPosition in place.
    if (gst_element_query_duration(mPipeline.get(), GST_FORMAT_TIME, &duration) && duration > 0)
        mStopPosition = ToMediaTime(duration);
    mCurrentPosition = QueryPosition();
    mOwner.PostRefresh();
}

// The one place where seeks are sent; the speed travels with the seek, so changing speed means
// seeking to the current position at the new rate. Returns false when there is no pipeline, while
// a clip is opening, or when the pipeline refuses.
bool MediaEngine::SeekPosition(std::int64_t target, double rate)
{
    if (!mPipeline || mOpening)
        return false;
    const gint64 ns = FromMediaTime(std::max<std::int64_t>(0, target)) + mBase;
    const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    if (rate >= 0) {
        gint64 from = ns;
        if (mProgramStream) {
            // Two seconds cover the clock reference's lead and a group of pictures; even the
            // start needs it, its first pictures are read before its first time.
            constexpr gint64 kProgramStreamLead = 2 * GST_SECOND;
            // With a base of 0, a target of 10 s is read from 8 s and a target of 1 s from 0.
            from = std::max<gint64>(0, ns - kProgramStreamLead);
        }
        mSeekTarget = ns;
        // -1 says that reading starts at the target itself, with no lead before it.
        mSeekFrom = from != ns ? from : -1;
        return gst_element_seek(mPipeline.get(), rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET,
                                from, GST_SEEK_TYPE_NONE, 0);
    }
    // Backwards, a segment is played from its stop to its start, so the target becomes the stop
    // and mBase the start: from 30 s at rate -2 with a base of 0, the segment is 0 to 30 s and
    // plays down to 0.
    mSeekFrom = -1;
    return gst_element_seek(mPipeline.get(), rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, mBase,
                            GST_SEEK_TYPE_SET, ns);
}

// Also the way out of a scan: the pipeline is set playing first, then a seek to the current
// position brings the rate back to 1.0.
void MediaEngine::Play()
{
    if (!mPipeline)
        return;
    if (mState == Stopped || mState == Paused || mState == Scanning) {
        if (gst_element_set_state(mPipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE)
            mState = Running;
    }
    // Stop ended the idle-cursor check; playing in full screen needs it again.
    if (mVideo.FullScreen() && !mStill && !mVideo.IdleCheckOn())
        mVideo.StartIdleCheck();
    if (mRate != 1.0) {
        if (SeekPosition(QueryPosition(), 1.0))
            mRate = 1.0;
        else
            return;
    }
    UpdateTitle();
}

void MediaEngine::Pause()
{
    if (!mPipeline)
        return;
    // A scan can be paused too; mRate keeps its speed until Play resets it.
    if (mState != Stopped && mState != Paused) {
        if (gst_element_set_state(mPipeline.get(), GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE)
            mState = Paused;
    }
    UpdateTitle();
}

// Stopped still means a PAUSED pipeline with its graph intact, so Play can resume without opening
// the clip again.
void MediaEngine::Stop()
{
    if (!mPipeline)
        return;
    if (mState == Paused || mState == Running || mState == Scanning) {
        mVideo.StopIdleCheck();
        gst_element_set_state(mPipeline.get(), GST_STATE_PAUSED);
        mState = Stopped;
        // Back to the start, paused on its first frame. The rate stays until the next Play.
        SeekPosition(0, mRate >= 0 ? mRate : 1.0);
        // A reverse rate cannot be kept, since at position 0 its segment would be empty. After a
        // scan at -2 the seek runs at 1.0 and mRate follows; after one at 4 the rate stays 4 until
        // Play.
        if (mRate < 0)
            mRate = 1.0;
        mCurrentPosition = 0;
    }
    UpdateTitle();
}

// True does not promise that a scan began: when paused, stopped or already scanning, the call is
// accepted and does nothing, so another scan speed needs Play in between.
bool MediaEngine::ScanForward(float rate)
{
    if (!mPipeline)
        return false;
    if (mState != Running)
        return true; // a scan starts only from normal play
    // mRate and mState change only after the seek is accepted, so a refusal leaves normal play as
    // it was.
    if (!SeekPosition(QueryPosition(), rate))
        return false;
    mRate = rate;
    mState = Scanning;
    return true;
}

bool MediaEngine::ScanBackward(float rate)
{
    // Still pictures and kinds of clip that cannot play in reverse are refused before the state is
    // looked at.
    if (!mPipeline || mStill || !mKind.playsBackwards)
        return false;
    if (mState != Running)
        return true;
    // `rate` is how fast, as for the disc engine; the pipeline plays at its negative.
    const float backwards = -std::fabs(rate);
    if (!SeekPosition(QueryPosition(), backwards))
        return false;
    mRate = backwards;
    mState = Scanning;
    return true;
}

// Negative seconds go back, at the current rate. From 5 s a skip of -10 lands on 0; the end is not
// checked here.
bool MediaEngine::SkipBy(int seconds)
{
    if (!mPipeline || mStill)
        return false;
    mCurrentPosition = QueryPosition();
    // Widened before multiplying, so that a long skip is not computed in int.
    const std::int64_t target = std::max<std::int64_t>(
        0, mCurrentPosition + static_cast<std::int64_t>(seconds) * kUnitsPerSecond);
    const bool ok = SeekPosition(target, mRate);
    // Recorded at once so the display need not wait for the next tick; a refused seek keeps the
    // position just read.
    if (ok)
        mCurrentPosition = target;
    return ok;
}

// Takes a position in media time, raises negative ones to 0 and keeps the current rate. Returns 1
// when the seek was accepted, else 0.
int MediaEngine::SeekTo(std::int64_t position)
{
    if (!mPipeline || mStill)
        return 0;
    const std::int64_t target = std::max<std::int64_t>(0, position);
    const bool ok = SeekPosition(target, mRate);
    if (ok)
        mCurrentPosition = target;
    return ok ? 1 : 0;
}

// One frame forward uses a GStreamer step event; other counts are turned into time and become a
// seek. Both leave the clip paused.
int MediaEngine::StepFrames(int frames)
{
    if (!mPipeline || !mHasVideo || mStill)
        return 0;
    if (frames == 1) {
        if (mState != Paused)
            Pause();
        // One step at a time: the next waits until the last is done.
        if (mStepPending)
            return 1;
        // One buffer at normal speed, flushing so the new picture shows while paused. The flag
        // takes the send's result, so a refused event does not block later steps.
        mStepPending = gst_element_send_event(
            mPipeline.get(), gst_event_new_step(GST_FORMAT_BUFFERS, 1, 1.0, TRUE, FALSE));
        return mStepPending ? 1 : 0;
    }
    // Backwards: seek one frame's time back, taken from the stream's frame rate.
    GstPadPtr pad(gst_element_get_static_pad(mVideo.Window()->Output()->Sink(), "sink"));
    GstCapsPtr caps(pad ? gst_pad_get_current_caps(pad.get()) : nullptr);
    gint num = 0, den = 1;
    // Caps exist only after negotiation, and a variable frame rate is given as 0/1; without a
    // usable rate there is no frame length, so nothing is done.
    if (!caps ||
        !gst_structure_get_fraction(gst_caps_get_structure(caps.get(), 0), "framerate", &num,
                                    &den) ||
        num <= 0)
        return 0;
    // Multiplied before dividing to keep the precision of rates such as 30000/1001. At 25/1 a
    // frame lasts 0.04 s, so one step back from 10 s seeks to 9.96 s.
    const std::int64_t frame = kUnitsPerSecond * den / num;
    const std::int64_t target = std::max<std::int64_t>(0, QueryPosition() + frames * frame);
    if (mState != Paused)
        Pause();
    return SeekPosition(target, 1.0) ? 1 : 0;
}

int MediaEngine::ToggleRepeat()
{
    mRepeat = !mRepeat;
    return 1;
}

// Pushes the stored volume and balance into the graph. Either element may be null, as after a
// close, and its value is then just kept in the member.
void MediaEngine::ApplyAudio()
{
    if (mVolume)
        g_object_set(mVolume, "volume", LinearFromVolume(mAudioVolume), nullptr);
    if (mPanorama)
        g_object_set(mPanorama, "panorama", static_cast<gfloat>(PanoramaFromBalance(mAudioBalance)),
                     nullptr);
}

// The scale ends at 0, the loudest, and steps by 100 from the level heard now: -50 would give 50
// and is held at 0.
int MediaEngine::VolumeUp()
{
    if (!mPipeline || !mHasAudio)
        return 0;
    mRememberedVolume = std::min(0, mAudioVolume + 100);
    SetAudible();
    return 1;
}

// The mirror of VolumeUp, with kSilence as the floor.
int MediaEngine::VolumeDown()
{
    if (!mPipeline || !mHasAudio)
        return 0;
    mRememberedVolume = std::max(kSilence, mAudioVolume - 100);
    SetAudible();
    return 1;
}

// Unlike the steps, this does not ask for an audio stream, so the level is remembered for a silent
// clip as well.
int MediaEngine::SetVolume(float level)
{
    if (!mPipeline)
        return 0;
    mRememberedVolume = VolumeFromLevel(level);
    SetAudible();
    return 1;
}

// Shared last step of the three volume setters, which put the new level in mRememberedVolume
// first.
void MediaEngine::SetAudible()
{
    // A change of volume ends a mute, as the volume slider moving shows.
    const bool wasMuted = mMuted;
    mMuted = false;
    mAudioVolume = mRememberedVolume;
    ApplyAudio();
    if (wasMuted)
        UpdateTitle();
}

// Only mAudioVolume changes; mRememberedVolume holds the level that the second call restores.
int MediaEngine::ToggleMute()
{
    if (!mPipeline || !mHasAudio)
        return 0;
    mMuted = !mMuted;
    mAudioVolume = mMuted ? kSilence : mRememberedVolume;
    ApplyAudio();
    UpdateTitle();
    return 1;
}

// An unknown channel is reported and leaves the balance as it was, yet still returns 1, as the
// command was handled.
int MediaEngine::SetBalance(int channel)
{
    if (!mPipeline || !mHasAudio)
        return 0;
    int balance = 0;
    if (BalanceOfChannel(channel, &balance))
        mAudioBalance = balance;
    else
        mPrompts.MessageBox(nullptr, QStringLiteral("unknown channel settings"),
                            QStringLiteral("error"), MessageBoxFlags::MB_OK);
    ApplyAudio();
    return 1;
}

// Prefers the name from the clip's tags to the file name, and must be called after changes of
// mute, pause or tags for the title to follow.
void MediaEngine::UpdateTitle()
{
    const QString tagged = TaggedName();
    if (VideoWindow* window = mVideo.Window())
        window->setWindowTitle(tagged.isEmpty()
                                   ? MediaTitle(mFileName, mMuted, mState == Paused)
                                   : MediaTitleNamed(tagged, mMuted, mState == Paused));
}

// Needs a title: an artist alone gives an empty name, and the caller falls back on the file name.
// With both, the form is "Artist - Title".
QString MediaEngine::TaggedName() const
{
    if (mTags.title.isEmpty())
        return {};
    return mTags.artist.isEmpty() ? mTags.title
                                  : mTags.artist + QStringLiteral(" - ") + mTags.title;
}

void MediaEngine::OnTags(GstMessage* message)
{
    GstTagList* raw = nullptr;
    gst_message_parse_tag(message, &raw);
    if (!raw)
        return;
    // A radio sends its current title again and again; a file's streams each send theirs.
    const auto take = [raw](const char* tag, QString& into) {
        gchar* text = nullptr;
        if (!gst_tag_list_get_string(raw, tag, &text) || !text)
            return false;
        const QString value = QString::fromUtf8(text).trimmed();
        g_free(text);
        // Empty or repeated text counts as no change, which saves a refresh for each repeat.
        if (value.isEmpty() || value == into)
            return false;
        into = value;
        return true;
    };
    bool changed = take(GST_TAG_TITLE, mTags.title);
    // The |= form evaluates its right side even when changed is already true, so no tag is
    // skipped.
    changed |= take(GST_TAG_ARTIST, mTags.artist);
    changed |= take(GST_TAG_ALBUM, mTags.album);
    // A cover picture in the clip: written once to the user's cache, for the desktop to show.
    GstSample* image = nullptr;
    // The first picture kept wins; later ones are ignored while mTags.cover is set.
    if (mTags.cover.isEmpty() && gst_tag_list_get_sample(raw, GST_TAG_IMAGE, &image) && image) {
        GstBuffer* buffer = gst_sample_get_buffer(image);
        GstMapInfo map;
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            // A deep copy, so the bytes remain usable after the buffer is unmapped.
            const QByteArray bytes(reinterpret_cast<const char*>(map.data),
                                   static_cast<qsizetype>(map.size));
            gst_buffer_unmap(buffer, &map);
            const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                                   QStringLiteral("/covers");
            // Named by the hash of its content, so the same picture in many clips shares one file,
            // and an existing file is used without writing.
            const QString path =
                folder + QLatin1Char('/') +
                QString::fromLatin1(
                    QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
            QFile file(path);
            if (QFileInfo::exists(path) ||
                (QDir().mkpath(folder) && file.open(QIODevice::WriteOnly) &&
                 file.write(bytes) == bytes.size())) {
                mTags.cover = path;
                changed = true;
            } else {
                qCWarning(lcMedia)
                    << "cannot keep the cover picture in" << path << file.errorString();
            }
        }
        gst_sample_unref(image);
    }
    gst_tag_list_unref(raw);
    if (!changed)
        return;
    UpdateTitle();
    mOwner.PostRefresh();
}

// The output kind is read from the settings on each call, so a changed choice applies from the
// next window on.
void MediaEngine::CreateVideoWindow()
{
    mVideo.Create(*this, static_cast<int>(VideoOutput::Choose(mOwner.Transport().videoOutput)),
                  VideoWindow::Arrows::Scroll);
    if (QWidget* owner = mOwner.OwnerWidget())
        mVideo.PlaceAbove(owner->frameGeometry().top());
}

void MediaEngine::DestroyVideoWindow()
{
    // Full screen stays asked for: the next clip opens so too.
    mVideoShown = false;
    mVideo.Destroy();
}

// The order matters: the bus watch goes first so no message reaches the engine during the
// teardown, then the pipeline stops, then the handlers are disconnected, and the graph is released
// last. Without a pipeline it just clears the members, so it may be called again.
void MediaEngine::ReleaseInterfaces()
{
    mBusWatch.reset();
    if (mPipeline) {
        // NULL before the last reference goes: every streaming thread has stopped then.
        gst_element_set_state(mPipeline.get(), GST_STATE_NULL);
        mSignals.DisconnectAll();
        mPipeline.reset();
    }
    // These are plain pointers into the pipeline, cleared without unreferencing; the null values
    // tell methods such as ApplyAudio that there is no graph.
    mAudioBin = nullptr;
    mAudioSelector = nullptr;
    {
        // The track lists are shared under mTrackLock, so they are emptied under it too.
        std::lock_guard<std::mutex> lock(mTrackLock);
        mAudioTracks.clear();
        mSubtitleTracks.clear();
        mShownSubtitle = -1;
    }
    mSubtitleOverlay = mSubtitleSelector = nullptr;
    mSubtitleLinked = false;
    mVideoBin = nullptr;
    mVolume = nullptr;
    mPanorama = nullptr;
}

// Stops the pipeline first, so no picture is being drawn when the window goes. DropPrepared comes
// before the name is cleared because it unregisters by that name. OpenClip also uses this to clean
// up after a failed build.
void MediaEngine::CloseClip()
{
    if (mPipeline)
        gst_element_set_state(mPipeline.get(), GST_STATE_NULL);
    DropPrepared();
    mState = Stopped;
    mAudioOnly = true;
    mPositionTimer.stop();
    mDeferredFullScreen.stop();
    ReleaseInterfaces();
    DestroyVideoWindow();
    mFileName.clear();
    mTags = Tags();
    mState = Closed;
    if (QWidget* owner = mOwner.OwnerWidget())
        owner->update();
}

// Empty when there is no window; callers take an empty size as a picture that cannot be placed
// yet.
QSize MediaEngine::PictureSize() const
{
    if (mStill)
        return mStillImage.size();
    return mVideo.Window() ? mVideo.Window()->Output()->NativeSize() : QSize();
}

// Sizes the window to multiplier/divider of the picture: 3 and 2 show it at one and a half times
// its size. Returns 0 when there is no window, no picture or a zero divider.
int MediaEngine::InitVideoWindow(int multiplier, int divider)
{
    // For a still, LeaveFullScreen calls back into this method; it has cleared mFullScreen by
    // then, so the nesting ends after one level.
    if (mFullScreen && mVideoShown)
        LeaveFullScreen();
    VideoWindow* window = mVideo.Window();
    if (!window || mAudioOnly || divider == 0)
        return 0;
    const QSize native = PictureSize();
    if (native.isEmpty())
        return 0;
    // Remembered so that a still can return to this zoom after full screen.
    mZoom = static_cast<float>(multiplier) / static_cast<float>(divider);
    if (!mStill) {
        window->SetVideoMode();
        mVideo.Resize(native, multiplier, divider);
        window->Output()->SetPictureRect(QRect());
        return 1;
    }
    // A still image: at the screen's corner, inside the work area, scrolling when larger.
    const int w = native.width() * multiplier / divider;
    const int h = native.height() * multiplier / divider;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize area = screen ? screen->availableGeometry().size() : QSize(w, h);
    // The window learns the full zoomed size while its own size is limited to the work area; the
    // part that does not fit is reached by scrolling.
    window->SetStillSize(QSize(w, h));
    window->move(0, 0);
    window->resize(std::min(w, area.width()), std::min(h, area.height()));
    window->Output()->SetPictureRect(QRect(0, 0, w, h));
    return 1;
}

bool MediaEngine::ToggleFullScreen()
{
    if (mAudioOnly || !mVideo.Window())
        return false;
    return mFullScreen ? LeaveFullScreen() : EnterFullScreen();
}

// mFullScreen is set only when the window has really switched, so a refusal leaves the earlier
// request as it was.
bool MediaEngine::EnterFullScreen()
{
    if (!mVideo.Window() || mAudioOnly)
        return false;
    // Before the first picture a clip cannot be placed: the request waits for it.
    const QSize native = PictureSize();
    if (native.isEmpty() || !mVideo.EnterFullScreen(native, mStill))
        return false;
    mFullScreen = true;
    return true;
}

bool MediaEngine::LeaveFullScreen()
{
    if (!mVideo.Window())
        return false;
    // Asked before the switch ever happened (an audio clip, or the deferred switch not yet
    // due), only the request is withdrawn.
    const bool switched = mVideo.LeaveFullScreen(mVideoShown);
    mFullScreen = false;
    // Zoom is passed back in halves: 1.5 becomes 3 over 2, and 0.5 becomes 1 over 2.
    if (switched && mStill)
        InitVideoWindow(static_cast<int>(mZoom * 2), 2);
    return true;
}

// Commands shared between engines are tried first; what remains is handled here or posted to the
// owner.
void MediaEngine::OnVideoCommand(int id)
{
    // Keys reach the engine while it opens (the event loop runs): nothing to act on yet.
    if (mOpening)
        return;
    const PlayerSettings settings = mOwner.Transport();
    if (RunCommonEngineCommand(*this, id, settings))
        return;
    switch (id) {
    case ID_ABOUT:
    case ID_PLAYBACK_NEXTCHAPTER:
    case ID_PLAYBACK_PREVIOUSCHAPTER:
        mOwner.PostCommand(id);
        break;
    case ID_PLAYBACK_STEPFORWARD:
        StepFrames(1);
        break;
    case ID_FILE_CLOSE:
        if (VideoWindow* window = mVideo.Window())
            window->close();
        break;
    case ID_PLAYBACK_STEPBACKWARD:
        StepFrames(-1);
        break;
    case ID_VIDEO_CAPTURE:
        CaptureFrame(QStringLiteral("VideoImage.bmp"));
        break;
    case ID_VIDEO_SHOWCAPTURE:
        ShowCapture(QStringLiteral("VideoImage.bmp"));
        break;
    default:
        // Menu entries are numbered from a base. ID_FILTER_FIRST + 2 opens the third listed filter
        // and kAudioTrackFirst + 1 picks the second track. Subtitles are shifted by one:
        // kSubtitleFirst itself gives -1, and the entry after it gives track 0.
        if (id >= ID_FILTER_FIRST && id < ID_FILTER_FIRST + mFilterNames.size())
            ShowFilterPages(mFilterNames.at(id - ID_FILTER_FIRST));
        else if (id >= kAudioTrackFirst && id < kAudioTrackFirst + 100)
            SelectAudioTrack(id - kAudioTrackFirst);
        else if (id >= kSubtitleFirst && id <= kSubtitleFirst + 100)
            SelectSubtitle(id - kSubtitleFirst - 1);
        break;
    }
}

// A track's name from the tags its selector input has gathered: the title, else the
// language; empty when neither has come.
QString MediaEngine::SelectorInputName(GstPad* input)
{
    GstTagList* tags = nullptr;
    // g_object_get hands over a reference of the list, released at the end.
    g_object_get(input, "tags", &tags, nullptr);
    if (!tags)
        return {};
    QString name;
    gchar* title = nullptr;
    gchar* code = nullptr;
    if (gst_tag_list_get_string(tags, GST_TAG_TITLE, &title) && title)
        name = QString::fromUtf8(title);
    if (name.isEmpty() && gst_tag_list_get_string(tags, GST_TAG_LANGUAGE_CODE, &code) && code) {
        // A code unknown to GStreamer is shown as it stands.
        const gchar* language = gst_tag_get_language_name(code);
        name = QString::fromUtf8(language ? language : code);
    }
    g_free(title);
    g_free(code);
    gst_tag_list_unref(tags);
    return name;
}

QStringList MediaEngine::AudioTrackNames() const
{
    std::lock_guard<std::mutex> lock(mTrackLock);
    QStringList names;
    for (size_t k = 0; k < mAudioTracks.size(); ++k) {
        const QString name = SelectorInputName(mAudioTracks[k].get());
        // Untagged tracks count from 1 for the user, though the index stays zero-based: index 0
        // reads "Track 1".
        names << (name.isEmpty() ? QStringLiteral("Track %1").arg(k + 1) : name);
    }
    return names;
}

// Finds the selector's active pad among the known tracks by pointer. Returns -1 without a
// selector, without an active pad, or when the pad is not listed.
int MediaEngine::CurrentAudioTrack() const
{
    if (!mAudioSelector)
        return -1;
    GstPad* active = nullptr;
    g_object_get(mAudioSelector, "active-pad", &active, nullptr);
    // The property read gave us a reference; this releases it on each return path.
    GstPadPtr held(active);
    std::lock_guard<std::mutex> lock(mTrackLock);
    for (size_t k = 0; k < mAudioTracks.size(); ++k)
        if (mAudioTracks[k].get() == active)
            return static_cast<int>(k);
    return -1;
}

// Switches the sound while playing and remembers the choice for this file. An index out of range
// changes nothing.
bool MediaEngine::SelectAudioTrack(int track)
{
    GstPad* pad = nullptr;
    {
        std::lock_guard<std::mutex> lock(mTrackLock);
        if (!mAudioSelector || track < 0 || track >= static_cast<int>(mAudioTracks.size()))
            return false;
        pad = mAudioTracks[static_cast<size_t>(track)].get();
    }
    // Set after the lock is released: mTrackLock is not recursive, so code run by this change
    // could otherwise block on it.
    g_object_set(mAudioSelector, "active-pad", pad, nullptr);
    // Read first and then changed, so that the subtitle choice stored for the file survives.
    TrackChoices choices = mOwner.ChoicesFor(mFileName);
    choices.audio = track;
    mOwner.KeepChoices(mFileName, choices);
    return true;
}

// Turns a typed character into a command and routes it by the command table: those not marked for
// the file engine go to the owner, and unknown keys are ignored.
void MediaEngine::OnChar(QChar character)
{
    const int id = CommandForKey(character, KeyWithFile);
    const CommandInfo* info = FindCommand(id);
    if (!info)
        return;
    if (!(info->handlers & ByFileEngine)) {
        mOwner.PostCommand(id); // the player's: dialogs, the skin, closing
        return;
    }
    // Full screen and original size act at once; the others after the key has been handled.
    if (id == ID_VIEW_FULLSCREEN || id == ID_VIEW_ORIGINALSIZE)
        OnVideoCommand(id);
    else
        QMetaObject::invokeMethod(
            this, [this, id] { OnVideoCommand(id); }, Qt::QueuedConnection);
}

// Leaves closing to the owner instead of calling CloseClip, which would destroy the video window
// during the request.
void MediaEngine::RequestClose()
{
    mOwner.PostCommand(ID_FILE_CLOSE);
}

void MediaEngine::OnVideoKeyDown(int key)
{
    mOwner.OnPlayerKey(key);
}

void MediaEngine::OnVideoDoubleClick()
{
    OnVideoCommand(ID_VIEW_FULLSCREEN);
}

// Checks the window's real state and not mFullScreen, which may hold a request that has not taken
// effect; Escape outside full screen does nothing here.
void MediaEngine::OnKeyUp(int key)
{
    if (key == Qt::Key_Escape && mVideo.FullScreen())
        LeaveFullScreen();
}

// Empty when no clip is open.
QStringList MediaEngine::FilterNames() const
{
    return ElementNames(mPipeline.get());
}

// The element comes with a reference that the caller must release; null when no clip is open or
// the name is not found.
GstElement* MediaEngine::FindFilterByName(const QString& name) const
{
    return FindElementByName(mPipeline.get(), name);
}
