// Skin pictures: loading, cutting a control's piece out of a window-sized picture, drawing, and
// turning a mask picture into the window's shape.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QRegion>
#include <QString>

#include <optional>

class QPainter;

// Decodes any picture Qt reads (BMP, JPEG, GIF, PNG...). On failure `destination` becomes null,
// the size reported is 0 x 0 and `error` (when given) says why.
bool LoadImageFile(const QString& path, QImage& destination, int* width, int* height,
                   QString* error = nullptr);

// `rect` of `source`, unscaled, as a picture of its own; null when the source is null or the
// rectangle is empty. Parts outside the source are transparent.
QPixmap CutImage(const QPixmap& source, const QRect& rect);

// Draws `picture` from its origin at (x, y), (right - x) x (bottom - y) pixels, unscaled.
void DrawPicture(QPainter& painter, const QPixmap& picture, int x, int y, int right, int bottom);

// The shape of a mask: every pixel whose red, green and blue lie in [key, min(255, key +
// tolerance)] is outside. Null mask: no region.
std::optional<QRegion> RegionFromMask(const QImage& mask, QRgb key, QRgb tolerance);
