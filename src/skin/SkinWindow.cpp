/*
 * Builds a frameless window in the shape of a mask picture, fills it with the controls a skin file
 * describes, and passes their events on by name. LoadSkin loads the pictures first, because the
 * controls cut their looks from them, then sizes and shapes the window and creates the controls. A
 * control's number is its index in its list; the control reports with that number, and the window
 * turns it back into a name for the On... methods, which do nothing here. Callers reach controls
 * by name through the Find, Set and Get methods.
 */
#include "skin/SkinWindow.h"

#include "platform/CommandTable.h"

#include "platform/Prompts.h"
#include "skin/ProfileFile.h"
#include "skin/SkinFile.h"
#include "skin/SkinImage.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

Q_LOGGING_CATEGORY(lcSkin, "marvolin.skin")

namespace {
// What a screen reader calls a skin button: its command's menu text, else its hint, else its
// name in the skin.
QString ButtonName(const QString& name, const QString& hint)
{
    // Menu text is cleaned for speech: the mnemonic mark and the trailing dots go, so "&Open..."
    // is read as "Open". A name without a command, or a command without menu text, falls through
    // to the hint.
    if (const CommandInfo* info = FindCommand(CommandNamed(name)); info && info->menuText) {
        QString text = QString::fromLatin1(info->menuText).remove(u'&');
        while (text.endsWith(u'.'))
            text.chop(1);
        return text;
    }
    return hint.isEmpty() ? name : hint;
}

// A slider's name from what its skin name says it is.
QString SliderName(const QString& name)
{
    // The test looks for a part of the name in either case, so "IDC_SLIDER1_VOLUME" becomes
    // "Volume". Volume is tried first and wins if a name holds both words.
    if (name.contains(QLatin1String("VOLUME"), Qt::CaseInsensitive))
        return QStringLiteral("Volume");
    if (name.contains(QLatin1String("POSITION"), Qt::CaseInsensitive))
        return QStringLiteral("Position");
    return name;
}

QRect VisibleRect(const QRect& rect)
{
    // A zero or negative size gives a control that can be neither seen nor clicked.
    return QRect(rect.x(), rect.y(), std::max(0, rect.width()), std::max(0, rect.height()));
}

// Names are compared exactly. When a skin repeats a name the first entry wins, and an unknown name
// gives null. The list keeps ownership, so the pointer is good only until ClearSkin.
template <typename Control>
Control* FindByName(const std::vector<std::unique_ptr<Control>>& list, const QString& name)
{
    for (const auto& control : list)
        if (control->name == name)
            return control.get();
    return nullptr;
}
} // namespace

QFont SkinLabelFont(const QString& face, int cellHeight, bool bold, bool italic)
{
    QFont font(face.left(31));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    font.setUnderline(false);
    font.setStrikeOut(false);
    if (cellHeight > 0) {
        // The skin gives the height of the character cell (ascent + descent); Qt sizes fonts by
        // their em, so scale the em until the cell has the asked height.
        font.setPixelSize(cellHeight);
        // With 16 asked and a measured cell of 20, the em becomes 16 * 16 / 20 = 12. The bounds, 1
        // to four times the asked height, keep odd font metrics from giving a zero or huge size. A
        // height of 0 leaves the font's default size.
        const int cell = QFontMetrics(font).height();
        if (cell > 0 && cell != cellHeight)
            font.setPixelSize(int(std::clamp<qint64>(qint64(cellHeight) * cellHeight / cell, 1,
                                                     4 * qint64(cellHeight))));
    } else if (cellHeight < 0) {
        font.setPixelSize(-cellHeight); // a negative height is the character height itself
    }
    return font;
}

SkinWindow::SkinWindow(Prompts& prompts, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), mPrompts(prompts)
{
    // Without tracking, moves with no button down would not arrive and OnHover would stay silent
    // over the background.
    setMouseTracking(true);
    InstallSkinAccessibility();
    // The window itself has the keys until Tab moves to a button (Space is its own key).
    setFocusPolicy(Qt::StrongFocus);
    // Wayland has no window shapes: the window is translucent, painted only inside its mask,
    // and the mask is its input region (Qt hands it to the compositor as such).
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        setAttribute(Qt::WA_TranslucentBackground);
}

