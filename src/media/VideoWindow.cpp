#include "media/VideoWindow.h"

#include "media/VideoOutput.h"

#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

VideoWindow::VideoWindow(VideoWindowHost& host, int backend, Arrows arrows)
    : QWidget(nullptr, Qt::Window), mHost(host)
{
    setWindowTitle(QStringLiteral("Video Window"));
    setWindowIcon(QIcon(QStringLiteral(":/marvolin/marvolin.png")));
    setAttribute(Qt::WA_DeleteOnClose, false);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    setMouseTracking(true);

    mScroller = new QScrollArea(this);
    mScroller->setFrameShape(QFrame::NoFrame);
    mScroller->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    mScroller->setPalette(black);
    mScroller->viewport()->setMouseTracking(true);
    if (arrows == Arrows::ToHost) {
        setFocusPolicy(Qt::StrongFocus);
        mScroller->setFocusPolicy(Qt::NoFocus);
    }
    mOutput = new VideoOutput(nullptr, static_cast<VideoOutput::Backend>(backend));
    mOutput->setMouseTracking(true);
    mOutput->installEventFilter(this);
    mScroller->setWidget(mOutput);
    mScroller->viewport()->installEventFilter(this);
    mScroller->installEventFilter(this); // its arrow keys, when nothing scrolls
    SetVideoMode();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mScroller);
}

void VideoWindow::SetVideoMode()
{
    mScroller->setWidgetResizable(true);
    mScroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mScroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void VideoWindow::SetStillSize(const QSize& size)
{
    if (size.isEmpty()) {
        SetVideoMode();
        return;
    }
    // Resizing by the scroll area has to be off before the resize below, or it would stretch the
    // picture back to the viewport.
    mScroller->setWidgetResizable(false);
    mScroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mScroller->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mOutput->resize(size);
    mScroller->horizontalScrollBar()->setValue(0);
    mScroller->verticalScrollBar()->setValue(0);
}

// Scales a point from the picture rectangle to decoded pixels. With a 720 x 576 frame shown at
// 1440 x 1152 from (0, 0), point (720, 576) gives (360, 288). The division rounds down, so the
// last column, 1439, gives 719 and stays inside the frame.
QPoint VideoWindow::ToVideo(const QPoint& window) const
{
    const QSize native = mOutput->NativeSize();
    QRect picture = mOutput->PictureRect();
    if (picture.isEmpty())
        picture = mOutput->rect();
    const QPoint inOutput = mOutput->mapFrom(this, window);
    if (native.isEmpty() || picture.isEmpty() || !picture.contains(inOutput))
        return QPoint(-1, -1);
    // The frame's own size (before the display aspect) is what a disc's buttons are given in.
    const QSize coded = mOutput->CodedSize().isEmpty() ? native : mOutput->CodedSize();
    return QPoint((inOutput.x() - picture.left()) * coded.width() / picture.width(),
                  (inOutput.y() - picture.top()) * coded.height() / picture.height());
}

void VideoWindow::closeEvent(QCloseEvent* event)
{
    // Only the player's close takes the window away (it deletes the engine).
    event->ignore();
    mHost.RequestClose();
}

bool VideoWindow::Scrolls() const
{
    return !mScroller->widgetResizable();
}

// Letters act here as in the player window, full screen included; keys without a character
// (arrows, media keys) go to the host as keys.
void VideoWindow::keyPressEvent(QKeyEvent* event)
{
    if (!event->text().isEmpty())
        mHost.OnVideoChar(event->text().at(0));
    else
        mHost.OnVideoKeyDown(event->key());
    event->accept();
}

void VideoWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        mHost.OnVideoDoubleClick();
    event->accept();
}

void VideoWindow::wheelEvent(QWheelEvent* event)
{
    // A notch is 120; a touchpad sends parts of one, which add up.
    mWheel += event->angleDelta().y();
    for (; mWheel >= 120; mWheel -= 120)
        mHost.OnVideoKeyDown(Qt::Key_VolumeUp);
    for (; mWheel <= -120; mWheel += 120)
        mHost.OnVideoKeyDown(Qt::Key_VolumeDown);
    event->accept();
}

void VideoWindow::keyReleaseEvent(QKeyEvent* event)
{
    mHost.OnVideoKeyUp(event->key());
    event->accept();
}

void VideoWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (mActivity)
        mActivity();
    mHost.OnVideoMouseMove(event->position().toPoint());
    event->accept();
}

void VideoWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (mActivity)
        mActivity();
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        mHost.OnVideoLeftRelease(at);
    else if (event->button() == Qt::RightButton)
        mHost.OnVideoRightRelease(at, event->globalPosition().toPoint());
    event->accept();
}

bool VideoWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The picture and the scroll area report the mouse as the window itself would.
    const QEvent::Type type = event->type();
    if ((type == QEvent::MouseMove || type == QEvent::MouseButtonRelease ||
         type == QEvent::MouseButtonDblClick) &&
        watched->isWidgetType()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        QMouseEvent mapped(
            type, static_cast<QWidget*>(watched)->mapTo(this, mouse->position().toPoint()),
            mouse->globalPosition(), mouse->button(), mouse->buttons(), mouse->modifiers());
        if (type == QEvent::MouseMove)
            mouseMoveEvent(&mapped);
        else if (type == QEvent::MouseButtonRelease)
            mouseReleaseEvent(&mapped);
        else
            mouseDoubleClickEvent(&mapped);
        return true;
    }
    // Where nothing scrolls (a video, a picture that fits), the wheel and the arrows are the
    // window's own rather than the scroll area's.
    if (!Scrolls() && type == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        return true;
    }
    if (!Scrolls() && type == QEvent::KeyPress && watched == mScroller) {
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
