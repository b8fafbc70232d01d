#include "media/VideoOutput.h"

#include "media/FrameConverter.h"

#include <QGuiApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>
#include <gst/video/videooverlay.h>

namespace {
// Wraps a BGRx sample's buffer as a QImage that owns a mapped copy of the data.
QImage ImageFromSample(GstSample* sample, QSize* display)
{
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps))
        return {};
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return {};
    const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
    QImage image(map.data, info.width, info.height, stride, QImage::Format_RGB32);
    QImage copy = image.copy();
    gst_buffer_unmap(buffer, &map);
    if (display) {
        int width = info.width;
        if (info.par_n > 0 && info.par_d > 0 && info.par_n != info.par_d)
            width = static_cast<int>(static_cast<long long>(info.width) * info.par_n / info.par_d);
        *display = QSize(width, info.height);
    }
    return copy;
}

// The window's own pixels under `painter` at `rect` (widget coordinates), when the painter
// draws straight into an image at 1:1 and all of `rect` is to be painted (nothing over it);
// null otherwise (a grab into a pixmap, a scaled screen, a part exposed, another format).
uchar* WindowPixels(QPainter& painter, const QRect& rect, int* stride)
{
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || engine->type() != QPaintEngine::Raster || device->devType() != QInternal::Image)
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    const QTransform& transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxTranslate || image->devicePixelRatio() != 1.0)
        return nullptr;
    const QRect at = transform.mapRect(rect);
    // What the painter may paint now, in the image's coordinates: the part of the window to
    // repaint, less what covers this widget.
    const QRegion clip = engine->systemClip();
    if (clip.isEmpty() || !QRegion(at).subtracted(clip).isEmpty() || !image->rect().contains(at))
        return nullptr;
    *stride = static_cast<int>(image->bytesPerLine());
    return image->bits() + qsizetype(at.y()) * image->bytesPerLine() + qsizetype(at.x()) * 4;
}
} // namespace

VideoOutput::Backend VideoOutput::Choose(const QString& setting)
{
    if (setting == QLatin1String("painting"))
        return Backend::Painting;
    if (setting == QLatin1String("overlay"))
        return Backend::Overlay;
    // Automatic: the XVideo sink only when the display really offers XVideo. (GL sinks are not
    // taken: on software GL they cost several times the CPU of painting.)
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return Backend::Painting;
    GstElementPtr probe = MakeElement("xvimagesink", nullptr);
    if (!probe)
        return Backend::Painting;
    const bool works =
        gst_element_set_state(probe.get(), GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS;
    gst_element_set_state(probe.get(), GST_STATE_NULL);
    return works ? Backend::Overlay : Backend::Painting;
}

VideoOutput::VideoOutput(QWidget* parent, Backend backend) : QWidget(parent), mBackend(backend)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (mBackend == Backend::Overlay && !BuildOverlay()) {
        mBackend = Backend::Painting;
        mSink.reset();
    }
    if (mBackend == Backend::Painting) {
        mSink = MakeElement("appsink", "Video Renderer");
        mTap = mSink.get();
    }
    if (!mTap)
        return;
    // The painting output takes 4:2:0 frames as decoded (converted at paint, see paintEvent)
    // and BGRx (drawn as they are): stills, and whatever the converter before it makes of other
    // formats. The overlay's tap keeps frames as decoded (no conversion per frame).
    const QByteArray painted =
        QByteArray("video/x-raw,format=(string){") + FrameConverter::Formats() + ", BGRx}";
    GstCapsPtr caps(
        gst_caps_from_string(mBackend == Backend::Painting ? painted.constData() : "video/x-raw"));
    // In time with the clock either way: the overlay's tap then holds the frame on the screen,
    // not one the decoder has made ahead of it.
    g_object_set(mTap, "caps", caps.get(), "max-buffers", 1, "drop", TRUE, "sync", TRUE, "qos",
                 TRUE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink* sink, gpointer self) {
        return OnSample(GST_ELEMENT(sink), self, false);
    };
    callbacks.new_preroll = [](GstAppSink* sink, gpointer self) {
        return OnSample(GST_ELEMENT(sink), self, true);
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(mTap), &callbacks, this, nullptr);
}

