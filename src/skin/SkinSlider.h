// The skin's sliders: a trackbar drawn from a piece of the skin and a thumb picture (a second
// picture while the thumb is held). Keys do not move it; the wheel moves the volume slider only.
#pragma once

#include <QAbstractSlider>
#include <QPixmap>

class SkinWindow;

class BitmapSlider : public QAbstractSlider {
    Q_OBJECT
public:
    explicit BitmapSlider(SkinWindow* host);

    // Where the thumb picture is drawn, in the slider's coordinates.
    QRect ThumbRect() const;
    // The trackbar's own thumb: as long as the thumb picture, placed along the travel by value.
    QRect TrackbarThumbRect() const;
    bool Held() const { return mHeld; }
    const QPixmap& Background() const { return mBackground; }
    const QPixmap& Thumb() const { return mThumb; }
    const QPixmap& PressedThumb() const { return mPressedThumb; }

protected:
    SkinWindow* Host() const { return mHost; }
    void SetSliderPictures(const QPixmap& background, const QPixmap& thumb,
                           const QPixmap& pressedThumb);
    void SetClickName(const QString& name) { mName = name; }

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int ThumbLength() const;
    int Along(const QPoint& point) const;

    SkinWindow* mHost;
    QPixmap mBackground;
    QPixmap mThumb;
    QPixmap mPressedThumb;
    QString mName; // decides the click rule; the skin slider copies its name here at each press
    bool mHeld = false;
    int mGrab = 0; // where on the thumb the drag took hold
};

// A "TRACKBARINFO" entry.
class SkinSlider : public BitmapSlider {
    Q_OBJECT
public:
    // Trackbar notification codes passed to the host.
    static constexpr int kThumbPosition = 4;
    static constexpr int kEndTrack = 8;

    explicit SkinSlider(SkinWindow* host) : BitmapSlider(host) {}

    // Background cut at `rect` from the host's normal picture; thumbs loaded from their files.
    // Returns the pictures that could not be loaded, with the reason.
    QStringList SetPictures(const QRect& rect, const QPixmap& normal, const QString& thumbPath,
                            const QString& pressedThumbPath);

    bool Pressed() const { return mPressed; }

    QString name;
    int number = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool mPressed = false;
    int mWheel = 0; // angle delta not yet a whole notch
};
