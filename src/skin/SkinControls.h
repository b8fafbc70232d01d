// The skin's buttons, text labels and progress bars: owner-drawn buttons that paint themselves
// from pieces of the skin's pictures. All live on the UI thread as children of a SkinWindow.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QTimer>

class SkinWindow;

class BitmapButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look { Normal, Hover, Pressed, Disabled };

    explicit BitmapButton(SkinWindow* host);

    // With `activate` the text shows as the tooltip; without it no tooltip shows.
    void SetTooltip(const QString& text, bool activate);
    void SetFixedLook(bool fixed) { mFixedLook = fixed; }
    bool FixedLook() const { return mFixedLook; }
    bool Hover() const { return mHover; }
    // The look the button draws in its present state.
    Look CurrentLook() const;
    const QPixmap& LookPicture(Look look) const;

protected:
    SkinWindow* Host() const { return mHost; }
    void SetLookPictures(const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed,
                         const QPixmap& disabled);
    void SetHover(bool hover);
    // The pointer moved over the button: hover starts unless a press from elsewhere is going on.
    void TrackHover(QMouseEvent* event);

    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    SkinWindow* mHost;
    bool mFixedLook = false;
    bool mHover = false;
    QPixmap mNormal;
    QPixmap mHoverLook;
    QPixmap mPressed;
    QPixmap mDisabled;
};

// A "BUTTON" entry: its click becomes the command its name stands for. Tab reaches it, and
// Space or Enter presses it.
class SkinButton : public BitmapButton {
    Q_OBJECT
public:
    explicit SkinButton(SkinWindow* host);

    // Cuts the four looks at `rect` from the host's normal, hover, pressed and disabled pictures.
    void SetLooks(const QRect& rect, const QPixmap& normal, const QPixmap& hover,
                  const QPixmap& pressed, const QPixmap& disabled);

    QString name;
    int number = 0;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Press(const QPoint& globalPoint);
};

// Text drawn over a piece of the skin; a text wider than the label scrolls one character every
// 500 ms, followed by three blanks and the text again.
class ScrollingLabel : public BitmapButton {
    Q_OBJECT
public:
    static constexpr int kScrollPeriodMs = 500;

    explicit ScrollingLabel(SkinWindow* host);

    void SetText(const QString& text);
    void SetLabelFont(const QFont& font);
    void SetTextColour(const QColor& colour)
    {
        mColour = colour;
        update();
    }

    QString Text() const { return mText; }
    QColor TextColour() const { return mColour; }
    QFont LabelFont() const { return mFont; }
    int Offset() const { return mOffset; }
    int Capacity() const { return mCapacity; }
    bool Scrolling() const { return mScrolling; }
    const QTimer& ScrollTimer() const { return mTimer; }
    // What the label draws now.
    QString ShownText() const;
    // One step of the scroll timer.
    void ScrollStep();

protected:
    void UpdateScrolling();
    void SetBackgroundPicture(const QPixmap& background) { mBackground = background; }
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int mOffset = 0;
    int mCapacity = 0;
    QString mText;
    QColor mColour = Qt::black;
    QPixmap mBackground;
    bool mScrolling = false;
    QFont mFont;
    QTimer mTimer;
};

// A "TEXTINFO" entry.
class SkinLabel : public ScrollingLabel {
    Q_OBJECT
public:
    explicit SkinLabel(SkinWindow* host) : ScrollingLabel(host) {}

    // The label's background: `rect` of the host's normal picture.
    void SetBackground(const QRect& rect, const QPixmap& normal);

    QString name;
    int number = 0;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// A "PROGRESSINFO" entry: draws nothing of its own (the host's picture shows through) and
// reports clicks.
class SkinProgressBar : public BitmapButton {
    Q_OBJECT
public:
    explicit SkinProgressBar(SkinWindow* host) : BitmapButton(host) {}

    void SetLooks(const QRect& rect, const QPixmap& normal, const QPixmap& pressed);

    QString name;
    int number = 0;
    bool horizontal = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// Roles and names for assistive tools (AT-SPI on Linux): buttons are push buttons named by
// their commands, labels static text with their text, sliders sliders with their value. Once
// per process.
void InstallSkinAccessibility();
