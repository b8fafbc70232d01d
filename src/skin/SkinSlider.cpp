/*
 * Draws a slider from skin pictures and turns mouse and wheel input into values and reports to the
 * host window. The base class handles geometry, painting and dragging; the derived one wraps its
 * mouse handlers and reports to the host by number. Painting, hit testing and dragging all start
 * from TrackbarThumbRect, which maps the value to a place. A left press chooses between drag and
 * jump, and the left release ends either.
 */
#include "skin/SkinSlider.h"

#include "skin/SkinImage.h"
#include "skin/SkinWindow.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace {
// A trackbar's thumb length when the skin gives no thumb picture.
constexpr int kDefaultThumb = 11;
} // namespace

BitmapSlider::BitmapSlider(SkinWindow* host) : QAbstractSlider(host), mHost(host)
{
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
}

void BitmapSlider::SetSliderPictures(const QPixmap& background, const QPixmap& thumb,
                                     const QPixmap& pressedThumb)
{
    mBackground = background;
    mThumb = thumb;
    mPressedThumb = pressedThumb;
    update();
}

int BitmapSlider::ThumbLength() const
{
    if (mThumb.isNull())
        return kDefaultThumb;
    return orientation() == Qt::Horizontal ? mThumb.width() : mThumb.height();
}

// The thumb moves over the slider's length less its own. With width 210, thumb 10, range 0 to 100
// and value 25 it starts at 200 * 25 / 100 = 50. The product is taken in 64 bits because a long
// range could overflow an int; an empty range gives 0.
QRect BitmapSlider::TrackbarThumbRect() const
{
    const int length = ThumbLength();
    const bool horizontal = orientation() == Qt::Horizontal;
    const int travel = (horizontal ? width() : height()) - length;
    const int span = maximum() - minimum();
    const int start =
        span > 0 ? static_cast<int>(static_cast<long long>(travel) * (value() - minimum()) / span)
                 : 0;
    return horizontal ? QRect(start, 0, length, height()) : QRect(0, start, width(), length);
}

// Centres the picture on the trackbar thumb along the travel and pins it to 0 across it. Without a
// picture the rectangle is empty and contains no point, so a left press then counts as beside the
// thumb.
QRect BitmapSlider::ThumbRect() const
{
    const int tw = mThumb.width();
    const int th = mThumb.height();
    const QRect own = TrackbarThumbRect();
    const int l = own.left(), t = own.top();
    const int r = own.left() + own.width(), b = own.top() + own.height();
    if (orientation() == Qt::Vertical) {
        const int top = std::max(0, t + (b - t) / 2 - th / 2);
        return QRect(0, top, tw, th);
    }
    const int left = l + (r - l) / 2 - tw / 2;
    return QRect(left, 0, tw, th);
}

void BitmapSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawPicture(painter, mBackground, 0, 0, width(), height());
    const QRect thumb = ThumbRect();
    // Both pictures share the normal thumb's rectangle, so a larger held picture is cut to it.
    const QPixmap& picture = mHeld && !mPressedThumb.isNull() ? mPressedThumb : mThumb;
    DrawPicture(painter, picture, thumb.left(), thumb.top(), thumb.left() + thumb.width(),
                thumb.top() + thumb.height());
}

// Distance of `point` along the slider's travel.
int BitmapSlider::Along(const QPoint& point) const
{
    return orientation() == Qt::Horizontal ? point.x() : point.y();
}

void BitmapSlider::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    mHeld = false;
    if (ThumbRect().contains(at)) {
        // On the thumb: the drag follows the pointer from here.
        mHeld = true;
        // Remembers the pointer's distance from the thumb's start, so the thumb does not leap on
        // the first move: pressed at 54 with the thumb at 50, the grab is 4, and a move to 64 puts
        // the start at 60.
        mGrab = Along(at) - Along(TrackbarThumbRect().topLeft());
    } else {
        // Beside the thumb: jump. The scale is 600 for the position slider and 100 for any
        // other, whatever the slider's range.
        const int scale = mName == QLatin1String("IDC_SLIDER1_PLAYBACK_POSITION") ? 600 : 100;
        // A click at 150 of 300 asks for 50, or for 300 on the position slider; setValue bounds
        // the result to the range.
        const int extent = orientation() == Qt::Horizontal ? width() : height();
        if (extent > 0)
            setValue(static_cast<int>(static_cast<long long>(Along(at)) * scale / extent));
    }
    mHost->SetSliderHeld(1);
    update();
}

