/*
 * Shows the DVD picture in a top-level window and hands keys, mouse and close requests to the
 * engine. The VideoOutput child covers the whole window, so mouse events land on it first; the
 * event filter maps them to window coordinates and feeds them to the window's own handlers. Those
 * use ToVideo to get from window to frame coordinates before the engine sees a position.
 */
#include "dvd/DvdVideoWindow.h"

#include "dvd/DvdEngine.h"
#include "media/VideoOutput.h"

#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>

DvdVideoWindow::DvdVideoWindow(DvdEngine& engine, int backend)
    : QWidget(nullptr, Qt::Window), mEngine(engine)
{
    setObjectName(QStringLiteral("EventWindow"));
    setWindowTitle(QStringLiteral("Video Window"));
    setWindowIcon(QIcon(QStringLiteral(":/marvolin/marvolin.png")));
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    // Without tracking, here and on the output, moves would arrive only while a button is held.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    mOutput = new VideoOutput(this, static_cast<VideoOutput::Backend>(backend));
    mOutput->setMouseTracking(true);
    mOutput->installEventFilter(this);
    mOutput->setGeometry(rect());
}

// Gives the frame pixel under a window position, or (-1, -1) outside the picture. With a picture
// 1440 wide starting at x 240 and a frame 720 wide, x 600 becomes (600 - 240) * 720 / 1440 = 180.
QPoint DvdVideoWindow::ToVideo(const QPoint& window) const
{
    const QSize native = mOutput->NativeSize();
    QRect picture = mOutput->PictureRect();
    // With no picture rectangle yet, the whole output stands in for it.
    if (picture.isEmpty())
        picture = mOutput->rect();
    const QPoint inOutput = mOutput->mapFrom(this, window);
    if (native.isEmpty() || picture.isEmpty() || !picture.contains(inOutput))
        return QPoint(-1, -1);
    // The frame's own size (before the display aspect) is what the disc's buttons are given in.
    const QSize coded = mOutput->CodedSize().isEmpty() ? native : mOutput->CodedSize();
    return QPoint((inOutput.x() - picture.left()) * coded.width() / picture.width(),
                  (inOutput.y() - picture.top()) * coded.height() / picture.height());
}

void DvdVideoWindow::closeEvent(QCloseEvent* event)
{
    // Only the player's close takes the window away (it deletes the engine).
    event->ignore();
    mEngine.RequestClose();
}

// Letters act here as in the player window, full screen included.
void DvdVideoWindow::keyPressEvent(QKeyEvent* event)
{
    // Keys that produce no text, such as the arrows, are passed on only at their release, by key
    // code.
    if (!event->text().isEmpty())
        mEngine.OnChar(event->text().at(0));
    event->accept();
}

void DvdVideoWindow::keyReleaseEvent(QKeyEvent* event)
{
    mEngine.OnKeyUp(event->key());
    event->accept();
}

void DvdVideoWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (mEngine.FullScreen())
        mEngine.ShowCursorNow();
    const QPoint video = ToVideo(event->position().toPoint());
    // Moves over the black borders are dropped, whereas a left release there still reaches the
    // engine, as (-1, -1).
    if (video.x() >= 0)
        mEngine.OnMouseMove(video);
    event->accept();
}

void DvdVideoWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (mEngine.FullScreen())
        mEngine.ShowCursorNow();
    if (event->button() == Qt::LeftButton)
        mEngine.OnLeftRelease(ToVideo(event->position().toPoint()));
    else if (event->button() == Qt::RightButton)
        mEngine.ShowDvdMenu(event->position().toPoint());
    event->accept();
}

void DvdVideoWindow::resizeEvent(QResizeEvent* event)
{
    // The picture fills the window; in full screen the engine places it inside.
    mOutput->setGeometry(rect());
    QWidget::resizeEvent(event);
}

bool DvdVideoWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The picture reports the mouse as the window itself would.
    if (watched == mOutput) {
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Only the local position is remapped; buttons, modifiers and the global position
            // stay. The event can live on the stack because the handler is called directly and
            // finishes before it goes away.
            QMouseEvent mapped(mouse->type(), mOutput->mapTo(this, mouse->position().toPoint()),
                               mouse->globalPosition(), mouse->button(), mouse->buttons(),
                               mouse->modifiers());
            if (event->type() == QEvent::MouseMove)
                mouseMoveEvent(&mapped);
            else
                mouseReleaseEvent(&mapped);
            // Ends delivery here, so the output does not handle the same event again and pass it
            // up to the window.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