// The overlay bin: a tee, one branch converted to the screen sink, one to the frame tap.
bool VideoOutput::BuildOverlay()
{
    // Owned here until the bin takes them; the bin then keeps them for mScreen and mTap.
    GstElementPtr screen = MakeElement("xvimagesink", "Video Output");
    if (screen &&
        gst_element_set_state(screen.get(), GST_STATE_READY) != GST_STATE_CHANGE_SUCCESS) {
        gst_element_set_state(screen.get(), GST_STATE_NULL);
        screen.reset();
    }
    if (!screen)
        screen = MakeElement("ximagesink", "Video Output");
    GstElementPtr tee = MakeElement("tee", "Frame Tap");
    GstElementPtr toScreen = MakeElement("queue", "Screen Queue");
    GstElementPtr screenConvert = MakeElement("videoconvert", "Screen Converter");
    GstElementPtr toTap = MakeElement("queue", "Capture Queue");
    GstElementPtr tap = MakeElement("appsink", "Frame Capture");
    mSink = AdoptElement(gst_bin_new("Video Renderer"));
    if (!screen || !tee || !toScreen || !screenConvert || !toTap || !tap)
        return false;
    gst_bin_add_many(GST_BIN(mSink.get()), tee.get(), toScreen.get(), screenConvert.get(),
                     screen.get(), toTap.get(), tap.get(), nullptr);
    if (!gst_element_link_many(tee.get(), toScreen.get(), screenConvert.get(), screen.get(),
                               nullptr) ||
        !gst_element_link_many(tee.get(), toTap.get(), tap.get(), nullptr))
        return false;
    // Decoded frames are large and both sinks keep time: a few frames in each queue keep the
    // branches apart; more (a queue's default holds up to 10 MB) would only be memory.
    g_object_set(toScreen.get(), "max-size-buffers", 3u, "max-size-bytes", 0u, "max-size-time",
                 guint64(0), nullptr);
    g_object_set(toTap.get(), "max-size-buffers", 1u, "max-size-bytes", 0u, "max-size-time",
                 guint64(0), nullptr);
    GstPadPtr target(gst_element_get_static_pad(tee.get(), "sink"));
    gst_element_add_pad(mSink.get(), gst_ghost_pad_new("sink", target.get()));
    // The sink draws, we keep the events and the picture's place.
    g_object_set(screen.get(), "handle-events", FALSE, "force-aspect-ratio", FALSE, nullptr);
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(screen.get()),
                                        static_cast<guintptr>(winId()));
    mScreen = screen.get();
    mTap = tap.get();
    return true;
}

QPaintEngine* VideoOutput::paintEngine() const
{
    // The overlay sink owns the window's pixels.
    return mBackend == Backend::Overlay ? nullptr : QWidget::paintEngine();
}

void VideoOutput::PlaceOverlay()
{
    if (!mScreen)
        return;
    const QRect picture = PictureRect();
    gst_video_overlay_set_render_rectangle(GST_VIDEO_OVERLAY(mScreen), picture.x(), picture.y(),
                                           picture.width(), picture.height());
    gst_video_overlay_expose(GST_VIDEO_OVERLAY(mScreen));
}

void VideoOutput::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceOverlay();
}

VideoOutput::~VideoOutput()
{
    // The pipeline is stopped before its video window goes; drop the callbacks all the same.
    if (mTap) {
        GstAppSinkCallbacks none{};
        gst_app_sink_set_callbacks(GST_APP_SINK(mTap), &none, nullptr, nullptr);
    }
}

GstFlowReturn VideoOutput::OnSample(GstElement* sink, gpointer self, bool preroll)
{
    GstSample* sample = preroll ? gst_app_sink_pull_preroll(GST_APP_SINK(sink))
                                : gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (!sample)
        return GST_FLOW_EOS;
    static_cast<VideoOutput*>(self)->Store(sample);
    return GST_FLOW_OK;
}

void VideoOutput::Store(GstSample* sample)
{
    {
        QMutexLocker locker(&mLock);
        mSample.reset(sample);
        mSampleConverted = false;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (mBackend == Backend::Painting)
                update();
            Q_EMIT FrameArrived();
        },
        Qt::QueuedConnection);
}

bool VideoOutput::HasFrame() const
{
    QMutexLocker locker(&mLock);
    return mSample != nullptr;
}

QSize VideoOutput::CodedSize() const
{
    QMutexLocker locker(&mLock);
    GstVideoInfo info;
    GstCaps* caps = mSample ? gst_sample_get_caps(mSample.get()) : nullptr;
    if (!caps || !gst_video_info_from_caps(&info, caps))
        return {};
    return QSize(info.width, info.height);
}

QSize VideoOutput::NativeSize() const
{
    QMutexLocker locker(&mLock);
    if (!mSample)
        return {};
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(mSample.get());
    if (!caps || !gst_video_info_from_caps(&info, caps))
        return {};
    int width = info.width;
    if (info.par_n > 0 && info.par_d > 0 && info.par_n != info.par_d)
        width = static_cast<int>(static_cast<long long>(info.width) * info.par_n / info.par_d);
    return QSize(width, info.height);
}

