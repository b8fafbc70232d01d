#include "skin/SkinControls.h"

#include "skin/SkinImage.h"
#include "skin/SkinWindow.h"

#include <QAbstractSlider>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

BitmapButton::BitmapButton(SkinWindow* host) : QAbstractButton(host), mHost(host)
{
    // Clicks leave the keyboard focus where it was. Mouse tracking delivers moves with no button
    // held, and hover starts from those.
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
}

void BitmapButton::SetTooltip(const QString& text, bool activate)
{
    setToolTip(activate ? text : QString());
}

void BitmapButton::SetLookPictures(const QPixmap& normal, const QPixmap& hover,
                                   const QPixmap& pressed, const QPixmap& disabled)
{
    mNormal = normal;
    mHoverLook = hover;
    mPressed = pressed;
    mDisabled = disabled;
    update();
}

BitmapButton::Look BitmapButton::CurrentLook() const
{
    // The first match wins: a fixed look overrides every state, and pressed goes before hover,
    // hover before disabled.
    if (mFixedLook)
        return Look::Normal;
    if (isDown())
        return Look::Pressed;
    if (mHover)
        return Look::Hover;
    if (!isEnabled())
        return Look::Disabled;
    return Look::Normal;
}

const QPixmap& BitmapButton::LookPicture(Look look) const
{
    switch (look) {
    case Look::Hover:
        return mHoverLook;
    case Look::Pressed:
        return mPressed;
    case Look::Disabled:
        return mDisabled;
    case Look::Normal:
        break;
    }
    return mNormal;
}

void BitmapButton::paintEvent(QPaintEvent*)
{
    // A look that could not be loaded falls back to the normal one; without that, the host's
    // picture underneath shows.
    const QPixmap& chosen = LookPicture(CurrentLook());
    QPainter painter(this);
    DrawPicture(painter, chosen.isNull() ? mNormal : chosen, 0, 0, width(), height());
}

void BitmapButton::SetHover(bool hover)
{
    // Mouse moves arrive in quick succession; repainting only on a real change keeps them cheap.
    if (mHover == hover)
        return;
    mHover = hover;
    update();
}

void BitmapButton::TrackHover(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) && !mHover)
        return;
    // activeWindow() is null while no window of this application is active, so the button does not
    // light up under a pointer passing over it then.
    if (!mHover && QApplication::activeWindow())
        SetHover(true);
}

void BitmapButton::mouseMoveEvent(QMouseEvent* event)
{
    // The base class goes first: during a press it updates the down state as the pointer leaves
    // and re-enters the button. It may also ignore the event, which is why accept() comes after
    // it.
    QAbstractButton::mouseMoveEvent(event);
    TrackHover(event);
    // Taken here: passed on, the host would take it for a move over its background.
    event->accept();
}

void BitmapButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        QAbstractButton::mousePressEvent(event);
        return;
    }
    event->accept(); // the host must not take it for a press on its background
}

void BitmapButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // A right click anywhere on the skin opens the player's menu at that point.
        mHost->PostRightButtonUp(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void BitmapButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    SetHover(false);
}

void BitmapButton::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    SetHover(false);
}

void SkinButton::SetLooks(const QRect& rect, const QPixmap& normal, const QPixmap& hover,
                          const QPixmap& pressed, const QPixmap& disabled)
{
    SetLookPictures(CutImage(normal, rect), CutImage(hover, rect), CutImage(pressed, rect),
                    CutImage(disabled, rect));
}

void SkinButton::mouseMoveEvent(QMouseEvent* event)
{
    // This position is relative to the button, not to the host window; the eject click and the
    // menu use global positions instead.
    const QPoint at = event->position().toPoint();
    Host()->OnHover(name, at.x(), at.y());
    BitmapButton::mouseMoveEvent(event);
}

SkinButton::SkinButton(SkinWindow* host) : BitmapButton(host)
{
    setFocusPolicy(Qt::TabFocus); // not on a click: the letters stay the window's then
}

void SkinButton::Press(const QPoint& globalPoint)
{
    if (name == QLatin1String("ID_FILE_EJECT")) {
        // The eject button sends no command: the player ejects or offers its drives there.
        Host()->PostEjectClick(globalPoint);
    } else {
        SetHover(false);
        Host()->ButtonClicked(number);
    }
}

void SkinButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        BitmapButton::mouseReleaseEvent(event);
        return;
    }
    if (name == QLatin1String("ID_FILE_EJECT") || rect().contains(event->position().toPoint()))
        Press(event->globalPosition().toPoint());
    BitmapButton::mouseReleaseEvent(event);
}

// Space and Enter press the button that has the focus; every other key (the letters, the
// arrows) is the window's, as when no button has it.
void SkinButton::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        if (!event->isAutoRepeat())
            Press(mapToGlobal(rect().center()));
        event->accept();
        return;
    }
    event->ignore();
}

void SkinButton::keyReleaseEvent(QKeyEvent* event)
{
    event->ignore();
}

void SkinButton::paintEvent(QPaintEvent* event)
{
    BitmapButton::paintEvent(event);
    if (!hasFocus())
        return;
    // Where the keyboard is: a dotted frame inside the button.
    QPainter painter(this);
    QPen pen(palette().color(QPalette::Highlight), 1, Qt::DotLine);
    painter.setPen(pen);
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
}

