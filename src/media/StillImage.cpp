/*
 * Turns picture files into QImages, with a decoder of its own for Targa. LoadStillImage picks the
 * route by file extension alone and hands the bytes of a .tga to DecodeTarga, which checks the
 * 18-byte header, then walks the pixel data with one read offset and one count of pixels placed.
 * Failures come back as a null image, with the decoder's reasons passed through Fail. No state is
 * kept between calls.
 */
#include "media/StillImage.h"
#include "platform/FileRead.h"

#include <QFile>
#include <QImageReader>

namespace {
// The result is false on every call; the decoder ignores it and returns a null image itself. A
// null `error` just drops the reason.
bool Fail(QString* error, const char* why)
{
    if (error)
        *error = QString::fromLatin1(why);
    return false;
}

// Reads one pixel of `depth` bits at `p` as an opaque or translucent colour; the fourth
// byte of a 32-bit pixel is alpha only when the descriptor says it has alpha bits.
QRgb Pixel(const uchar* p, int depth, bool grey, bool alpha)
{
    if (grey)
        return qRgb(p[0], p[0], p[0]);
    switch (depth) {
    case 15:
    case 16: {
        // Low byte first, five bits a channel, for 16 as for 15 bits: the top bit is ignored.
        // 0x7C00 gives r = 31, scaled to 255, with g and b 0.
        const unsigned v = p[0] | (p[1] << 8);
        const int r = (v >> 10) & 0x1F, g = (v >> 5) & 0x1F, b = v & 0x1F;
        return qRgb(r * 255 / 31, g * 255 / 31, b * 255 / 31);
    }
    case 24:
        return qRgb(p[2], p[1], p[0]);
    // Only 32 bits gets here, since DecodeTarga turns other depths away before reading a pixel.
    default:
        return qRgba(p[2], p[1], p[0], alpha ? p[3] : 0xFF);
    }
}
} // namespace

QImage DecodeTarga(const QByteArray& data, QString* error)
{
    if (data.size() < 18) {
        Fail(error, "The file is too short to be a Targa picture.");
        return {};
    }
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const int idLength = bytes[0];
    const int mapType = bytes[1];
    const int type = bytes[2];
    const int mapLength = bytes[5] | (bytes[6] << 8);
    const int mapDepth = bytes[7];
    const int width = bytes[12] | (bytes[13] << 8);
    const int height = bytes[14] | (bytes[15] << 8);
    const int depth = bytes[16];
    const int descriptor = bytes[17];
    const bool grey = type == 3 || type == 11;
    const bool rle = type == 10 || type == 11;
    if (type != 2 && type != 3 && type != 10 && type != 11) {
        Fail(error, "This kind of Targa picture is not supported.");
        return {};
    }
    if (width <= 0 || height <= 0 ||
        (grey ? depth != 8 : (depth != 15 && depth != 16 && depth != 24 && depth != 32))) {
        Fail(error, "The Targa header is damaged.");
        return {};
    }
    // Rounded up to whole bytes, so 15 bits takes 2.
    const int pixelBytes = (depth + 7) / 8;
    // The colour map is skipped, not used: 256 entries of 24 bits move the start of the pixels on
    // by 768 bytes.
    qsizetype at = 18 + idLength + (mapType ? mapLength * ((mapDepth + 7) / 8) : 0);
    const qsizetype end = data.size();
    const bool topDown = descriptor & 0x20;
    const bool rightToLeft = descriptor & 0x10;
    const bool alpha = depth == 32 && (descriptor & 0x0F) != 0;
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const qsizetype total = static_cast<qsizetype>(width) * height;
    qsizetype done = 0;
    // Places pixels in file order. In a 4 x 3 picture with neither corner bit set, pixel 9 is row
    // 2, column 1, and lands at x = 1, y = 0, as the file starts at the bottom.
    auto put = [&](QRgb colour) {
        const int row = static_cast<int>(done / width);
        const int column = static_cast<int>(done % width);
        const int x = rightToLeft ? width - 1 - column : column;
        const int y = topDown ? row : height - 1 - row;
        reinterpret_cast<QRgb*>(image.scanLine(y))[x] = colour;
        ++done;
    };
    while (done < total) {
        if (!rle) {
            if (at + pixelBytes > end)
                break;
            put(Pixel(bytes + at, depth, grey, alpha));
            at += pixelBytes;
            continue;
        }
        if (at >= end)
            break;
        const int header = bytes[at++];
        // The low seven bits hold the count less one: 0x83 repeats one pixel 4 times, 0x03 is
        // followed by 4 raw pixels.
        const int count = (header & 0x7F) + 1;
        if (header & 0x80) { // one pixel, repeated
            if (at + pixelBytes > end)
                break;
            const QRgb colour = Pixel(bytes + at, depth, grey, alpha);
            at += pixelBytes;
            // A packet may run across rows; what it holds beyond the last pixel is dropped, so
            // `put` stays inside the image.
            for (int i = 0; i < count && done < total; ++i)
                put(colour);
        } else { // raw pixels
            for (int i = 0; i < count && done < total; ++i) {
                if (at + pixelBytes > end)
                    break;
                put(Pixel(bytes + at, depth, grey, alpha));
                at += pixelBytes;
            }
            // The break above leaves only the inner loop; this one ends the decoding when not even
            // one more pixel is left to read.
            if (at + pixelBytes > end && done < total)
                break;
        }
    }
    // A partly filled picture is thrown away, while bytes after the last pixel are ignored.
    if (done < total) {
        Fail(error, "The Targa picture is cut short.");
        return {};
    }
    return image;
}

QImage LoadStillImage(const QString& path, QString* error)
{
    // Targa has no signature, and the image plug-ins installed vary in which origins they
    // honour, so a .tga file is always read here, by the descriptor's corner bits.
    // Read whole and bounded, never waiting in the open of what is not a file.
    constexpr qint64 kMaxPicture = qint64(512) << 20;
    if (path.endsWith(QLatin1String(".tga"), Qt::CaseInsensitive)) {
        QByteArray bytes;
        if (!ReadWholeFile(path, kMaxPicture, &bytes, error))
            return {};
        return DecodeTarga(bytes, error);
    }
    return ReadImageFile(path, kMaxPicture, error);
}
