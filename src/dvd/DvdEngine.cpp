#include "dvd/DvdEngine.h"

#include "dvd/DvdSource.h"
#include "media/MediaMath.h"
#include "media/VideoOutput.h"
#include "platform/Clock.h"
#include "platform/Commands.h"
#include "platform/ModalLoops.h"
#include "platform/OpticalDrives.h"
#include "platform/Prompts.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QWidget>

#include <utility>

Q_LOGGING_CATEGORY(lcDvd, "marvolin.dvd")

namespace {
using namespace MessageBoxFlags;

const char* const kNoDecoderCaption =
    "Can't play the DVD, please install the third party DVD decoder.";
const char* const kNoDecoderText =
    "The program could not locate a DVD decoder on your system.\r\n\r\nDVD video needs a "
    "GStreamer MPEG-2 video decoder, such as avdec_mpeg2video\r\n(package gstreamer1.0-libav) "
    "or mpeg2dec (package gstreamer1.0-plugins-ugly).\r\n\r\nPlease install a DVD decoder on "
    "your system. The disc is closed; the player stays open.";

// The texts of the DVD error event, by its code.
const char* ErrorText(int code)
{
    switch (code) {
    case 1:
        return "An unexpected error (possibly incorrectly authored content)\nwas encountered.\n"
               "Can't playback this DVD-Video disc.";
    case 2:
        return "Key exchange for DVD copy protection failed.\nCan't playback this DVD-Video disc.";
    case 3:
        return "This DVD-Video disc is incorrectly authored for version 1.0 of the DVD-Video "
               "format.\nCan't playback this disc.";
    case 4:
        return "This DVD-Video disc cannot be played, because it is not\nauthored to play in the "
               "current system region.\nThe region mismatch may be fixed by changing the\nplayer's "
               "DVD region (DvdRegion in its settings).";
    case 5:
        return "Player parental level is set lower than the lowest parental\nlevel available in "
               "this DVD-Video content.\nCannot playback this DVD-Video disc.";
    case 6:
        return "This DVD-Video content is protected by Macrovision.\nThe system does not satisfy "
               "Macrovision requirement.\nCan't continue playing this disc.";
    case 7:
        return "No DVD-Video disc can be played on this system, because \nthe system region does "
               "not match the decoder region.\nPlease contact the manufacturer of this system.";
    case 8:
        return "This DVD-Video disc cannot be played on this system, because it is\nnot authored "
               "to be played in the installed decoder's region.";
    default:
        return nullptr;
    }
}

// With no path given, the first optical drive that holds a DVD-Video volume.
QString FindDvdVolume()
{
    for (const OpticalDrive& drive : OpticalDrives().List()) {
        if (drive.root.isEmpty())
            continue;
        const QString marker = FindFileNoCase(drive.root, QStringLiteral("VIDEO_TS/VIDEO_TS.IFO"));
        if (!marker.isEmpty())
            return drive.root;
    }
    return {};
}
} // namespace

int FormatRenderStatus(const DvdRenderStatus& status, QString* out, unsigned size)
{
    if (!out || size == 0)
        return 0;
    QString text;
    if (status.failedStreams >= 1) {
        text += QStringLiteral("* %1 out of %2 DVD-Video streams failed to render properly\n")
                    .arg(status.failedStreams)
                    .arg(status.streamsToRender);
        if (status.failedMask & 1)
            text += QStringLiteral("    - video stream\n");
        if (status.failedMask & 2)
            text += QStringLiteral("    - audio stream\n");
        if (status.failedMask & 4)
            text += QStringLiteral("    - subpicture stream\n");
    }
    if (!status.videoPortError.isEmpty())
        text += QStringLiteral("* ") + status.videoPortError.left(200) + QLatin1Char('\n');
    if (status.volumeInvalid)
        text += QStringLiteral("* Specified DVD-Video volume was invalid\n");
    else if (status.volumeUnknown)
        text += QStringLiteral("* No valid DVD-Video volume could be located\n");
    if (status.noLine21Data)
        text += QStringLiteral("* The video decoder doesn't produce closed caption data\n");
    if (status.line21NotRendered)
        text += QStringLiteral("* Decoded closed caption data not rendered properly\n");
    text = text.left(1000);
    const int m = std::min<int>(text.size(), static_cast<int>(size));
    *out = text.left(std::max(m - 1, 0));
    return m;
}

