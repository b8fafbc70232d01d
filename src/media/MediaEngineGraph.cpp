// The media engine's graphs: a clip's pipeline built, its decoded streams linked to the sound
// and picture ends, and the preroll that opens it. Runs on the UI thread, except where a
// function says it is called from a streaming thread.
#include "media/MediaEngine.h"

#include "media/MediaKinds.h"
#include "media/MediaMath.h"
#include "media/StillImage.h"
#include "media/VideoOutput.h"
#include "media/VideoWindow.h"
#include "platform/Clock.h"
#include "platform/EngineOwner.h"
#include "platform/FileRead.h"
#include "platform/ModalLoops.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QUrl>

#include <gio/gio.h>
#include <gst/app/gstappsrc.h>
#include <gst/audio/audio.h>
#include <gst/pbutils/pbutils.h>
#include <gst/video/gstvideodecoder.h>

#include <thread>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcMedia)

namespace {

// A decoder that names no positions for more than two channels (libsndfile's NIST files, for
// one) leaves audioconvert unable to mix them down to what the sound branch takes: the stream
// stalls before its first sound and the open times out. The usual positions for that many
// channels are put into the stream's caps on their way into the sound branch.
GstPadProbeReturn GiveChannelPositions(GstPad* /*pad*/, GstPadProbeInfo* info, gpointer)
{
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
        return GST_PAD_PROBE_OK;
    GstCaps* caps = nullptr;
    gst_event_parse_caps(event, &caps);
    const GstStructure* s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
    int channels = 0;
    if (!s || !gst_structure_has_name(s, "audio/x-raw") ||
        !gst_structure_get_int(s, "channels", &channels) || channels <= 2 ||
        gst_structure_has_field(s, "channel-mask"))
        return GST_PAD_PROBE_OK;
    const guint64 mask = gst_audio_channel_get_fallback_mask(channels);
    if (mask == 0)
        return GST_PAD_PROBE_OK;
    GstCaps* positioned = gst_caps_copy(caps);
    gst_caps_set_simple(positioned, "channel-mask", GST_TYPE_BITMASK, mask, nullptr);
    GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_caps(positioned);
    gst_caps_unref(positioned);
    gst_event_unref(event);
    return GST_PAD_PROBE_OK;
}
// While it lives, the element factory named is preferred to every other of its kind.
class RankRaised {
public:
    explicit RankRaised(const char* factory)
        : mFeature(gst_registry_lookup_feature(gst_registry_get(), factory))
    {
        if (!mFeature)
            return;
        mRank = gst_plugin_feature_get_rank(mFeature);
        gst_plugin_feature_set_rank(mFeature, GST_RANK_PRIMARY + 1);
    }
    ~RankRaised()
    {
        if (!mFeature)
            return;
        gst_plugin_feature_set_rank(mFeature, mRank);
        gst_object_unref(mFeature);
    }
    RankRaised(const RankRaised&) = delete;
    RankRaised& operator=(const RankRaised&) = delete;

private:
    GstPluginFeature* mFeature;
    guint mRank = 0;
};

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

// Why the server of `address` cannot be reached (refused, unknown name, no answer); empty when
// it answers, or the address is not a network one. The HTTP source reports such failures only
// as a stream error, so the server is asked once more here: up to 2 s, after a failed open.
QString WhyUnreachable(const QString& address)
{
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    const int port = scheme == QLatin1String("https")  ? 443
                     : scheme == QLatin1String("rtsp") ? 554
                     : scheme == QLatin1String("mms")  ? 1755
                                                       : 80;
    if (url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
         scheme != QLatin1String("rtsp") && scheme != QLatin1String("mms")))
        return {};
    using SocketClientPtr = std::unique_ptr<GSocketClient, decltype(&g_object_unref)>;
    using ConnectionPtr = std::unique_ptr<GSocketConnection, decltype(&g_object_unref)>;
    SocketClientPtr client(g_socket_client_new(), &g_object_unref);
    g_socket_client_set_timeout(client.get(), 2);
    GError* raw = nullptr;
    ConnectionPtr connection(
        g_socket_client_connect_to_host(client.get(), url.host().toUtf8().constData(),
                                        static_cast<guint16>(url.port(port)), nullptr, &raw),
        &g_object_unref);
    GErrorPtr error(raw);
    if (connection || !error)
        return {};
    qCWarning(lcMedia) << "the server of" << address << "cannot be reached:" << error->message;
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED))
        return QStringLiteral("the server refused the connection");
    if (error->domain == G_RESOLVER_ERROR)
        return QStringLiteral("the server's name \"%1\" is not known").arg(url.host());
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
        return QStringLiteral("the server does not answer");
    return QString::fromUtf8(error->message);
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
// room to spare, and uses a little less CPU; larger or faster pictures get a thread for each
// such share, as the cores allow (DecoderThreads). Read by the decoder when it opens for these
// caps.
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
    GstElementPtr decoder(gst_pad_get_parent_element(pad));
    if (decoder)
        g_object_set(decoder.get(), "max-threads",
                     DecoderThreads(width, height, double(rateN) / rateD,
                                    int(std::thread::hardware_concurrency())),
                     nullptr);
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
    // A local file that is not there, or not ours to read: said so, with its name.
    if (!path.contains(QLatin1String("://"))) {
        const QFileInfo file(path);
        const char* problem = !file.exists()       ? "the file does not exist"
                              : !file.isReadable() ? "the file cannot be read (no permission)"
                              : file.size() == 0 && file.isFile() ? "the file is empty"
                                                                  : nullptr;
        if (problem) {
            qCWarning(lcMedia) << "cannot play" << path << problem;
            ReportFailure(QStringLiteral("Cannot play \"%1\": %2.")
                              .arg(QDir::toNativeSeparators(path), QLatin1String(problem)));
            return 0;
        }
    }
    mSoundless = false;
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
        // An AIFC in a coding the AIFF reader does not take (IMA ADPCM, mu-law) is read by
        // libav's instead, which takes those and not the others; a damaged header is told as it
        // is, at once.
        if (!built && !mCancelOpen && mProblem.domain == GST_STREAM_ERROR &&
            mProblem.code == GST_STREAM_ERROR_DEMUX && mPipeline &&
            HasElementOf(GST_BIN(mPipeline.get()), "aiffparse")) {
            qCInfo(lcMedia) << "the AIFF reader cannot read" << path << "- trying libav's";
            ReleaseInterfaces();
            const RankRaised libav("avdemux_aiff");
            built = BuildPlayGraph(path, false) && Preroll(&why);
        }
        // No sound output (the sound server down, the device taken): the picture plays
        // without its sound, and the user is told once.
        if (!built && !mCancelOpen && mProblem.soundOutput) {
            qCWarning(lcMedia) << "no sound output for" << path << why << "- trying without sound";
            const OpenProblem sound = mProblem;
            ReleaseInterfaces();
            mSoundless = true;
            built = BuildPlayGraph(path, false) && Preroll(&why) && mVideoBin;
            static bool told = false; // once a run: every clip would say the same
            // After the open: the picture starts while the box is up.
            if (built && !std::exchange(told, true))
                QMetaObject::invokeMethod(
                    this,
                    [this, text = sound.text] {
                        ReportFailure(
                            QStringLiteral("No sound output (%1): playing the picture only.")
                                .arg(text));
                    },
                    Qt::QueuedConnection);
            if (!built && !mCancelOpen && mProblem.domain == 0)
                mProblem = sound; // a clip of sound alone: its failure is the sound output's
        }
        if (!built && !mCancelOpen)
            ReportFailure(FailureText(path));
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