void BitmapSlider::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!mHeld || !(event->buttons() & Qt::LeftButton))
        return;
    const int travel = (orientation() == Qt::Horizontal ? width() : height()) - ThumbLength();
    if (travel > 0) {
        const long long start = Along(event->position().toPoint()) - mGrab;
        // Adding travel before dividing by twice the travel rounds to nearest: start 51, span 100
        // and travel 200 give (10200 + 200) / 400 = 26.
        const long long span = maximum() - minimum();
        // Nearest position to where the thumb's start now lies.
        const long long position = minimum() + (start * span * 2 + travel) / (2LL * travel);
        setValue(static_cast<int>(std::clamp<long long>(position, minimum(), maximum())));
    }
    update();
}

void BitmapSlider::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    mHost->SetSliderHeld(0);
    mHeld = false;
    update();
}

void BitmapSlider::keyPressEvent(QKeyEvent* event)
{
    event->accept(); // the keyboard never moves a skin slider
}

void BitmapSlider::wheelEvent(QWheelEvent* event)
{
    // The player would not hear of a wheel move, so the slider does not take it either.
    event->accept();
}

void SkinSlider::wheelEvent(QWheelEvent* event)
{
    event->accept();
    if (name != QLatin1String("IDC_SLIDER1_VOLUME"))
        return;
    // A notch (120; a touchpad sends parts of one) is a step of the volume keys, up louder.
    constexpr int kStep = 5;
    mWheel += event->angleDelta().y();
    // The remainder keeps its sign: -150 is one notch down and leaves -30, while three parts of 40
    // add up to one notch up.
    const int notches = mWheel / 120;
    mWheel -= notches * 120;
    if (notches == 0)
        return;
    setValue(std::clamp(value() + notches * kStep, minimum(), maximum()));
    Host()->SliderChanged(number, kEndTrack, value());
    update();
}

QStringList SkinSlider::SetPictures(const QRect& rect, const QPixmap& normal,
                                    const QString& thumbPath, const QString& pressedThumbPath)
{
    QStringList problems;
    auto load = [&problems](const QString& path) {
        QImage image;
        QString error;
        // An empty picture name leaves the skin folder itself: no picture was asked for.
        if (!LoadImageFile(path, image, nullptr, nullptr, &error) && !QFileInfo(path).isDir())
            problems << path + QStringLiteral(": ") + error;
        return QPixmap::fromImage(image);
    };
    const QPixmap thumb = load(thumbPath);
    const QPixmap pressedThumb = load(pressedThumbPath);
    SetSliderPictures(CutImage(normal, rect), thumb, pressedThumb);
    mPressed = false;
    return problems;
}

void SkinSlider::mousePressEvent(QMouseEvent* event)
{
    // Must come before the base handler, which picks the jump's scale by this name.
    SetClickName(name);
    BitmapSlider::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        mPressed = true;
}

void SkinSlider::mouseMoveEvent(QMouseEvent* event)
{
    // The base handler goes first so that value() below is already the dragged one. mPressed is
    // also set by a press beside the thumb, so moves after a jump are reported as thumb positions,
    // not as hover.
    BitmapSlider::mouseMoveEvent(event);
    if (mPressed) {
        Host()->SliderChanged(number, kThumbPosition, value());
    } else {
        const QPoint at = event->position().toPoint();
        Host()->OnHover(name, at.x(), at.y());
    }
}

void SkinSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        mPressed = false;
        // The final value goes out before the base handler tells the host that the slider is no
        // longer held.
        Host()->SliderChanged(number, kEndTrack, value());
    }
    BitmapSlider::mouseReleaseEvent(event);
}