ScrollingLabel::ScrollingLabel(SkinWindow* host) : BitmapButton(host)
{
    mTimer.setInterval(kScrollPeriodMs);
    connect(&mTimer, &QTimer::timeout, this, &ScrollingLabel::ScrollStep);
}

void ScrollingLabel::SetText(const QString& text)
{
    setText(text);
    // Must be set before UpdateScrolling, which compares the length of mText with the capacity.
    mText = text;
    UpdateScrolling();
}

void ScrollingLabel::SetLabelFont(const QFont& font)
{
    mFont = font;
    UpdateScrolling();
}

void ScrollingLabel::UpdateScrolling()
{
    // Stopped first, because the new text or width may no longer need scrolling; if it does, the
    // restart gives the first position a full period.
    if (mScrolling)
        mTimer.stop();
    // Measured with the label's own font, so the capacity fits what is drawn.
    const int w = std::max(1, QFontMetrics(mFont).horizontalAdvance(QLatin1Char('W')));
    // Counts a character as half a 'W'. With a width of 100 and a 'W' of 10 pixels the capacity is
    // 20: a text of 20 characters stands still, one of 21 scrolls.
    mCapacity = (2 * width()) / w;
    mScrolling = mCapacity < mText.size();
    if (mScrolling)
        mTimer.start();
    mOffset = 0;
    update();
}

void ScrollingLabel::ScrollStep()
{
    ++mOffset;
    // An offset equal to the length is allowed: for that one step the first copy is gone and the
    // three blanks lead. "ABCDE" thus runs through offsets 0 to 5.
    if (mOffset > mText.size())
        mOffset = 0;
    update();
}

QString ScrollingLabel::ShownText() const
{
    // Never more than could show: the capacity counts the widest letter, so eight times it
    // covers the narrowest. A text of millions of letters is not laid out on every paint.
    const qsizetype most = qsizetype(std::max(mCapacity, 0)) * 8 + 64;
    QString shown = mText.mid(mOffset, most);
    if (mCapacity < mText.size()) {
        while (shown.size() < mCapacity)
            shown += QStringLiteral("   ") + mText.left(most);
    }
    return shown.left(most);
}

void ScrollingLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawPicture(painter, mBackground, 0, 0, width(), height());
    painter.setFont(mFont);
    painter.setPen(mColour);
    painter.setClipRect(rect());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop, ShownText());
}

void ScrollingLabel::resizeEvent(QResizeEvent* event)
{
    // The capacity depends on the width, so a new size needs a new measurement.
    BitmapButton::resizeEvent(event);
    UpdateScrolling();
}

void SkinLabel::SetBackground(const QRect& rect, const QPixmap& normal)
{
    SetBackgroundPicture(CutImage(normal, rect));
    update();
}

void SkinLabel::mouseMoveEvent(QMouseEvent* event)
{
    // Labels report the pointer and never light up.
    const QPoint at = event->position().toPoint();
    Host()->OnHover(name, at.x(), at.y());
}

void SkinLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class opens the menu for a right click; a left release is reported to the host as
    // well.
    BitmapButton::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        Host()->LabelClicked(number);
}

void SkinProgressBar::SetLooks(const QRect& rect, const QPixmap& normal, const QPixmap& pressed)
{
    SetLookPictures(CutImage(normal, rect), QPixmap(), CutImage(pressed, rect), QPixmap());
}

void SkinProgressBar::paintEvent(QPaintEvent*)
{
    // Nothing: the host's picture underneath is the bar.
}

void SkinProgressBar::mousePressEvent(QMouseEvent* event)
{
    // The base class is not called, so a mouse press does not put the bar in the down state; the
    // release handler decides about the click by itself. Accepting the event keeps it from the
    // host's background.
    update();
    event->accept();
}

void SkinProgressBar::mouseMoveEvent(QMouseEvent* event)
{
    TrackHover(event);
    const QPoint at = event->position().toPoint();
    Host()->OnHover(name, at.x(), at.y());
}

void SkinProgressBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        BitmapButton::mouseReleaseEvent(event);
        return;
    }
    update();
    event->accept();
    // The release must still be over the bar to count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Host()->ProgressClicked(number);
}

namespace {
// A label: static text whose name is what it shows (its whole text, not the scrolled part).
class LabelAccessible : public QAccessibleWidget {
public:
    explicit LabelAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::StaticText)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<const ScrollingLabel*>(widget())->Text();
        return QAccessibleWidget::text(t);
    }
};

// A slider with its value, as the value interface gives it.
class SliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SliderAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Slider) {}
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return QString::number(Slider()->value());
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return Slider()->value(); }
    void setCurrentValue(const QVariant&) override {} // the skin's sliders take the mouse only
    QVariant maximumValue() const override { return Slider()->maximum(); }
    QVariant minimumValue() const override { return Slider()->minimum(); }
    QVariant minimumStepSize() const override { return 1; }

private:
    const QAbstractSlider* Slider() const { return static_cast<const QAbstractSlider*>(widget()); }
};

QAccessibleInterface* SkinAccessibleFactory(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (className == QLatin1String("ScrollingLabel"))
        return new LabelAccessible(widget);
    if (className == QLatin1String("BitmapSlider"))
        return new SliderAccessible(widget);
    if (className == QLatin1String("SkinProgressBar"))
        return new QAccessibleWidget(widget, QAccessible::ProgressBar);
    return nullptr;
}
} // namespace

void InstallSkinAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(&SkinAccessibleFactory);
        return true;
    }();
    (void)installed;
}