bool& DvdEngine::WindowedOnTop()
{
    static bool raiseVideoNext = true;
    return raiseVideoNext;
}

void DvdOwner::CloseDisc(const DvdEngine* /*engine*/)
{
    PostCommand(ID_FILE_CLOSE);
}

DvdEngine::DvdEngine(DvdOwner& owner, Prompts& prompts, Clock& clock)
    : mOwner(owner), mPrompts(prompts), mClock(clock), mNavigator(std::make_unique<DvdNavigator>()),
      mVideo(clock, WindowedOnTop(), [this] { return mOwner.OwnerWidget(); })
{
    mEndTimer.setInterval(100);
    connect(&mEndTimer, &QTimer::timeout, this, &DvdEngine::OnEndTimer);
    // Arrives on the navigator's own thread; the engine hears of it on its own.
    mNavigator->SetLostHandler([this](const std::string& reason) {
        QMetaObject::invokeMethod(
            this, [this, reason] { OnNavigatorLost(QString::fromStdString(reason)); },
            Qt::QueuedConnection);
    });
}

DvdEngine::~DvdEngine()
{
    DestroyVideoWindow();
    ReleaseInterfaces();
}

bool DvdEngine::Open()
{
    mErrorShown = false;
    mWarningShown = false;
    mBrightened = false;
    if (!BuildDvdGraph()) {
        ReleaseInterfaces();
        return false;
    }
    CreateVideoWindow();
    return ApplyNavigatorOptions();
}

bool DvdEngine::BuildDvdGraph()
{
    ReleaseInterfaces();
    if (!EnsureGstreamer())
        return false;
    mState = NoGraph;
    QString volume = mVolumePath;
    if (volume.isEmpty())
        volume = FindDvdVolume();
    std::string error;
    if (volume.isEmpty() || !mNavigator->Open(QFile::encodeName(volume).toStdString(), &error)) {
        if (mNavigator->OpenGivenUp())
            return false; // the user's choice: nothing to tell
        const QString text = volume.isEmpty() ? QStringLiteral("No DVD-Video volume was found.")
                                              : QString::fromStdString(error);
        mPrompts.MessageBox(nullptr, text, QStringLiteral("RenderDvdVideoVolume Failed!"), MB_OK);
        return false;
    }

    const PlayerSettings transport = mOwner.Transport();
    mNavigator->SetRegion(transport.dvdRegion);
    if (!mVideo.Window()) {
        mVideo.Create(*this, int(VideoOutput::Choose(transport.videoOutput)),
                      VideoWindow::Arrows::ToHost);
        mVideo.Window()->setObjectName(QStringLiteral("EventWindow"));
    }
    mAudioSink = MakeAudioSink();
    QStringList missing;
    const DvdGraph::BuildResult built =
        mGraph.Build(*mNavigator, mVideo.Window()->Output()->Sink(), mAudioSink.get(), &missing);
    if (built == DvdGraph::BuildResult::NoVideoDecoder) {
        mPrompts.MessageBox(nullptr, QString::fromLatin1(kNoDecoderText),
                            QString::fromLatin1(kNoDecoderCaption), MB_OK);
        return false;
    }
    if (built == DvdGraph::BuildResult::MissingElements) {
        if (!mGraph.Pipeline()) {
            mPrompts.MessageBox(
                nullptr,
                QStringLiteral("These GStreamer elements are missing: %1").arg(missing.join(", ")),
                QStringLiteral("RenderDvdVideoVolume Failed!"), MB_OK);
            return false;
        }
        // Played in part: say what is missing and let the user decide.
        DvdRenderStatus status;
        status.streamsToRender = 3;
        for (const QString& name : missing) {
            const bool subpicture =
                name == QLatin1String("dvdspu") || name == QLatin1String("funnel");
            const bool video = name == QLatin1String("mpegvideoparse") ||
                               name == QLatin1String("videoconvert") ||
                               name == QLatin1String("queue");
            status.failedMask |= video ? 1u : subpicture ? 4u : 2u;
        }
        status.failedStreams = ((status.failedMask & 1) ? 1 : 0) +
                               ((status.failedMask & 2) ? 1 : 0) +
                               ((status.failedMask & 4) ? 1 : 0);
        QString text;
        FormatRenderStatus(status, &text, 1000);
        qCWarning(lcDvd) << "missing elements:" << missing;
        if (text.isEmpty())
            text = QStringLiteral("An unknown error has occurred");
        text += QStringLiteral("\n\nDo you still want to continue?");
        if (mPrompts.MessageBox(nullptr, text, QStringLiteral("Warning"), MB_YESNO) !=
            MessageBoxAnswers::IDYES)
            return false;
    }
    // The first sound already plays at the player's level.
    mRememberedVolume = VolumeFromLevel(static_cast<float>(transport.volume) * 0.01f);
    mAudioVolume = mRememberedVolume;
    ApplyAudio();
    // The watch takes its own reference; ours goes with `bus`.
    const GstBusPtr bus(gst_element_get_bus(mGraph.Pipeline()));
    mBus = std::make_unique<BusWatch>(
        bus.get(), [this](GstMessage* m) { OnBusMessage(m); }, this);
    // Paused with the first picture waiting: the first Play only has to run it.
    gst_element_set_state(mGraph.Pipeline(), GST_STATE_PAUSED);
    mState = Stopped;
    return true;
}

