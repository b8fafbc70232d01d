// The media engine's graphs: a clip's pipeline built, its decoded streams linked to the sound
// and picture ends, and the preroll that opens it. Runs on the UI thread, except where a
// function says it is called from a streaming thread.
#include "media/MediaEngine.h"

#include "media/MediaKinds.h"
#include "media/StillImage.h"
#include "media/VideoOutput.h"
#include "media/VideoWindow.h"
#include "platform/Clock.h"
#include "platform/EngineOwner.h"
#include "platform/FileRead.h"
#include "platform/ModalLoops.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>

#include <gst/app/gstappsrc.h>
#include <gst/pbutils/pbutils.h>
#include <gst/video/gstvideodecoder.h>

#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcMedia)

namespace {
const char kCannotPlay[] = "Cannot play the file.  The file is either corrupt or\nthe appropriate "
                           "decoders need to be installed.\nFor more information, please visit "
                           "our website.";
const char kCannotPlayWindowsMedia[] =
    "The program can not play the file. The file is either corrupt or\nthe player does not "
    "support the format you are trying to play.\nIf you want more decoders, please visit our "
    "website.";

// Whether `bin` holds, at any depth, an element made by the factory `name`.
bool HasElementOf(GstBin* bin, const char* name)
{
    bool found = false;
    ForEachElement(bin, [&](GstElement* element) {
        GstElementFactory* factory = gst_element_get_factory(element);
        found = factory && g_str_equal(GST_OBJECT_NAME(factory), name);
        return !found;
    });
    return found;
}

QString UriOf(const QString& path)
{
    if (path.contains(QLatin1String("://")))
        return path;
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

// Streaming thread: the caps a libav video decoder is about to open with. Frame threads each
// keep pictures of their own in flight (10-20 MB more at 720p and 1080p) and only pay where one
// core cannot keep up: up to 1080p at 30 frames a second one thread decodes in real time with
// room to spare, and uses a little less CPU. Larger or faster pictures keep the decoder's
// automatic count. Read by the decoder when it opens for these caps.
GstPadProbeReturn OnVideoDecoderCaps(GstPad* pad, GstPadProbeInfo* info, gpointer)
{
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
        return GST_PAD_PROBE_OK;
    GstCaps* caps = nullptr;
    gst_event_parse_caps(event, &caps);
    const GstStructure* video = caps ? gst_caps_get_structure(caps, 0) : nullptr;
    int width = 0;
    int height = 0;
    int rateN = 0;
    int rateD = 1;
    if (!video || !gst_structure_get_int(video, "width", &width) ||
        !gst_structure_get_int(video, "height", &height))
        return GST_PAD_PROBE_OK;
    if (!gst_structure_get_fraction(video, "framerate", &rateN, &rateD) || rateN <= 0 ||
        rateD <= 0) {
        rateN = 30; // unsaid: as a film or TV clip
        rateD = 1;
    }
    const double pixelsPerSecond = double(width) * height * rateN / rateD;
    const bool oneCore = pixelsPerSecond <= 1920.0 * 1088.0 * 30.0 * 1.001;
    GstElementPtr decoder(gst_pad_get_parent_element(pad));
    if (decoder)
        g_object_set(decoder.get(), "max-threads", oneCore ? 1 : 0, nullptr);
    return GST_PAD_PROBE_OK;
}

// A decoder joins the graph (any thread): libav's video decoders get their thread count from
// the size of the pictures they are given.
void OnElementAdded(GstBin*, GstBin*, GstElement* element, gpointer)
{
    GstElementFactory* factory = gst_element_get_factory(element);
    if (!factory || !GST_IS_VIDEO_DECODER(element) ||
        !g_str_has_prefix(GST_OBJECT_NAME(factory), "avdec_") ||
        !g_object_class_find_property(G_OBJECT_GET_CLASS(element), "max-threads"))
        return;
    GstPadPtr input(gst_element_get_static_pad(element, "sink"));
    if (input)
        gst_pad_add_probe(input.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &OnVideoDecoderCaps,
                          nullptr, nullptr);
}
} // namespace

int MediaEngine::BuildGraph(const QString& path)
{
    QString why;
    if (!EnsureGstreamer(&why)) {
        ReportFailure(QString::fromLatin1(kCannotPlay));
        return 0;
    }
    // A named pipe, socket or device would hold this thread in the open for good.
    if (ThereButNotAFile(path, &why)) {
        qCWarning(lcMedia) << "cannot play" << path << why;
        ReportFailure(
            QStringLiteral("Cannot play \"%1\": %2.").arg(QFileInfo(path).fileName(), why));
        return 0;
    }
    mKind = KindOfClip(path);
    mStill = mKind.still;
    if (mKind.midi) {
        mSoundFont = mOwner.Transport().soundFont;
        if (mSoundFont.isEmpty())
            mSoundFont = FindSoundFont();
        if (mSoundFont.isEmpty() || !QFileInfo(mSoundFont).isFile()) {
            ReportFailure(
                QStringLiteral("Cannot play the MIDI file: no General MIDI sound font was "
                               "found.\nInstall one (for example the package "
                               "fluid-soundfont-gm) or name one in the settings."));
            return 0;
        }
    }
    bool built = false;
    mCancelOpen = false;
    if (mStill) {
        built = BuildStillGraph(path) && Preroll(&why);
        if (!built)
            ReportFailure(QString::fromLatin1(kCannotPlay));
    } else if (!mKind.windowsMedia) {
        // A prepared graph is already on its way to its first picture; the program has just
        // started, so the player window's first paint goes on while it prerolls.
        const bool prepared = std::exchange(mPrepared, false);
        built = (prepared || BuildPlayGraph(path, false)) && Preroll(&why, prepared ? 0 : 50);
        if (!built && !mCancelOpen)
            ReportFailure(QString::fromLatin1(kCannotPlay));
    } else {
        // Windows Media: our own ASF reader first, the generic way if that will not do.
        built = BuildPlayGraph(path, true) && Preroll(&why);
        if (!built && !mCancelOpen) {
            ReleaseInterfaces();
            built = BuildPlayGraph(path, false) && Preroll(&why);
        }
        if (!built && !mCancelOpen)
            ReportFailure(QString::fromLatin1(kCannotPlayWindowsMedia));
    }
    if (!built) {
        qCWarning(lcMedia) << "cannot play" << path << why;
        return 0;
    }

    mHasVideo = mVideoBin != nullptr;
    mHasAudio = mAudioBin != nullptr;
    mAudioOnly = !mHasVideo;
    GstBusPtr bus(gst_element_get_bus(mPipeline.get()));
    mBusWatch = std::make_unique<BusWatch>(bus.get(), [this](GstMessage* m) { OnBusMessage(m); });

    // Some formats (MPEG program streams) start counting well after 0: positions are shown
    // and sought relative to the first one. Their duration is the length itself.
    gint64 first = 0;
    if (!mStill && gst_element_query_position(mPipeline.get(), GST_FORMAT_TIME, &first) &&
        first > 0)
        mBase = first;
    mProgramStream = !mStill && HasElementOf(GST_BIN(mPipeline.get()), "mpegpsdemux");

    if (!mAudioOnly) {
        InitVideoWindow(1, 1);
    }
    ApplyAudio();
    if (mAudioOnly) {
        mVideo.Window()->hide();
    } else {
        if (!mKind.aviFamily && mFullScreen)
            EnterFullScreen();
        mVideoShown = true;
        if (!mVideo.Window()->isVisible())
            mVideo.Window()->showNormal();
    }
    mVideo.Window()->raise();
    mVideo.Window()->activateWindow();
    UpdateTitle();
    mPositionTimer.start();

    if (gst_element_set_state(mPipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        ReportFailure(QString::fromLatin1(kCannotPlay));
        return 0;
    }
    mState = Running;
    if (mKind.aviFamily && mFullScreen && !mAudioOnly)
        mDeferredFullScreen.start();
    OnPositionTimer();
    return 1;
}

bool MediaEngine::BuildStillGraph(const QString& path)
{
    QString error;
    mStillImage = LoadStillImage(path, &error).convertToFormat(QImage::Format_RGB32);
    if (mStillImage.isNull()) {
        qCWarning(lcMedia) << "cannot read picture" << path << error;
        return false;
    }
    mPipeline = AdoptElement(gst_pipeline_new("Still Image Graph"));
    GstElementPtr source = MakeElement("appsrc", "Still Image Source");
    GstElementPtr convert = MakeElement("videoconvert", "Color Space Converter");
    if (!mPipeline || !source || !convert || !mVideo.Window()->Output()->Sink())
        return false;
    mVideoBin = mVideo.Window()->Output()->Sink();
    const QImage& image = mStillImage;
    GstCapsPtr caps(gst_caps_new_simple(
        "video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT, image.width(),
        "height", G_TYPE_INT, image.height(), "framerate", GST_TYPE_FRACTION, 0, 1, nullptr));
    g_object_set(source.get(), "caps", caps.get(), "format", GST_FORMAT_TIME, nullptr);
    gst_bin_add_many(GST_BIN(mPipeline.get()), source.get(), convert.get(), mVideoBin, nullptr);
    if (!gst_element_link_many(source.get(), convert.get(), mVideoBin, nullptr))
        return false;
    // One frame, never an end: the picture stays until the user moves on.
    const gsize size = static_cast<gsize>(image.sizeInBytes());
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
    gst_buffer_fill(buffer, 0, image.constBits(), size);
    GST_BUFFER_PTS(buffer) = 0;
    GST_BUFFER_DURATION(buffer) = GST_CLOCK_TIME_NONE;
    gst_app_src_push_buffer(GST_APP_SRC(source.get()), buffer);
    return true;
}

bool MediaEngine::BuildPlayGraph(const QString& path, bool windowsMedia)
{
    mPipeline = AdoptElement(gst_pipeline_new("Marvolin Graph"));
    if (!mPipeline)
        return false;
    mSignals.Connect(mPipeline.get(), "deep-element-added", G_CALLBACK(&OnElementAdded), nullptr);
    // Read here, on the UI thread: the streaming threads only use the pointer.
    mVideoSink = mVideo.Window() ? mVideo.Window()->Output()->Sink() : nullptr;
    if (windowsMedia) {
        GstElementPtr file = MakeElement("filesrc", "File Source");
        GstElementPtr reader = MakeElement("asfdemux", "ASF Reader");
        if (!reader) {
            ReportFailure(QStringLiteral("CreateFilter: Failed to create filter!  hr=0x%1\n")
                              .arg(0x80040154, 0, 16));
            ReportFailure(QStringLiteral("Failed to create WMAsfWriter filter!  hr=0x%1\n")
                              .arg(0x80040154, 0, 16));
            return false;
        }
        if (!file)
            return false;
        g_object_set(file.get(), "location", QFile::encodeName(path).constData(), nullptr);
        gst_bin_add_many(GST_BIN(mPipeline.get()), file.get(), reader.get(), nullptr);
        if (!gst_element_link(file.get(), reader.get()))
            return false;
        // Each stream of the reader gets its own decoder, then goes the usual way.
        mSignals.Connect(
            reader.get(), "pad-added", G_CALLBACK(+[](GstElement*, GstPad* pad, gpointer self) {
                auto* engine = static_cast<MediaEngine*>(self);
                GstElementPtr decoder = MakeElement("decodebin", nullptr);
                if (!decoder)
                    return;
                engine->mSignals.Connect(decoder.get(), "pad-added",
                                         G_CALLBACK(+[](GstElement*, GstPad* out, gpointer s) {
                                             static_cast<MediaEngine*>(s)->LinkDecodedPad(out);
                                         }),
                                         engine);
                gst_bin_add(GST_BIN(engine->mPipeline.get()), decoder.get());
                gst_element_sync_state_with_parent(decoder.get());
                GstPadPtr sink(gst_element_get_static_pad(decoder.get(), "sink"));
                gst_pad_link(pad, sink.get());
            }),
            this);
        return true;
    }
    GstElementPtr source = MakeElement("uridecodebin", "Source");
    if (!source)
        return false;
    if (!mSoundFont.isEmpty()) {
        // The MIDI synthesiser plays with the sound font found or chosen for this clip.
        mSignals.Connect(
            mPipeline.get(), "deep-element-added",
            G_CALLBACK(+[](GstBin*, GstBin*, GstElement* element, gpointer self) {
                GstElementFactory* factory = gst_element_get_factory(element);
                if (factory && g_str_equal(GST_OBJECT_NAME(factory), "fluiddec"))
                    g_object_set(element, "soundfont",
                                 static_cast<MediaEngine*>(self)->mSoundFont.toUtf8().constData(),
                                 nullptr);
            }),
            this);
    }
    g_object_set(source.get(), "uri", UriOf(path).toUtf8().constData(), nullptr);
    mSignals.Connect(source.get(), "pad-added",
                     G_CALLBACK(+[](GstElement*, GstPad* pad, gpointer self) {
                         static_cast<MediaEngine*>(self)->LinkDecodedPad(pad);
                     }),
                     this);
    gst_bin_add(GST_BIN(mPipeline.get()), source.get());
    return true;
}

// Streaming thread: a decoded stream appeared. The first audio and the first video stream are
// played; others are left unlinked.
// Streaming thread: a segment of a seek that started early for a program stream begins at the
// place asked for instead, so time runs from there, and what ends before it is dropped.
GstPadProbeReturn MediaEngine::OnDecodedEvent(GstPad*, GstPadProbeInfo* info, gpointer self)
{
    auto* engine = static_cast<MediaEngine*>(self);
    const std::int64_t from = engine->mSeekFrom;
    const std::int64_t target = engine->mSeekTarget;
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
        // Not every video sink clips to the segment: what ends before the place goes here.
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        if (from < 0 || !GST_BUFFER_PTS_IS_VALID(buffer))
            return GST_PAD_PROBE_OK;
        const std::int64_t end =
            std::int64_t(GST_BUFFER_PTS(buffer)) +
            (GST_BUFFER_DURATION_IS_VALID(buffer) ? std::int64_t(GST_BUFFER_DURATION(buffer)) : 0);
        return end <= target ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
    }
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT)
        return GST_PAD_PROBE_OK;
    GstSegment segment;
    gst_event_copy_segment(event, &segment);
    if (from < 0 || segment.format != GST_FORMAT_TIME || segment.rate <= 0 ||
        std::int64_t(segment.start) != from || target <= from)
        return GST_PAD_PROBE_OK;
    const guint64 skip = guint64(target - from);
    segment.start += skip;
    segment.time += skip;
    segment.position = segment.start;
    GstEvent* moved = gst_event_new_segment(&segment);
    gst_event_set_seqnum(moved, gst_event_get_seqnum(event));
    gst_event_unref(event);
    GST_PAD_PROBE_INFO_DATA(info) = moved;
    return GST_PAD_PROBE_OK;
}