// The controls are children of this window but owned by its lists. Destroying them here takes them
// off the child list before QWidget's destructor deletes whatever children remain.
SkinWindow::~SkinWindow()
{
    ClearSkin();
}

// A path that is not an existing file is passed over silently, and whatever skin is loaded stays
// in place.
void SkinWindow::InitSkin()
{
    if (QFileInfo(mSkinFile).isFile())
        LoadSkin();
}

// Ends the life of every control, so pointers from the Find methods must not be kept across it.
// The window's size and shape are left as they are.
void SkinWindow::ClearSkin()
{
    mNormal = QPixmap();
    mHover = QPixmap();
    mPressed = QPixmap();
    mDisabled = QPixmap();
    mButtons.clear();
    mSliders.clear();
    mLabels.clear();
    mProgressBars.clear();
}

// Can be called again for another skin: the old controls go first, so numbering restarts at 0. A
// picture that fails to load does not stop the rest; it stays null, and what is cut from it is
// null too.
void SkinWindow::LoadSkin()
{
    ClearSkin();
    const ProfileFile file(mSkinFile);
    const SkinDescription skin = ReadSkinDescription(file);

    QStringList problems;
    auto load = [&](const QString& name, int* width, int* height) {
        QImage image;
        QString error;
        const QString path = PicturePath(mSkinFile, name);
        // An empty name asks for no picture; anything else that does not load is worth a word.
        if (!LoadImageFile(path, image, width, height, &error) && !name.isEmpty())
            problems << path + QStringLiteral(": ") + error;
        return image;
    };

    // Loaded before the mask because its size is the fallback for the window's.
    mNormal = QPixmap::fromImage(load(skin.background.main, nullptr, nullptr));
    int maskWidth = 0;
    int maskHeight = 0;
    const QImage mask = load(skin.background.mask, &maskWidth, &maskHeight);
    // The window takes the mask's size; without a mask picture, the normal picture's.
    if (maskWidth <= 0 || maskHeight <= 0) {
        maskWidth = mNormal.width();
        maskHeight = mNormal.height();
    }
    // With neither picture the window keeps its present size.
    if (maskWidth > 0 && maskHeight > 0)
        resize(maskWidth, maskHeight);
    raise();
    mHover = QPixmap::fromImage(load(skin.background.over, nullptr, nullptr));
    mPressed = QPixmap::fromImage(load(skin.background.selected, nullptr, nullptr));
    mDisabled = QPixmap::fromImage(load(skin.background.disabled, nullptr, nullptr));

    ApplyMaskRegion(mask);

    for (const ButtonEntry& entry : skin.buttons) {
        auto button = std::make_unique<SkinButton>(this);
        // The widget gets the clamped rectangle, while the looks are cut with the raw one; for an
        // empty or negative size that cut gives null pictures.
        button->setGeometry(VisibleRect(entry.rect));
        button->SetLooks(entry.rect, mNormal, mHover, mPressed, mDisabled);
        button->name = entry.name;
        // The size before the push is the index the button is about to take, which ButtonClicked
        // relies on. The other three lists number their controls in the same way.
        button->number = static_cast<int>(mButtons.size());
        button->SetTooltip(entry.tooltip, true);
        button->setAccessibleName(ButtonName(entry.name, entry.tooltip));
        button->SetFixedLook(entry.fixedLook);
        // Set explicitly because a child created after its window is shown stays hidden until it
        // is told to show.
        button->setVisible(entry.rect.width() > 0 && entry.rect.height() > 0);
        mButtons.push_back(std::move(button));
    }
    for (const LabelEntry& entry : skin.labels) {
        auto label = std::make_unique<SkinLabel>(this);
        label->setGeometry(VisibleRect(entry.rect));
        // The label's backdrop is the piece of the main picture lying under it, so its text seems
        // to stand on the skin itself.
        label->SetBackground(entry.rect, mNormal);
        label->name = entry.name;
        label->number = static_cast<int>(mLabels.size());
        label->SetTextColour(entry.colour);
        label->SetLabelFont(SkinLabelFont(entry.face, entry.height, entry.bold, entry.italic));
        label->SetText(entry.text);
        label->setVisible(entry.rect.width() > 0 && entry.rect.height() > 0);
        mLabels.push_back(std::move(label));
    }
    for (const SliderEntry& entry : skin.sliders) {
        auto slider = std::make_unique<SkinSlider>(this);
        slider->setGeometry(VisibleRect(entry.rect));
        // An empty thumb name turns into the skin folder's path, which SetPictures takes as no
        // picture asked for. Real failures join the common list.
        problems << slider->SetPictures(entry.rect, mNormal, PicturePath(mSkinFile, entry.thumb),
                                        PicturePath(mSkinFile, entry.pressedThumb));
        slider->name = entry.name;
        slider->setAccessibleName(SliderName(entry.name));
        slider->number = static_cast<int>(mSliders.size());
        slider->setOrientation(entry.horizontal ? Qt::Horizontal : Qt::Vertical);
        // A negative maximum becomes 0, and an empty range keeps the thumb at the start of its
        // travel.
        slider->setRange(0, std::max(0, entry.maximum));
        slider->setVisible(entry.rect.width() > 0 && entry.rect.height() > 0);
        mSliders.push_back(std::move(slider));
    }
    for (const ProgressEntry& entry : skin.progressBars) {
        auto bar = std::make_unique<SkinProgressBar>(this);
        bar->setGeometry(VisibleRect(entry.rect));
        bar->SetLooks(entry.rect, mNormal, mPressed);
        bar->name = entry.name;
        bar->number = static_cast<int>(mProgressBars.size());
        bar->SetTooltip(entry.tooltip, true);
        bar->horizontal = entry.horizontal;
        bar->setVisible(entry.rect.width() > 0 && entry.rect.height() > 0);
        mProgressBars.push_back(std::move(bar));
    }
    update();

    // All failures are gathered into one message, shown after the controls are in place, instead
    // of one box per picture.
    if (!problems.isEmpty()) {
        qCWarning(lcSkin) << "skin pictures not loaded:" << problems;
        mPrompts.MessageBox(this,
                            QStringLiteral("Some pictures of the skin %1 could not be loaded:\n%2")
                                .arg(mSkinFile, problems.join(QLatin1Char('\n'))),
                            QStringLiteral("Skin"),
                            MessageBoxFlags::MB_OK | MessageBoxFlags::MB_ICONWARNING);
    }
}