bool DvdEngine::ApplyNavigatorOptions()
{
    // No closed-caption decoder exists here, so there is none to switch off. The navigator
    // keeps its place on stops, reports parental requests and sends the time once a second
    // without being asked.
    return mNavigator->IsOpen();
}

bool DvdEngine::SetVideoWindowTitle(const QString& text)
{
    if (!mVideo.Window())
        return false;
    mVideo.Window()->setWindowTitle(text);
    return true;
}

bool DvdEngine::SetDvdDirectory(const QString& path)
{
    if (!mNavigator->IsOpen())
        return false;
    if (mNavigator->Stop(false) == DvdResult::Ok)
        mState = NavigatorStopped;
    const QString folder = path.contains(QLatin1String(".ifo"), Qt::CaseInsensitive)
                               ? QFileInfo(path).absolutePath()
                               : path;
    const QString current = QString::fromStdString(mNavigator->Directory());
    if (QFileInfo(folder).canonicalFilePath() == QFileInfo(current).canonicalFilePath())
        return true;
    // Another volume: the navigator moves there; the graph keeps playing what it reads.
    std::string error;
    gst_element_set_state(mGraph.Pipeline(), GST_STATE_NULL);
    const bool opened = mNavigator->Open(QFile::encodeName(folder).toStdString(), &error);
    gst_element_set_state(mGraph.Pipeline(), GST_STATE_PAUSED);
    return opened;
}

void DvdEngine::ReleaseInterfaces()
{
    mBus.reset();
    // The pipeline stops first: its source reads from the navigator.
    mGraph.Release();
    mAudioSink.reset();
    mNavigator->Close();
    mState = NoGraph;
}

// ---------------------------------------------------------------- transport

void DvdEngine::RunGraph()
{
    gst_element_set_state(mGraph.Pipeline(), GST_STATE_PLAYING);
    // The graph running starts a stopped navigator, as a DVD player's does.
    if (mNavigator->Domain() == DvdDomain::Stop)
        mNavigator->PlayForwards(1.0);
}

std::uint32_t DvdEngine::Play()
{
    if (mShowOnFirstPlay && mVideo.Window()) {
        mVideo.Window()->show();
        mShowOnFirstPlay = false;
    }
    mErrorShown = false;
    switch (mState) {
    case NoGraph:
        return 0x80004005;
    case Paused:
    case NavigatorStopped:
        RunGraph();
        // Paused in a scan: Play means normal speed again. The new rate flushes the graph and
        // starts its running time again, which only works on a graph that has got to PLAYING
        // (a flush in the middle of the change leaves the sinks waiting seconds ahead), so the
        // change is let finish first; it is quick, the pictures are already there.
        if (mNavigator->Rate() != 1.0) {
            gst_element_get_state(mGraph.Pipeline(), nullptr, nullptr, GST_SECOND);
            mNavigator->PlayForwards(1.0, ShownMs());
        }
        mState = Playing;
        return 0;
    case Stopped:
        RunGraph();
        mNavigator->PlayForwards(1.0);
        mState = Playing;
        return 0;
    case Playing: {
        if (!mStillOn)
            return 0;
        const DvdResult result = mNavigator->StillOff();
        if (result == DvdResult::Ok)
            mStillOn = false;
        return DvdResultCode(result);
    }
    case Stepping:
        mNavigator->PlayForwards(1.0);
        RunGraph();
        mState = Playing;
        return 0;
    case Scanning: {
        const DvdResult result = mNavigator->PlayForwards(1.0, ShownMs());
        if (result == DvdResult::Ok)
            mState = Playing;
        return DvdResultCode(result);
    }
    default:
        return 0x80004005;
    }
}