void MediaEngine::LinkDecodedPad(GstPad* pad)
{
    GstCapsPtr caps(gst_pad_get_current_caps(pad));
    if (!caps)
        caps.reset(gst_pad_query_caps(pad, nullptr));
    if (!caps || gst_caps_is_empty(caps.get()))
        return;
    const gchar* kind = gst_structure_get_name(gst_caps_get_structure(caps.get(), 0));
    if (g_str_has_prefix(kind, "audio/") && !mAudioBin) {
        // Owned here until the bins take them; whatever is missing, nothing is left behind.
        GstElementPtr bin = AdoptElement(gst_bin_new("Audio Renderer"));
        GstElementPtr convert = MakeElement("audioconvert", "Audio Converter");
        GstElementPtr resample = MakeElement("audioresample", "Audio Resampler");
        GstElementPtr volume = MakeElement("volume", "Volume");
        GstElementPtr panorama = MakeElement("audiopanorama", "Balance");
        GstElementPtr sink = MakeAudioSink();
        if (!bin || !convert || !resample || !volume || !panorama || !sink)
            return;
        g_object_set(panorama.get(), "method", 1 /* simple */, nullptr);
        gst_bin_add_many(GST_BIN(bin.get()), convert.get(), resample.get(), volume.get(),
                         panorama.get(), sink.get(), nullptr);
        gst_element_link_many(convert.get(), resample.get(), volume.get(), panorama.get(),
                              sink.get(), nullptr);
        GstPadPtr target(gst_element_get_static_pad(convert.get(), "sink"));
        gst_element_add_pad(bin.get(), gst_ghost_pad_new("sink", target.get()));
        mVolume = volume.get();
        mPanorama = panorama.get();
        ApplyAudio(); // before the first buffer reaches the sink
        if (AttachDecodedBranch(pad, bin.get()))
            mAudioBin = bin.get(); // the pipeline's from here on
    } else if (g_str_has_prefix(kind, "video/") && !mVideoBin && mVideoSink) {
        GstElementPtr bin = AdoptElement(gst_bin_new("Video Renderer Bin"));
        GstElementPtr convert = MakeElement("videoconvert", "Color Space Converter");
        if (!convert)
            return;
        // The bins take their own references; the sink stays its window's too.
        gst_bin_add_many(GST_BIN(bin.get()), convert.get(), mVideoSink, nullptr);
        gst_element_link(convert.get(), mVideoSink);
        GstPadPtr target(gst_element_get_static_pad(convert.get(), "sink"));
        gst_element_add_pad(bin.get(), gst_ghost_pad_new("sink", target.get()));
        if (AttachDecodedBranch(pad, bin.get()))
            mVideoBin = bin.get(); // the pipeline's from here on
    }
}