QString MediaEngine::FailureText(const QString& path) const
{
    const bool address = path.contains(QLatin1String("://"));
    const QString name = address ? path : QFileInfo(path).fileName();
    const OpenProblem& p = mProblem;
    if (p.soundOutput)
        return QStringLiteral("Cannot play \"%1\": there is no sound output (%2).")
            .arg(name, p.text);
    // A decoder missing: the box says so, and names it as GStreamer does.
    if (!p.missing.isEmpty() ||
        (p.domain == GST_CORE_ERROR && p.code == GST_CORE_ERROR_MISSING_PLUGIN) ||
        (p.domain == GST_STREAM_ERROR && p.code == GST_STREAM_ERROR_CODEC_NOT_FOUND)) {
        QString text = QString::fromLatin1(kCannotPlay);
        if (!p.missing.isEmpty())
            text += QStringLiteral("\n\nMissing: %1.").arg(p.missing.join(QLatin1String(", ")));
        return text;
    }
    // Of no media kind known: a file of another kind says what it holds; one of no kind at all
    // is a damaged file, for the classic words below.
    if (!address && p.domain == GST_STREAM_ERROR && p.code == GST_STREAM_ERROR_TYPE_NOT_FOUND) {
        const QMimeType kind = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent);
        if (!kind.isDefault())
            return QStringLiteral("Cannot play \"%1\": the file holds a %2, not sound, video or a "
                                  "picture.")
                .arg(name, kind.comment());
    }
    if (address) {
        if (p.timedOut)
            return QStringLiteral("Cannot open \"%1\": no answer within %2 s.")
                .arg(path)
                .arg(kPrerollTimeoutMs / 1000);
        const QString reached = WhyUnreachable(path);
        if (!reached.isEmpty())
            return QStringLiteral("Cannot open \"%1\": %2.").arg(path, reached);
        if (p.domain == GST_RESOURCE_ERROR && p.code == GST_RESOURCE_ERROR_NOT_FOUND)
            return QStringLiteral("Cannot open \"%1\": the server has no such file (%2).")
                .arg(path, p.text);
        if (p.domain == GST_RESOURCE_ERROR)
            return QStringLiteral("Cannot open \"%1\": %2.").arg(path, p.text);
    }
    // A damaged file, or one whose streams could not be read: the classic words are true.
    return QString::fromLatin1(kCannotPlay);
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
    mProblem = OpenProblem();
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
    if (g_str_has_prefix(kind, "text/")) {
        AttachEmbeddedSubtitle(pad);
    } else if (g_str_has_prefix(kind, "audio/") && mAudioSelector) {
        AttachAudioTrack(pad);
    } else if (g_str_has_prefix(kind, "audio/") && !mAudioBin) {
        // Owned here until the bins take them; whatever is missing, nothing is left behind.
        GstElementPtr bin = AdoptElement(gst_bin_new("Audio Renderer"));
        GstElementPtr convert = MakeElement("audioconvert", "Audio Converter");
        GstElementPtr resample = MakeElement("audioresample", "Audio Resampler");
        GstElementPtr volume = MakeElement("volume", "Volume");
        GstElementPtr panorama = MakeElement("audiopanorama", "Balance");
        GstElementPtr sink = mSoundless ? MakeElement("fakesink", "Audio Output") : MakeAudioSink();
        if (mSoundless && sink)
            g_object_set(sink.get(), "sync", TRUE, nullptr); // the picture keeps its pace
        if (!bin || !convert || !resample || !volume || !panorama || !sink)
            return;
        g_object_set(panorama.get(), "method", 1 /* simple */, nullptr);
        gst_bin_add_many(GST_BIN(bin.get()), convert.get(), resample.get(), volume.get(),
                         panorama.get(), sink.get(), nullptr);
        // Fast and slow play keep the voices' pitch (at the normal rate it passes through);
        // without it the sound plays faster and higher.
        GstElement* first = resample.get();
        if (GstElementPtr tempo = MakeElement("scaletempo", "Tempo")) {
            gst_bin_add(GST_BIN(bin.get()), tempo.get());
            gst_element_link(tempo.get(), resample.get());
            first = tempo.get();
        }
        gst_element_link_many(convert.get(), first, nullptr);
        gst_element_link_many(resample.get(), volume.get(), panorama.get(), sink.get(), nullptr);
        GstPadPtr target(gst_element_get_static_pad(convert.get(), "sink"));
        gst_pad_add_probe(target.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &GiveChannelPositions,
                          nullptr, nullptr);
        gst_element_add_pad(bin.get(), gst_ghost_pad_new("sink", target.get()));
        mVolume = volume.get();
        mPanorama = panorama.get();
        ApplyAudio(); // before the first buffer reaches the sink
        // Every sound track comes in through the selector; the one chosen is heard. The others
        // are kept in step with it, their latest sound cached, so that a switch goes on at the
        // place being played.
        GstElementPtr selector = MakeElement("input-selector", "Audio Tracks");
        if (!selector) {
            if (AttachDecodedBranch(pad, bin.get()))
                mAudioBin = bin.get();
            return;
        }
        g_object_set(selector.get(), "sync-streams", TRUE, "cache-buffers", TRUE, nullptr);
        gst_bin_add_many(GST_BIN(mPipeline.get()), bin.get(), selector.get(), nullptr);
        if (!gst_element_link(selector.get(), bin.get()))
            return;
        gst_element_sync_state_with_parent(bin.get());
        gst_element_sync_state_with_parent(selector.get());
        mAudioBin = bin.get(); // the pipeline's from here on
        mAudioSelector = selector.get();
        AttachAudioTrack(pad);
    } else if (g_str_has_prefix(kind, "video/") && !mVideoBin && mVideoSink) {
        GstElementPtr bin = AdoptElement(gst_bin_new("Video Renderer Bin"));
        GstElementPtr convert = MakeElement("videoconvert", "Color Space Converter");
        // Interlaced pictures are woven back into whole frames, and a picture is turned as its
        // orientation tag says (a phone's upright video); both pass other pictures unchanged.
        GstElementPtr deinterlace = MakeElement("deinterlace", "Deinterlacer");
        GstElementPtr flip = MakeElement("videoflip", "Orientation");
        // Subtitles are drawn on the upright picture, scaled with it.
        GstElementPtr subtitles = MakeElement("textoverlay", "Subtitles");
        if (subtitles)
            g_object_set(subtitles.get(), "silent", TRUE, "wait-text", FALSE, "valignment",
                         1 /* bottom */, "halignment", 1 /* center */, "font-desc", "Sans 20",
                         nullptr);
        if (!convert)
            return;
        // The bins take their own references; the sink stays its window's too.
        gst_bin_add_many(GST_BIN(bin.get()), convert.get(), mVideoSink, nullptr);
        GstElement* last = convert.get();
        for (GstElement* step : {deinterlace.get(), flip.get(), subtitles.get()}) {
            if (!step)
                continue; // without it the picture still plays
            if (step == flip.get())
                gst_util_set_object_arg(G_OBJECT(step), "video-direction", "auto");
            gst_bin_add(GST_BIN(bin.get()), step);
            gst_element_link(last, step);
            last = step;
        }
        gst_element_link(last, mVideoSink);
        GstPadPtr target(gst_element_get_static_pad(convert.get(), "sink"));
        gst_element_add_pad(bin.get(), gst_ghost_pad_new("sink", target.get()));
        if (subtitles) {
            GstPadPtr text(gst_element_get_static_pad(subtitles.get(), "text_sink"));
            gst_element_add_pad(bin.get(), gst_ghost_pad_new("subtitles", text.get()));
        }
        if (!AttachDecodedBranch(pad, bin.get()))
            return;
        mVideoBin = bin.get(); // the pipeline's from here on
        if (subtitles) {
            {
                std::lock_guard<std::mutex> lock(mTrackLock);
                mSubtitleOverlay = subtitles.get();
                if (mShownSubtitle >= 0)
                    g_object_set(mSubtitleOverlay, "silent", FALSE, nullptr);
            }
            AttachSubtitleFiles();
        }
    }
}

