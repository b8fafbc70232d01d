#include "media/VideoWindow.h"

#include "media/MediaEngine.h"
#include "media/VideoOutput.h"
#include "platform/Commands.h"

#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

VideoWindow::VideoWindow(MediaEngine& engine, int backend)
    : QWidget(nullptr, Qt::Window), mEngine(engine)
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
    mOutput = new VideoOutput(nullptr, static_cast<VideoOutput::Backend>(backend));
    mOutput->setMouseTracking(true);
    mOutput->installEventFilter(this);
    mScroller->setWidget(mOutput);
    mScroller->viewport()->installEventFilter(this);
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
    mScroller->setWidgetResizable(false);
    mScroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mScroller->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mOutput->resize(size);
    mScroller->horizontalScrollBar()->setValue(0);
    mScroller->verticalScrollBar()->setValue(0);
}

void VideoWindow::closeEvent(QCloseEvent* event)
{
    // The player closes the source, which takes this window away.
    event->ignore();
    mEngine.RequestClose();
}

void VideoWindow::keyPressEvent(QKeyEvent* event)
{
    if (!event->text().isEmpty())
        mEngine.OnChar(event->text().at(0));
    event->accept();
}

void VideoWindow::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        mEngine.OnKeyUp(Qt::Key_Escape);
    event->accept();
}

void VideoWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (mEngine.FullScreen())
        mEngine.ShowCursorNow();
    if (event->button() == Qt::LeftButton)
        mEngine.ToggleOwnerOnTop();
    else if (event->button() == Qt::RightButton)
        mEngine.ShowVideoMenu(event->globalPosition().toPoint());
}

void VideoWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (mEngine.FullScreen())
        mEngine.ShowCursorNow();
    QWidget::mouseMoveEvent(event);
}

bool VideoWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The picture and the scroll area report the mouse as the window itself would.
    if (event->type() == QEvent::MouseMove && mEngine.FullScreen())
        mEngine.ShowCursorNow();
    if (event->type() == QEvent::MouseButtonRelease) {
        mouseReleaseEvent(static_cast<QMouseEvent*>(event));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