bool DvdEngine::Pause()
{
    if (mState == NoGraph)
        return false;
    if (mState == Playing || mState == Scanning) {
        gst_element_set_state(mGraph.Pipeline(), GST_STATE_PAUSED);
        mState = Paused;
    }
    mOwner.RepaintPlayer();
    return true;
}

bool DvdEngine::Stop()
{
    if (mState == NoGraph)
        return false;
    if (mState == Playing || mState == Stepping || mState == Scanning) {
        gst_element_set_state(mGraph.Pipeline(), GST_STATE_PAUSED);
        mState = Paused;
    }
    // Reset on stop only for this stop: the next Play starts the disc from its beginning.
    mNavigator->Stop(true);
    gst_element_set_state(mGraph.Pipeline(), GST_STATE_PAUSED);
    mState = Stopped;
    mOwner.RepaintPlayer();
    return true;
}

bool DvdEngine::ScanForward(float rate)
{
    if (mState != Playing && mState != Scanning)
        return false;
    if (mNavigator->PlayForwards(static_cast<double>(rate), ShownMs()) != DvdResult::Ok)
        return false;
    mState = Scanning;
    return true;
}

bool DvdEngine::ScanBackward(float rate)
{
    if (mState != Playing && mState != Scanning)
        return false;
    if (mNavigator->PlayBackwards(static_cast<double>(rate), ShownMs()) != DvdResult::Ok)
        return false;
    mState = Scanning;
    return true;
}

bool DvdEngine::PlayAtTime(const DvdTimecode& time)
{
    const DvdResult result = mNavigator->PlayAtTime(time);
    if (result == DvdResult::Inhibited)
        mOwner.NoteProhibited();
    return result == DvdResult::Ok || JumpInShownTitle(result, 1, &time);
}

// The running time the pipeline shows now: the clock's while it plays, where it stopped
// otherwise; -1 without a graph.
namespace {
std::int64_t RunningNowNs(GstElement* pipeline)
{
    if (!pipeline)
        return -1;
    GstState state = GST_STATE_VOID_PENDING;
    GstState pending = GST_STATE_VOID_PENDING;
    gst_element_get_state(pipeline, &state, &pending, 0);
    const GstClockTime running = state == GST_STATE_PLAYING && pending == GST_STATE_VOID_PENDING
                                     ? gst_element_get_current_running_time(pipeline)
                                     : gst_element_get_start_time(pipeline);
    return GST_CLOCK_TIME_IS_VALID(running) ? std::int64_t(running) : -1;
}

std::int64_t MsOf(const DvdTimecode& time, int rate)
{
    return SecondsOf(time) * 1000 + time.frames * 1000 / rate;
}
} // namespace

// The newest marker whose picture has shown, run on by the time since (at most a second: the
// next marker is due by then, unless the disc holds a still); before any has shown, the oldest.
std::int64_t DvdEngine::ShownMs() const
{
    if (mTimeMarks.empty())
        return -1;
    // The sinks show what is due at running time t at t plus their latency.
    std::int64_t now = RunningNowNs(mGraph.Pipeline());
    if (now >= 0)
        now -= mGraph.OutputLatencyNs();
    const TimeMark* shown = &mTimeMarks.front();
    for (const TimeMark& mark : mTimeMarks) {
        if (mark.dueNs >= 0 && now >= mark.dueNs)
            shown = &mark;
    }
    std::int64_t ms = MsOf(shown->time, shown->rate);
    // Runs on with the pictures, at the scan's rate when scanning forwards; backward scans show
    // snippets, whose time is their marker's.
    double speed = mState == Playing ? 1.0 : 0.0;
    if (mState == Scanning)
        speed = std::max(mNavigator->Rate(), 0.0);
    if (speed > 0 && shown->dueNs >= 0 && now >= shown->dueNs)
        ms += std::min<std::int64_t>(
            static_cast<std::int64_t>(double((now - shown->dueNs) / GST_MSECOND) * speed), 1000);
    return ms;
}

std::int64_t DvdEngine::CurrentSeconds() const
{
    const std::int64_t ms = ShownMs();
    return ms < 0 ? SecondsOf(mCurrentTime) : ms / 1000;
}

