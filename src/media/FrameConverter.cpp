/*
 * Converts planar 4:2:0 frames to 32-bit RGB at their own size. Both Convert and ConvertInto go
 * through Prepare, which turns away other formats and builds a new libswscale context only when
 * the frame's size, format or colour description has changed. Convert keeps one QImage between
 * calls and has ConvertInto write into it, so its reference shows the newest picture.
 */
#include "media/FrameConverter.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {
int SwsColourSpace(GstVideoColorMatrix matrix, int height)
{
    switch (matrix) {
    case GST_VIDEO_COLOR_MATRIX_BT709:
        return SWS_CS_ITU709;
    case GST_VIDEO_COLOR_MATRIX_BT601:
        return SWS_CS_ITU601;
    case GST_VIDEO_COLOR_MATRIX_SMPTE240M:
        return SWS_CS_SMPTE240M;
    case GST_VIDEO_COLOR_MATRIX_FCC:
        return SWS_CS_FCC;
    case GST_VIDEO_COLOR_MATRIX_BT2020:
        return SWS_CS_BT2020;
    default:
        // Unsaid: what GStreamer assumes too, HD pictures in BT.709, smaller ones in BT.601.
        return height > 576 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}
} // namespace

void FrameConverter::FreeContext::operator()(SwsContext* context) const
{
    sws_freeContext(context);
}

FrameConverter::FrameConverter() = default;
FrameConverter::~FrameConverter() = default;

bool FrameConverter::Takes(GstVideoFormat format)
{
    return format == GST_VIDEO_FORMAT_I420 || format == GST_VIDEO_FORMAT_YV12;
}

// Convert calls this before it allocates, and ConvertInto calls it again; the second call finds
// the same shape and returns at once.
bool FrameConverter::Prepare(const GstVideoFrame& frame)
{
    const GstVideoInfo& info = frame.info;
    if (!Takes(GST_VIDEO_INFO_FORMAT(&info)) || info.width <= 0 || info.height <= 0)
        return false;
    const Shape shape{GST_VIDEO_INFO_FORMAT(&info), info.width, info.height,
                      info.colorimetry.matrix, info.colorimetry.range};
    // The context is tested too: a failed build leaves mShape at the older shape, which could
    // match again with no context behind it.
    if (mContext && shape == mShape)
        return true;
    mContext.reset();
    // Same size in and out: the library's direct conversion (the flag only names a scaler).
    // AV_PIX_FMT_RGB32 is 0xAARRGGBB in native order, as QImage's RGB32; the library fills
    // the alpha byte with 0xff for pictures without alpha.
    mContext.reset(sws_getContext(info.width, info.height, AV_PIX_FMT_YUV420P, info.width,
                                  info.height, AV_PIX_FMT_RGB32, SWS_POINT, nullptr, nullptr,
                                  nullptr));
    if (!mContext)
        return false;
    // Only a range stated as 0-255 counts as full; an unknown one is read as limited.
    const int full = shape.range == GST_VIDEO_COLOR_RANGE_0_255 ? 1 : 0;
    // The output is full range. 0 leaves brightness alone, and 1 << 16 is 1.0 in 16.16 fixed point
    // for contrast and saturation.
    sws_setColorspaceDetails(mContext.get(),
                             sws_getCoefficients(SwsColourSpace(shape.matrix, info.height)), full,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    mShape = shape;
    return true;
}

bool FrameConverter::ConvertInto(const GstVideoFrame& frame, uchar* pixels, int stride)
{
    if (!pixels || !Prepare(frame))
        return false;
    // The component accessors hide the planes' order (YV12 keeps V before U).
    const uint8_t* const planes[3] = {
        static_cast<const uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(&frame, GST_VIDEO_COMP_Y)),
        static_cast<const uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(&frame, GST_VIDEO_COMP_U)),
        static_cast<const uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(&frame, GST_VIDEO_COMP_V))};
    const int strides[3] = {GST_VIDEO_FRAME_COMP_STRIDE(&frame, GST_VIDEO_COMP_Y),
                            GST_VIDEO_FRAME_COMP_STRIDE(&frame, GST_VIDEO_COMP_U),
                            GST_VIDEO_FRAME_COMP_STRIDE(&frame, GST_VIDEO_COMP_V)};
    uint8_t* const target[1] = {pixels};
    const int targetStride[1] = {stride};
    return sws_scale(mContext.get(), planes, strides, 0, frame.info.height, target, targetStride) >
           0;
}

const QImage& FrameConverter::Convert(const GstVideoFrame& frame)
{
    if (!Prepare(frame))
        return mNone;
    const QSize size(frame.info.width, frame.info.height);
    if (mImage.size() != size)
        mImage = QImage(size, QImage::Format_RGB32);
    // bits() detaches the image if a caller still holds a copy, so that copy keeps its old pixels.
    if (mImage.isNull() ||
        !ConvertInto(frame, mImage.bits(), static_cast<int>(mImage.bytesPerLine())))
        return mNone;
    return mImage;
}

void FrameConverter::Release()
{
    // The context stays, so the next frame of the same shape only allocates the picture.
    mImage = QImage();
}