void SkinWindow::ApplyMaskRegion(const QImage& mask)
{
    // Only pure white lies outside the shape: the range starts at 255, and 255 + 16 is capped at
    // 255, so a pixel of 254, 255, 255 still belongs to the window.
    const std::optional<QRegion> region =
        RegionFromMask(mask, qRgb(255, 255, 255), qRgb(16, 16, 16));
    // An empty shape would make the player invisible and unreachable: keep the old shape then.
    if (region && !region->isEmpty())
        setMask(*region);
    else
        mPrompts.MessageBox(this, QStringLiteral("Can not initialize region!"),
                            QStringLiteral("error"), MessageBoxFlags::MB_OK);
    update();
}

SkinButton* SkinWindow::FindButton(const QString& name) const
{
    return FindByName(mButtons, name);
}

SkinSlider* SkinWindow::FindSlider(const QString& name) const
{
    return FindByName(mSliders, name);
}

SkinLabel* SkinWindow::FindLabel(const QString& name) const
{
    return FindByName(mLabels, name);
}

// A name the skin does not have is ignored, so callers need not know which controls a skin offers.
// The other setters here do the same.
void SkinWindow::SetLabelText(const QString& name, const QString& text)
{
    if (SkinLabel* label = FindLabel(name))
        label->SetText(text);
}

// The position is bounded to the current range, so a new range has to be set first. This does not
// by itself lead to OnSliderChanged; the slider's mouse and wheel handlers report that.
void SkinWindow::SetSliderPos(const QString& name, int position)
{
    if (SkinSlider* slider = FindSlider(name)) {
        slider->setValue(position);
        slider->update();
    }
}

// A value above the new maximum is pulled down to it.
void SkinWindow::SetSliderRange(const QString& name, int maximum)
{
    if (SkinSlider* slider = FindSlider(name)) {
        slider->setRange(0, std::max(0, maximum));
        slider->update();
    }
}