DvdTimecode DvdEngine::CurrentTime() const
{
    const std::int64_t ms = ShownMs();
    if (ms < 0)
        return mCurrentTime;
    const int rate = mTimeMarks.back().rate;
    DvdTimecode time;
    time.hours = static_cast<std::uint8_t>(std::min<std::int64_t>(ms / 3600000, 255));
    time.minutes = static_cast<std::uint8_t>(ms / 60000 % 60);
    time.seconds = static_cast<std::uint8_t>(ms / 1000 % 60);
    time.frames = static_cast<std::uint8_t>(ms % 1000 * rate / 1000);
    return time;
}

// The navigator tells the total of the title it reads, which in a title's last seconds is
// already what follows it on the disc (a menu, the end): the title on show keeps its total.
std::int64_t DvdEngine::TotalTitleSeconds() const
{
    DvdTimecode total;
    if (mNavigator->IsOpen() && mNavigator->TotalTitleTime(total) == DvdResult::Ok) {
        const DvdLocation reading = mNavigator->Location();
        if (reading.domain == DvdDomain::Title && reading.title > 0) {
            mTotalTitle = reading.title;
            mTotalSeconds = SecondsOf(total);
        }
    }
    if (mCurrentTitle == 0 || mTotalTitle == static_cast<int>(mCurrentTitle))
        return mTotalTitle ? mTotalSeconds : 0;
    return 0;
}

int DvdEngine::SelectSubpictureStream(unsigned stream, bool show)
{
    if (!show) {
        // Only which stream: shown or not stays as the disc's program left it.
        mNavigator->SelectSubpictureStream(static_cast<int>(stream));
        RefreshSubpictureShown();
        return 1;
    }
    if (mNavigator->SetSubpictureState(true) != DvdResult::Ok)
        return 0;
    mSubpictureShown = 1;
    mNavigator->SelectSubpictureStream(static_cast<int>(stream));
    return 1;
}

void DvdEngine::RefreshSubpictureShown()
{
    DvdStreamInfo info;
    if (mNavigator->SubpictureStreams(info) == DvdResult::Ok)
        mSubpictureShown = info.disabled ? 0 : 1;
}

int DvdEngine::DisableSubpicture()
{
    if (mNavigator->SetSubpictureState(false) != DvdResult::Ok)
        return 0;
    mSubpictureShown = 0;
    return 1;
}

// ---------------------------------------------------------------- events

void DvdEngine::OnBusMessage(GstMessage* message)
{
    // A message that comes while the window waits for the disc's reader (its event loop runs
    // inside the call) is handled once the call has returned, in order: handling it may call
    // the reader, which the wait would refuse.
    if (mNavigator->Waiting() || mBusDeferred > 0) {
        ++mBusDeferred;
        const std::shared_ptr<GstMessage> held(gst_message_ref(message),
                                               [](GstMessage* m) { gst_message_unref(m); });
        ModalLoops::WhenClosed(this, [this, held] {
            --mBusDeferred;
            HandleBusMessage(held.get());
        });
        return;
    }
    HandleBusMessage(message);
}

void DvdEngine::HandleBusMessage(GstMessage* message)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ELEMENT: {
        const GstStructure* s = gst_message_get_structure(message);
        if (s && gst_structure_has_name(s, kDvdMessageName))
            OnDvdEvent(s);
        break;
    }
    case GST_MESSAGE_ERROR: {
        const QString text = PipelineProblem(message, mGraph.Pipeline(), lcDvd());
        gst_element_set_state(mGraph.Pipeline(), GST_STATE_PAUSED);
        mPrompts.MessageBox(mVideo.Window(),
                            QStringLiteral("Playback of the DVD stopped:\n%1").arg(text),
                            QStringLiteral("Error"), MB_ICONINFORMATION);
        break;
    }
    case GST_MESSAGE_WARNING:
        PipelineProblem(message, mGraph.Pipeline(), lcDvd());
        break;
    default:
        break;
    }
}

// The disc's program has ended: the engine stops when the pipeline's position has not moved for
// a while, that is when the sound and pictures read before the end have played.
void DvdEngine::OnEndTimer()
{
    if (mState != Playing || !mGraph.Pipeline() || mNavigator->Domain() != DvdDomain::Stop) {
        if (mState != Paused)
            mEndTimer.stop();
        return;
    }
    gint64 position = -1;
    gst_element_query_position(mGraph.Pipeline(), GST_FORMAT_TIME, &position);
    mEndStill = position == mEndPosition ? mEndStill + 1 : 0;
    mEndPosition = position;
    if (mEndStill < 3)
        return;
    mEndTimer.stop();
    gst_element_set_state(mGraph.Pipeline(), GST_STATE_PAUSED);
    mState = Stopped;
    mStillOn = false;
    mOwner.RepaintPlayer();
}