QImage VideoOutput::CurrentFrame() const
{
    GstSamplePtr sample;
    // The overlay: the frame the screen sink drew last. The tap's newest frame can be one off
    // (the two sinks pause each at its own next frame).
    if (mScreen) {
        GstSample* shown = nullptr;
        g_object_get(mScreen, "last-sample", &shown, nullptr);
        sample.reset(shown);
    }
    if (!sample) {
        QMutexLocker locker(&mLock);
        if (!mSample)
            return {};
        sample.reset(gst_sample_ref(mSample.get()));
    }
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample.get());
    if (!caps || !gst_video_info_from_caps(&info, caps))
        return {};
    if (GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGRx) {
        // A frame of the overlay as its sink took it (or as decoded, from the tap): converted
        // now, for this capture.
        GstCapsPtr bgrx(gst_caps_from_string("video/x-raw,format=BGRx"));
        GError* raw = nullptr;
        sample.reset(gst_video_convert_sample(sample.get(), bgrx.get(), 5 * GST_SECOND, &raw));
        const GErrorPtr error(raw);
        if (!sample)
            return {};
    }
    QSize display;
    QImage image = ImageFromSample(sample.get(), &display);
    if (!image.isNull() && display != image.size())
        image = image.scaled(display, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

void VideoOutput::SetPictureRect(const QRect& rect)
{
    mPicture = rect;
    PlaceOverlay();
    update();
}

QRect VideoOutput::PictureRect() const
{
    return mPicture.isEmpty() ? rect() : mPicture;
}

void VideoOutput::Clear()
{
    {
        QMutexLocker locker(&mLock);
        mSample.reset();
    }
    mConverted = nullptr;
    if (mConverter)
        mConverter->Release();
    update();
}

void VideoOutput::paintEvent(QPaintEvent*)
{
    if (mBackend == Backend::Overlay) {
        PlaceOverlay();
        return;
    }
    QPainter painter(this);
    QMutexLocker locker(&mLock);
    GstCaps* caps = mSample ? gst_sample_get_caps(mSample.get()) : nullptr;
    GstBuffer* buffer = mSample ? gst_sample_get_buffer(mSample.get()) : nullptr;
    GstVideoInfo info;
    GstMapInfo map;
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    QRect target = mPicture;
    if (target.isEmpty()) {
        // The whole window: the picture keeps its display shape, with black bars beside or
        // above it, as in full screen.
        int width = info.width;
        if (info.par_n > 0 && info.par_d > 0)
            width = static_cast<int>(static_cast<long long>(info.width) * info.par_n / info.par_d);
        const QSize shown = QSize(width, info.height).scaled(size(), Qt::KeepAspectRatio);
        target = QRect(QPoint((this->width() - shown.width()) / 2, (height() - shown.height()) / 2),
                       shown);
    }
    // Black only beside the picture: the picture covers the rest, once per frame.
    for (const QRect& bar : QRegion(rect()).subtracted(QRegion(target)))
        painter.fillRect(bar, Qt::black);
    if (FrameConverter::Takes(GST_VIDEO_INFO_FORMAT(&info))) {
        // A decoded frame, converted at its own size: straight into the window's pixels where
        // the whole picture is painted at 1:1 (no picture of its own, no copy); else into a
        // picture kept for repaints, which the painter scales as it does RGB frames (on a DVD's
        // pictures that costs less than the converter's own scaling).
        const bool oneToOne =
            target.size() == QSize(info.width, info.height) && devicePixelRatioF() == 1.0;
        if (!mConverter)
            mConverter = std::make_unique<FrameConverter>();
        int stride = 0;
        uchar* pixels = oneToOne ? WindowPixels(painter, target, &stride) : nullptr;
        GstVideoFrame frame;
        if (pixels && gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
            const bool drawnThere = mConverter->ConvertInto(frame, pixels, stride);
            gst_video_frame_unmap(&frame);
            if (drawnThere) {
                mConverted = nullptr;
                mSampleConverted = false;
                mConverter->Release();
                return;
            }
        }
        if (!mSampleConverted) {
            mConverted = nullptr;
            if (gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
                const QImage& image = mConverter->Convert(frame);
                mConverted = image.isNull() ? nullptr : &image;
                gst_video_frame_unmap(&frame);
            }
            mSampleConverted = true;
        }
        if (!mConverted) {
            painter.fillRect(target, Qt::black);
        } else if (oneToOne) {
            painter.drawImage(target.topLeft(), *mConverted);
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, *mConverted);
        }
        return;
    }
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        painter.fillRect(target, Qt::black);
        return;
    }
    // Painted straight from the mapped buffer: no copy per frame.
    const QImage frame(map.data, info.width, info.height, GST_VIDEO_INFO_PLANE_STRIDE(&info, 0),
                       QImage::Format_RGB32);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, frame);
    gst_buffer_unmap(buffer, &map);
}