// A result of 0 can mean the start of the range or a slider the skin lacks.
int SkinWindow::GetSliderPos(const QString& name) const
{
    const SkinSlider* slider = FindSlider(name);
    return slider ? slider->value() : 0;
}

void SkinWindow::EnableButton(const QString& name, bool enable)
{
    if (SkinButton* button = FindButton(name))
        button->setEnabled(enable);
}

void SkinWindow::OnProgressClicked(const QString&) {}
void SkinWindow::OnButtonClicked(const QString&) {}
void SkinWindow::OnSliderChanged(const QString&, int, int) {}
void SkinWindow::OnLabelClicked(const QString&) {}
// A slider sends its name with a point in its own coordinates; the window's background sends an
// empty name with a point in window coordinates.
void SkinWindow::OnHover(const QString&, int, int) {}
void SkinWindow::OnRightButtonUp(const QPoint&) {}
void SkinWindow::OnEjectClick(const QPoint&) {}

// A number outside the list is dropped, so a report that matches no present button does nothing.
void SkinWindow::ButtonClicked(int number)
{
    if (number >= 0 && number < static_cast<int>(mButtons.size()))
        OnButtonClicked(mButtons[static_cast<size_t>(number)]->name);
}

void SkinWindow::SliderChanged(int number, int code, int position)
{
    if (number >= 0 && number < static_cast<int>(mSliders.size()))
        OnSliderChanged(mSliders[static_cast<size_t>(number)]->name, code, position);
}

void SkinWindow::LabelClicked(int number)
{
    if (number >= 0 && number < static_cast<int>(mLabels.size()))
        OnLabelClicked(mLabels[static_cast<size_t>(number)]->name);
}

void SkinWindow::ProgressClicked(int number)
{
    if (number >= 0 && number < static_cast<int>(mProgressBars.size()))
        OnProgressClicked(mProgressBars[static_cast<size_t>(number)]->name);
}

// Queued, so OnRightButtonUp runs from the event loop after the current mouse event has been dealt
// with. The point is captured by value, and Qt drops the call if the window is destroyed first.
void SkinWindow::PostRightButtonUp(const QPoint& screenPoint)
{
    QMetaObject::invokeMethod(
        this, [this, screenPoint] { OnRightButtonUp(screenPoint); }, Qt::QueuedConnection);
}

void SkinWindow::PostEjectClick(const QPoint& screenPoint)
{
    QMetaObject::invokeMethod(
        this, [this, screenPoint] { OnEjectClick(screenPoint); }, Qt::QueuedConnection);
}

void SkinWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shown, a window gives its keys to its first button unless it holds them itself.
    if (!focusWidget())
        setFocus(Qt::OtherFocusReason);
}

void SkinWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A translucent window is not cut to its mask on screen, so painting outside it would show.
    // Without a mask there is nothing to clip to.
    if (testAttribute(Qt::WA_TranslucentBackground) && !mask().isEmpty())
        painter.setClipRegion(mask());
    DrawPicture(painter, mNormal, 0, 0, width(), height());
}

void SkinWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The background is the window's caption: let the window manager move it, or move it here
    // when there is none that can.
    QWindow* window = windowHandle();
    // Once the system has taken over the move, mDragging stays unset and the handlers below do not
    // move the window as well.
    if (window && window->startSystemMove())
        return;
    mDragging = true;
    // The grab is measured from the frame's corner, the point move() places. Pressed at (130, 70)
    // with the window at (100, 50) it is (30, 20), and a pointer at (200, 90) then puts the window
    // at (170, 70).
    mDragGrab = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void SkinWindow::mouseMoveEvent(QMouseEvent* event)
{
    // The button is checked besides the flag, so a release that never arrived here does not leave
    // the window stuck to the pointer. A move that drags is not reported as hover.
    if (mDragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - mDragGrab);
        return;
    }
    QWidget::mouseMoveEvent(event);
    const QPoint at = event->position().toPoint();
    OnHover(QString(), at.x(), at.y());
}

void SkinWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        mDragging = false;
    // Sent in screen coordinates and only posted, so the base handler below finishes before
    // OnRightButtonUp runs.
    if (event->button() == Qt::RightButton)
        PostRightButtonUp(event->globalPosition().toPoint());
    QWidget::mouseReleaseEvent(event);
}
