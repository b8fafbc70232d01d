#include "skin/SkinImage.h"

#include "platform/FileRead.h"

#include <QPainter>

#include <algorithm>
#include <vector>

bool LoadImageFile(const QString& path, QImage& destination, int* width, int* height,
                   QString* error)
{
    // Read whole first: a skin's picture that is a named pipe or a device must not hold the
    // window in its open, nor one of endless size its memory.
    constexpr qint64 kMaxSkinPicture = qint64(64) << 20;
    QImage image = ReadImageFile(path, kMaxSkinPicture, error);
    if (image.isNull()) {
        destination = QImage();
        if (width)
            *width = 0;
        if (height)
            *height = 0;
        return false;
    }
    destination = std::move(image);
    if (width)
        *width = destination.width();
    if (height)
        *height = destination.height();
    return true;
}

QPixmap CutImage(const QPixmap& source, const QRect& rect)
{
    if (source.isNull() || rect.width() <= 0 || rect.height() <= 0)
        return QPixmap();
    // Copy through a painter so that a rectangle reaching past the picture keeps its size.
    QPixmap piece(rect.size());
    piece.fill(Qt::transparent);
    QPainter painter(&piece);
    // Source mode copies colour and alpha as they are instead of blending them over the
    // transparent fill.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawPixmap(QPoint(0, 0), source, rect);
    return piece;
}

void DrawPicture(QPainter& painter, const QPixmap& picture, int x, int y, int right, int bottom)
{
    if (picture.isNull() || right <= x || bottom <= y)
        return;
    painter.drawPixmap(x, y, picture, 0, 0, right - x, bottom - y);
}

std::optional<QRegion> RegionFromMask(const QImage& mask, QRgb key, QRgb tolerance)
{
    if (mask.isNull())
        return std::nullopt;
    const QImage pixels = mask.convertToFormat(QImage::Format_RGB32);
    // Builds one channel's inclusive range, capped at 255: low 250 with extra 16 gives 250 to 255,
    // not 266.
    auto range = [](int low, int extra) {
        return std::pair<int, int>(low, std::min(255, low + extra));
    };
    const auto red = range(qRed(key), qRed(tolerance));
    const auto green = range(qGreen(key), qGreen(tolerance));
    const auto blue = range(qBlue(key), qBlue(tolerance));
    auto transparent = [&](QRgb p) {
        const int r = qRed(p), g = qGreen(p), b = qBlue(p);
        return r >= red.first && r <= red.second && g >= green.first && g <= green.second &&
               b >= blue.first && b <= blue.second;
    };

    // One rectangle per run of kept pixels, in row then column order: the banded form QRegion
    // takes in one call. A row whose runs match the band above only makes that band taller.
    std::vector<QRect> runs;
    runs.reserve(static_cast<size_t>(pixels.height()) * 4);
    size_t bandStart = 0; // first run of the band the previous row belongs to
    const int w = pixels.width();
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        const size_t rowStart = runs.size();
        int x = 0;
        while (x < w) {
            while (x < w && transparent(row[x]))
                ++x;
            const int start = x;
            while (x < w && !transparent(row[x]))
                ++x;
            if (x > start)
                runs.emplace_back(start, y, x - start, 1);
        }
        const size_t count = runs.size() - rowStart;
        // A row joins the band only when the band ends on the row just above and each run has the
        // same left and right edge. Rows 0 and 1 that both keep columns 2 to 5 become one
        // rectangle 4 wide and 2 high.
        bool same = rowStart > bandStart && rowStart - bandStart == count &&
                    runs[bandStart].bottom() == y - 1;
        for (size_t i = 0; same && i < count; ++i)
            same = runs[bandStart + i].left() == runs[rowStart + i].left() &&
                   runs[bandStart + i].right() == runs[rowStart + i].right();
        if (same) {
            runs.resize(rowStart);
            for (size_t i = 0; i < count; ++i)
                runs[bandStart + i].setBottom(y);
        } else if (count > 0) {
            // An empty row leaves the band start alone; the bottom test above then makes the next
            // filled row open a new band, even if its runs are equal.
            bandStart = rowStart;
        }
    }
    QRegion region;
    region.setRects(runs.data(), static_cast<int>(runs.size()));
    return region;
}
