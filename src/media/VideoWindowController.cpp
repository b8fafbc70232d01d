/*
 * Keeps at most one video window and moves it between a normal window and a borderless full
 * screen. Create begins with Destroy, and Destroy goes through LeaveFullScreen, so full-screen
 * state does not carry over to the next window. EnterFullScreen saves the geometry that
 * LeaveFullScreen puts back. For the idle cursor, mouse activity stamps mLastActivity, the timer
 * compares that stamp with the clock, and mCursorHidden records whether the blank cursor is set.
 */
#include "media/VideoWindowController.h"

#include "media/MediaMath.h"
#include "media/VideoOutput.h"
#include "platform/Clock.h"

#include <QGuiApplication>
#include <QScreen>

VideoWindowController::VideoWindowController(Clock& clock, bool& raiseVideoNext,
                                             std::function<QWidget*()> owner)
    : mClock(clock), mRaiseVideoNext(raiseVideoNext), mOwner(std::move(owner))
{
    mCursorTimer.setInterval(kCursorCheckMs);
    connect(&mCursorTimer, &QTimer::timeout, this, &VideoWindowController::OnCursorTimer);
}

VideoWindowController::~VideoWindowController() = default;

VideoWindow* VideoWindowController::Create(VideoWindowHost& host, int backend,
                                           VideoWindow::Arrows arrows)
{
    Destroy();
    mWindow = std::make_unique<VideoWindow>(host, backend, arrows);
    // The handler holds a bare `this`, which works because the controller owns the window and so
    // outlives it.
    mWindow->SetActivityHandler([this] {
        if (mFullScreen)
            ShowCursorNow();
    });
    return mWindow.get();
}

void VideoWindowController::PlaceAbove(int ownerTop)
{
    if (!mWindow)
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    QRect initial = InitialVideoRect(work, ownerTop);
    // An empty rectangle would leave nothing to see. On the 1024 x 768 fallback area this gives
    // 480 x 360 at (100, 5).
    if (initial.width() < 1 || initial.height() < 1)
        initial = QRect(work.left() + 100, work.top() + 5, 480, 360);
    mWindow->setGeometry(initial);
}

void VideoWindowController::Destroy()
{
    if (!mWindow)
        return;
    mWindow->hide();
    // Has to run while mWindow still exists: ShowCursorNow clears mCursorHidden only with a
    // window, and a flag left set would make HideCursorNow do nothing for the next one.
    LeaveFullScreen(false);
    // LeaveFullScreen returns early for a normal window, so an idle check started there is stopped
    // here.
    mCursorTimer.stop();
    mWindow.reset();
    if (QWidget* owner = mOwner())
        owner->update();
}

bool VideoWindowController::Resize(const QSize& picture, int multiplier, int divider)
{
    if (!mWindow || picture.isEmpty() || divider == 0)
        return false;
    // Multiplied before dividing because these are integers: 720 x 576 at 1/2 gives 360 x 288,
    // while 1 / 2 taken first would be 0.
    QSize size(picture.width() * multiplier / divider, picture.height() * multiplier / divider);
    // Never larger than the work area (a 1080 picture on a 1024-line screen): scaled down
    // with its shape kept.
    const QScreen* screen =
        mWindow->screen() ? mWindow->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QSize area = screen->availableGeometry().size();
        // One side too large is enough: 3840 x 2160 on a 1280 x 1024 area becomes 1280 x 720.
        if (size.width() > area.width() || size.height() > area.height())
            size = size.scaled(area, Qt::KeepAspectRatio);
    }
    mWindow->resize(size);
    return true;
}

bool VideoWindowController::EnterFullScreen(const QSize& picture, bool still)
{
    if (!mWindow)
        return false;
    if (mFullScreen)
        return true;
    // Read before the flags and state change, or the full-screen rectangle would be saved as the
    // place to return to.
    mSavedGeometry = mWindow->geometry();
    const QScreen* screen =
        mWindow->screen() ? mWindow->screen() : QGuiApplication::primaryScreen();
    const QRect full = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    mWindow->SetVideoMode();
    // Borderless and covering the screen, with or without a window manager to ask.
    mWindow->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    mWindow->setGeometry(full);
    mWindow->setWindowState(Qt::WindowFullScreen);
    // Qt hides a widget when its window flags change, so it must be shown again.
    mWindow->show();
    mWindow->Output()->SetPictureRect(
        picture.isEmpty() ? QRect()
                          : FullScreenPlacement(picture.width(), picture.height(), full.width(),
                                                full.height(), still));
    mFullScreen = true;
    mHideOwnerNext = true;
    if (!still)
        StartIdleCheck();
    return true;
}

bool VideoWindowController::LeaveFullScreen(bool show)
{
    if (!mWindow || !mFullScreen)
        return false;
    mWindow->setWindowState(Qt::WindowNoState);
    mWindow->setWindowFlags(Qt::Window);
    if (mSavedGeometry.isValid())
        mWindow->setGeometry(mSavedGeometry);
    mWindow->Output()->SetPictureRect(QRect());
    mCursorTimer.stop();
    mFullScreen = false;
    if (QWidget* owner = mOwner()) {
        owner->show();
        owner->raise();
    }
    // The flag change above has hidden the window; without `show` it stays hidden, as Destroy
    // wants.
    if (show)
        mWindow->show();
    ShowCursorNow();
    return true;
}

void VideoWindowController::StartIdleCheck()
{
    mLastActivity = mClock.Milliseconds();
    mCursorTimer.start();
}

void VideoWindowController::OnCursorTimer()
{
    // The limit must be passed, not just reached: with activity at 0, a tick at 100000 ms leaves
    // the cursor and the one at 150000 hides it.
    if (mFullScreen && mClock.Milliseconds() - mLastActivity > kCursorIdleMs)
        HideCursorNow();
}

void VideoWindowController::ShowCursorNow()
{
    if (mCursorHidden && mWindow) {
        mWindow->unsetCursor();
        mWindow->Output()->unsetCursor();
        mCursorHidden = false;
    }
    // Stamped even when the cursor was visible already, or moving the mouse would not put off the
    // hiding.
    mLastActivity = mClock.Milliseconds();
}

void VideoWindowController::HideCursorNow()
{
    if (!mCursorHidden && mWindow) {
        mWindow->setCursor(Qt::BlankCursor);
        mWindow->Output()->setCursor(Qt::BlankCursor);
        mCursorHidden = true;
    }
}

void VideoWindowController::ToggleOwnerOnTop()
{
    QWidget* owner = mOwner();
    // Returns before either flag flips, so a click without a window or an owner does not use up a
    // turn.
    if (!mWindow || !owner)
        return;
    if (mFullScreen) {
        if (mHideOwnerNext) {
            owner->hide();
        } else {
            owner->show();
            owner->raise();
        }
        mHideOwnerNext = !mHideOwnerNext;
        return;
    }
    if (mRaiseVideoNext) {
        mWindow->raise();
    } else {
        owner->show();
        owner->raise();
    }
    mRaiseVideoNext = !mRaiseVideoNext;
}