// Streaming thread: `bin` (a branch's end) joins the pipeline and takes the decoded `pad`, whose
// events and buffers are watched from then on; false when the link fails.
bool MediaEngine::AttachDecodedBranch(GstPad* pad, GstElement* bin)
{
    gst_bin_add(GST_BIN(mPipeline.get()), bin);
    gst_element_sync_state_with_parent(bin);
    GstPadPtr input(gst_element_get_static_pad(bin, "sink"));
    if (gst_pad_link(pad, input.get()) != GST_PAD_LINK_OK)
        return false;
    gst_pad_add_probe(pad,
                      static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                                   GST_PAD_PROBE_TYPE_BUFFER),
                      &OnDecodedEvent, this, nullptr);
    return true;
}

bool MediaEngine::Preroll(QString* why, int firstWaitMs)
{
    if (!mPipeline)
        return false;
    const GstStateChangeReturn change = gst_element_set_state(mPipeline.get(), GST_STATE_PAUSED);
    if (change == GST_STATE_CHANGE_FAILURE && why)
        *why = QStringLiteral("the pipeline refused to start");
    if (change == GST_STATE_CHANGE_NO_PREROLL)
        return true; // a live stream: nothing to wait for
    // The wait runs the event loop, so that the window answers while a slow address or disc
    // opens; inside the scope, commands, hand-overs and disc polls wait for it to end. Only
    // CancelOpening (the user's Close) or the program ending cut it short.
    GstBusPtr bus(gst_element_get_bus(mPipeline.get()));
    const std::int64_t deadline = mClock.Milliseconds() + kPrerollTimeoutMs;
    const auto types =
        static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_EOS);
    bool done = false;
    bool ok = false;
    auto handle = [&](GstMessage* message) {
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR:
            if (why)
                *why = PipelineProblem(message, mPipeline.get(), lcMedia());
            done = true;
            break;
        case GST_MESSAGE_ASYNC_DONE:
            ok = mAudioBin || mVideoBin;
            done = true;
            break;
        case GST_MESSAGE_EOS:
            // Ended before it began: an empty stream.
            if (why)
                *why = QStringLiteral("the file holds nothing to play");
            done = true;
            break;
        default:
            break;
        }
    };
    auto check = [&] {
        if (mCancelOpen || ModalLoops::Ending()) {
            mCancelOpen = true;
            if (why)
                *why = QStringLiteral("cancelled");
            done = true;
            return;
        }
        while (!done) {
            GstMessagePtr message(gst_bus_pop_filtered(bus.get(), types));
            if (!message)
                break;
            handle(message.get());
        }
        if (!done && mClock.Milliseconds() >= deadline) {
            // A hang without any error still is a failure to open.
            if (why)
                *why =
                    QStringLiteral("no picture or sound within %1 s").arg(kPrerollTimeoutMs / 1000);
            done = true;
        }
    };
    // Most files are ready at once: no event loop for them.
    if (GstMessagePtr first{
            gst_bus_timed_pop_filtered(bus.get(), firstWaitMs * GST_MSECOND, types)})
        handle(first.get());
    if (!done)
        check();
    if (done)
        return ok;
    mOpening = true;
    mOwner.PostRefresh();
    {
        const ModalLoops::Scope scope;
        QEventLoop loop;
        const auto wake = [&] {
            check();
            if (done)
                loop.quit();
        };
        // The bus's messages as they arrive; the timer checks the deadline and a cancel.
        const BusWatch posted(bus.get(), [&](GstMessage* message) {
            handle(message);
            if (done)
                loop.quit();
        });
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, &loop, wake);
        poll.start();
        loop.exec();
    }
    mOpening = false;
    return ok;
}