void DvdEngine::OnDvdEvent(const GstStructure* s)
{
    int kind = 0;
    int value = 0;
    gst_structure_get_int(s, "kind", &kind);
    gst_structure_get_int(s, "value", &value);
    // The navigator ends a scan by itself (a backward scan at its title's start, a menu): the
    // engine plays again as far as the user can tell.
    if (mState == Scanning && mNavigator->Rate() == 1.0)
        mState = Playing;
    switch (kind) {
    case DvdItem::DomainChange:
        if (value == int(DvdDomain::VideoManagerMenu) || value == int(DvdDomain::VideoTitleSetMenu))
            mInMenu = true;
        else if (value == int(DvdDomain::Title))
            mInMenu = false;
        // The disc's program has ended: once what was read before the end has played, the
        // engine stops with it, and Play starts the disc again. (A stop of the user's own has
        // already stopped it.)
        if (value == int(DvdDomain::Stop) && mNavigator->Domain() == DvdDomain::Stop &&
            (mState == Playing || mState == Scanning || mState == Stepping)) {
            mEndPosition = -1;
            mEndStill = 0;
            mEndTimer.start();
        }
        break;
    case DvdItem::TitleChange:
        mCurrentTitle = static_cast<unsigned>(value);
        RefreshSubpictureShown();
        break;
    case DvdItem::SubpictureStream:
        // The disc's program may switch its subpictures on or off; the first of these also
        // corrects what the opening read before the navigator had told anything.
        RefreshSubpictureShown();
        break;
    case DvdItem::ChapterStart:
        mCurrentChapter = static_cast<unsigned>(value);
        break;
    case DvdItem::StillOn:
        if (value == 1)
            mStillOn = true;
        break;
    case DvdItem::StillOff:
        mStillOn = false;
        break;
    case DvdItem::Error:
        if (mErrorShown) {
            qCWarning(lcDvd) << "disc error" << value << "after the one shown: not shown";
            break;
        }
        ShowError(value);
        break;
    case DvdItem::Warning:
        if (value == 4 && std::exchange(mWarningShown, true))
            qCWarning(lcDvd) << "a file of the disc could not be opened (already told)";
        else if (value == 4)
            mPrompts.MessageBox(
                mVideo.Window(),
                QStringLiteral(
                    "A file on the DVD disc could not be opened. Playback may not continue."),
                QStringLiteral("Warning"), MB_ICONINFORMATION);
        break;
    case DvdItem::NoFirstPlay:
        mNavigator->PlayTitle(1);
        break;
    case DvdItem::Time: {
        int h = 0, m = 0, sec = 0, f = 0;
        gst_structure_get_int(s, "hours", &h);
        gst_structure_get_int(s, "minutes", &m);
        gst_structure_get_int(s, "seconds", &sec);
        gst_structure_get_int(s, "frames", &f);
        mCurrentTime =
            DvdTimecode{std::uint8_t(h), std::uint8_t(m), std::uint8_t(sec), std::uint8_t(f)};
        TimeMark mark;
        mark.time = mCurrentTime;
        mark.rate = value == 30 ? 30 : 25;
        gint64 due = -1;
        gst_structure_get_int64(s, "due", &due);
        gst_structure_get_int(s, "epoch", &mark.epoch);
        mark.dueNs = due;
        // A flush starts the running time again: the marks before it no longer compare.
        if (!mTimeMarks.empty() && mTimeMarks.back().epoch != mark.epoch)
            mTimeMarks.clear();
        mTimeMarks.push_back(mark);
        if (mTimeMarks.size() > 32)
            mTimeMarks.pop_front();
        mOwner.PostRefresh();
        break;
    }
    default:
        break;
    }
}

// The helper that reads the disc has crashed or hung: the disc is closed, the player goes on.
void DvdEngine::OnNavigatorLost(const QString& reason)
{
    if (mGraph.Pipeline())
        gst_element_set_state(mGraph.Pipeline(), GST_STATE_PAUSED);
    mEndTimer.stop();
    mPrompts.MessageBox(mVideo.Window(),
                        QStringLiteral("The disc could not be read any further: the DVD navigator "
                                       "that reads it failed (%1).\nThe disc may be damaged. It "
                                       "is closed; the player stays open.")
                            .arg(reason),
                        QStringLiteral("Error"), MB_ICONINFORMATION);
    mOwner.CloseDisc(this);
}

