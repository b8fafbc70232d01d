// Turns decoded 4:2:0 frames into RGB pictures for the painting output with libswscale, which
// can scale in the same pass (the painting output asks for the frame's own size and lets the
// painter scale). It keeps its conversion context
// and its picture from one frame to the next: frames of the same shape allocate nothing.
// Not thread-safe; the painting output uses it on the UI thread.
#pragma once

#include <QImage>
#include <QSize>

#include <gst/video/video.h>

#include <memory>

struct SwsContext;

class FrameScaler {
public:
    // The decoded formats it draws itself, for an appsink's caps; others are converted first.
    static const char* Formats() { return "I420, YV12"; }
    static bool Takes(GstVideoFormat format);

    FrameScaler();
    ~FrameScaler();
    FrameScaler(const FrameScaler&) = delete;
    FrameScaler& operator=(const FrameScaler&) = delete;

    // `frame` (mapped for reading) drawn at `size`, square pixels; a null image when the frame
    // is not one it takes or the size is empty. The image stays valid until the next call.
    const QImage& Scale(const GstVideoFrame& frame, const QSize& size);
    // The same, drawn into pixels of the caller's (QImage's RGB32 layout, `stride` bytes a
    // row); false when it cannot.
    bool ScaleInto(const GstVideoFrame& frame, const QSize& size, uchar* pixels, int stride);
    // Gives back the picture's memory (the next frame makes it again).
    void Release();

private:
    bool Prepare(const GstVideoFrame& frame, const QSize& size);

    struct FreeContext {
        void operator()(SwsContext* context) const;
    };
    // What the context was made for; another shape or colour space makes a new one.
    struct Shape {
        GstVideoFormat format = GST_VIDEO_FORMAT_UNKNOWN;
        int width = 0;
        int height = 0;
        QSize size;
        GstVideoColorMatrix matrix = GST_VIDEO_COLOR_MATRIX_UNKNOWN;
        GstVideoColorRange range = GST_VIDEO_COLOR_RANGE_UNKNOWN;
        bool operator==(const Shape& o) const
        {
            return format == o.format && width == o.width && height == o.height && size == o.size &&
                   matrix == o.matrix && range == o.range;
        }
    };

    std::unique_ptr<SwsContext, FreeContext> mContext;
    Shape mShape;
    QImage mImage;
    const QImage mNone;
};