// Streaming thread: a decoded sound track joins the selector, and is the one heard when it is
// the track chosen for this file before.
void MediaEngine::AttachAudioTrack(GstPad* pad)
{
    GstPadPtr input(gst_element_request_pad_simple(mAudioSelector, "sink_%u"));
    if (!input || gst_pad_link(pad, input.get()) != GST_PAD_LINK_OK)
        return;
    gst_pad_add_probe(pad,
                      static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                                   GST_PAD_PROBE_TYPE_BUFFER),
                      &OnDecodedEvent, this, nullptr);
    std::lock_guard<std::mutex> lock(mTrackLock);
    if (static_cast<int>(mAudioTracks.size()) == mChosenTrack)
        g_object_set(mAudioSelector, "active-pad", input.get(), nullptr);
    mAudioTracks.push_back(std::move(input));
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
    // A filtered pop drops what it does not ask for: the tags, which come before the first
    // picture, are taken here too.
    const auto types =
        static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_EOS |
                                    GST_MESSAGE_ELEMENT | GST_MESSAGE_TAG);
    bool done = false;
    bool ok = false;
    auto handle = [&](GstMessage* message) {
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_TAG:
            OnTags(message);
            break;
        case GST_MESSAGE_ELEMENT:
            if (gst_is_missing_plugin_message(message)) {
                GCharPtr description(gst_missing_plugin_message_get_description(message));
                if (description)
                    mProblem.missing << QString::fromUtf8(description.get());
            }
            break;
        case GST_MESSAGE_ERROR: {
            const QString text = PipelineProblem(message, mPipeline.get(), lcMedia());
            if (why)
                *why = text;
            GError* raw = nullptr;
            gst_message_parse_error(message, &raw, nullptr);
            GErrorPtr error(raw);
            if (error && !mProblem.domain) {
                mProblem.domain = error->domain;
                mProblem.code = error->code;
                mProblem.text = text;
                // The sound output's own failure, not the clip's.
                for (GstObject* from = GST_MESSAGE_SRC(message); from;
                     from = GST_OBJECT_PARENT(from))
                    if (g_strcmp0(GST_OBJECT_NAME(from), "Audio Renderer") == 0)
                        mProblem.soundOutput = true;
            }
            done = true;
            break;
        }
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
            mProblem.timedOut = true;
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