void DvdEngine::ShowError(int code)
{
    const char* text = ErrorText(code);
    if (!text)
        return;
    mErrorShown = true;
    mPrompts.MessageBox(mVideo.Window(), QString::fromLatin1(text), QStringLiteral("Error"),
                        MB_ICONINFORMATION);
    // The graph stops, and the engine says so: the status, the buttons and the next Play (which
    // starts the disc again) go by the stopped state, not by the play the error ended.
    gst_element_set_state(mGraph.Pipeline(), GST_STATE_PAUSED);
    mNavigator->Stop(false);
    mState = Stopped;
    mOwner.RepaintPlayer();
    if (code == 4)
        ChangeRegion();
}

// ---------------------------------------------------------------- mouse and keys

void DvdEngine::OnMouseMove(const QPoint& video)
{
    mNavigator->PostSelectAtPosition(video.x(), video.y());
}

void DvdEngine::OnLeftRelease(const QPoint& video)
{
    if (video.x() >= 0)
        mNavigator->ActivateAtPosition(video.x(), video.y());
    mVideo.ToggleOwnerOnTop();
}

void DvdEngine::OnVideoMouseMove(const QPoint& window)
{
    const QPoint video = mVideo.Window() ? mVideo.Window()->ToVideo(window) : QPoint(-1, -1);
    if (video.x() >= 0)
        OnMouseMove(video);
}

void DvdEngine::OnVideoLeftRelease(const QPoint& window)
{
    mClickOnMenu = ArrowsForMenu();
    OnLeftRelease(mVideo.Window() ? mVideo.Window()->ToVideo(window) : QPoint(-1, -1));
}

void DvdEngine::OnVideoDoubleClick()
{
    // A double click on a menu is two clicks on its buttons, not full screen (the first click
    // may already have left the menu).
    if (!mClickOnMenu && !ArrowsForMenu())
        OnVideoCommand(ID_VIEW_FULLSCREEN);
}

bool DvdEngine::ArrowsForMenu()
{
    return mInMenu || mNavigator->ButtonCount() > 0;
}

void DvdEngine::OnKeyUp(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        mNavigator->ActivateButton();
        break;
    case Qt::Key_Escape:
        LeaveFullScreen();
        break;
    case Qt::Key_Left:
        mNavigator->SelectRelativeButton(3);
        break;
    case Qt::Key_Up:
        mNavigator->SelectRelativeButton(1);
        break;
    case Qt::Key_Right:
        mNavigator->SelectRelativeButton(4);
        break;
    case Qt::Key_Down:
        mNavigator->SelectRelativeButton(2);
        break;
    default:
        break;
    }
}

void DvdEngine::RequestClose()
{
    mOwner.PostCommand(ID_FILE_CLOSE);
}

// ---------------------------------------------------------------- video window

bool DvdEngine::CreateVideoWindow()
{
    if (!mVideo.Window())
        return false;
    mVideo.PlaceAbove(mOwner.PlayerWindowRect().top());
    return true;
}

void DvdEngine::DestroyVideoWindow()
{
    if (VideoWindow* window = mVideo.Window())
        window->hide();
    // The graph holds the window's sink; the window goes after the graph is released.
    mGraph.Release();
    mVideo.Destroy();
}

void DvdEngine::ToggleFullScreen()
{
    if (mVideo.FullScreen())
        LeaveFullScreen();
    else
        EnterFullScreen();
}

bool DvdEngine::EnterFullScreen()
{
    // Before the first picture its size is unknown: the output then fits whatever comes.
    VideoWindow* window = mVideo.Window();
    return window && mVideo.EnterFullScreen(window->Output()->NativeSize(), false);
}

bool DvdEngine::LeaveFullScreen()
{
    return mVideo.LeaveFullScreen(true);
}

int DvdEngine::InitVideoWindow(int multiplier, int divider)
{
    VideoWindow* window = mVideo.Window();
    if (!window || divider == 0)
        return 0;
    LeaveFullScreen();
    return mVideo.Resize(window->Output()->NativeSize(), multiplier, divider) ? 1 : 0;
}
