#include "media/VideoOutput.h"

#include <QPainter>

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

namespace {
// Wraps a sample's buffer as a QImage that owns a mapped copy of the data.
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
} // namespace

VideoOutput::VideoOutput(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    mSink = MakeElement("appsink", "Video Renderer");
    if (!mSink)
        return;
    GstCapsPtr caps(gst_caps_from_string("video/x-raw,format=BGRx"));
    g_object_set(mSink.get(), "caps", caps.get(), "max-buffers", 1, "drop", TRUE, "sync", TRUE,
                 "qos", TRUE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink* sink, gpointer self) {
        return OnSample(GST_ELEMENT(sink), self, false);
    };
    callbacks.new_preroll = [](GstAppSink* sink, gpointer self) {
        return OnSample(GST_ELEMENT(sink), self, true);
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(mSink.get()), &callbacks, this, nullptr);
}

VideoOutput::~VideoOutput()
{
    // The pipeline is stopped before its video window goes; drop the callbacks all the same.
    if (mSink) {
        GstAppSinkCallbacks none{};
        gst_app_sink_set_callbacks(GST_APP_SINK(mSink.get()), &none, nullptr, nullptr);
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
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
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
    QMutexLocker locker(&mLock);
    if (!mSample)
        return {};
    QSize display;
    QImage image = ImageFromSample(mSample.get(), &display);
    if (!image.isNull() && display != image.size())
        image = image.scaled(display, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

void VideoOutput::SetPictureRect(const QRect& rect)
{
    mPicture = rect;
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
    update();
}

void VideoOutput::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    QMutexLocker locker(&mLock);
    if (!mSample)
        return;
    GstCaps* caps = gst_sample_get_caps(mSample.get());
    GstBuffer* buffer = gst_sample_get_buffer(mSample.get());
    GstVideoInfo info;
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps))
        return;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return;
    // Painted straight from the mapped buffer: no copy per frame.
    const QImage frame(map.data, info.width, info.height, GST_VIDEO_INFO_PLANE_STRIDE(&info, 0),
                       QImage::Format_RGB32);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(PictureRect(), frame);
    gst_buffer_unmap(buffer, &map);
}
