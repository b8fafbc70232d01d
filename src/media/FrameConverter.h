// Turns decoded 4:2:0 frames into RGB pictures of their own size for the painting output, with
// libswscale's direct conversion (the painter scales the result where it is shown at another
// size). It keeps its conversion context and its picture from one frame to the next: frames of
// the same shape allocate nothing. Not thread-safe; the painting output uses it on the UI thread.
#pragma once

#include <QImage>

#include <gst/video/video.h>

#include <memory>

struct SwsContext;

class FrameConverter {
public:
    // The decoded formats it draws itself, for an appsink's caps; others are converted first.
    static const char* Formats() { return "I420, YV12"; }
    static bool Takes(GstVideoFormat format);

    FrameConverter();
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // `frame` (mapped for reading) as an RGB32 picture of its size; a null image when the frame
    // is not one it takes. The image stays valid until the next call.
    const QImage& Convert(const GstVideoFrame& frame);
    // The same, drawn into pixels of the caller's (QImage's RGB32 layout, the frame's size,
    // `stride` bytes a row); false when it cannot.
    bool ConvertInto(const GstVideoFrame& frame, uchar* pixels, int stride);
    // Gives back the picture's memory (the next frame makes it again).
    void Release();

private:
    bool Prepare(const GstVideoFrame& frame);

    struct FreeContext {
        void operator()(SwsContext* context) const;
    };
    // What the context was made for; another shape or colour space makes a new one.
    struct Shape {
        GstVideoFormat format = GST_VIDEO_FORMAT_UNKNOWN;
        int width = 0;
        int height = 0;
        GstVideoColorMatrix matrix = GST_VIDEO_COLOR_MATRIX_UNKNOWN;
        GstVideoColorRange range = GST_VIDEO_COLOR_RANGE_UNKNOWN;
        bool operator==(const Shape& o) const
        {
            return format == o.format && width == o.width && height == o.height &&
                   matrix == o.matrix && range == o.range;
        }
    };

    std::unique_ptr<SwsContext, FreeContext> mContext;
    Shape mShape;
    QImage mImage;
    const QImage mNone;
};
