// What both engines do with their video window, whatever plays in it: making it and placing it
// above the player window, sizing it to the picture, full screen with the picture placed
// inside, hiding the idle cursor there, and the clicks that bring the player window or the
// picture to the front. Each engine keeps one and owns its window through it. UI thread only.
#pragma once

#include "media/VideoWindow.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

class Clock;

class VideoWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr int kCursorCheckMs = 50000;
    static constexpr int kCursorIdleMs = 100000;

    // `raiseVideoNext`: the process-wide toggle of windowed clicks (each engine kind has its
    // own); when set, the next click raises the picture, else the player window. `owner`
    // answers the player window, or null.
    VideoWindowController(Clock& clock, bool& raiseVideoNext, std::function<QWidget*()> owner);
    ~VideoWindowController() override;

    VideoWindow* Window() const { return mWindow.get(); }
    // A new hidden window (the old one goes first).
    VideoWindow* Create(VideoWindowHost& host, int backend, VideoWindow::Arrows arrows);
    // The first place: from the work area's left + 100 and top + 5 down to the player window's
    // top (`ownerTop`); a small window there when the player sits at the very top.
    void PlaceAbove(int ownerTop);
    // Out of full screen, hidden and deleted. The graph must not use its sink any more.
    void Destroy();

    // The window as `multiplier / divider` times `picture`; false without a window or size.
    bool Resize(const QSize& picture, int multiplier, int divider);

    // Whether the window covers the screen now.
    bool FullScreen() const { return mFullScreen; }
    // Covers the window's screen, the picture placed inside as FullScreenPlacement says (an
    // empty `picture`: fitted, keeping its shape, when it comes). The idle cursor is hidden
    // over videos, never over `still` images. The next full-screen click hides the player.
    bool EnterFullScreen(const QSize& picture, bool still);
    // Back to where the window was, the picture filling it, the player window shown and
    // raised, the cursor shown; `show`: the window too. False when not in full screen.
    bool LeaveFullScreen(bool show);

    // The idle check in full screen: every kCursorCheckMs, the cursor hides after more than
    // kCursorIdleMs without mouse activity.
    bool IdleCheckOn() const { return mCursorTimer.isActive(); }
    void StartIdleCheck();
    void StopIdleCheck() { mCursorTimer.stop(); }
    void OnCursorTimer();
    // Mouse activity: the cursor is shown and the idle time starts again.
    void ShowCursorNow();
    void HideCursorNow();
    bool CursorHidden() const { return mCursorHidden; }

    // A left click on the picture. In full screen: hides and shows the player window in turn;
    // in a window: raises the player window and the picture in turn, across engines.
    void ToggleOwnerOnTop();
    // After the pop-up menu: the next full-screen click hides the player window.
    void ArmOwnerHide() { mHideOwnerNext = true; }

private:
    Clock& mClock;
    bool& mRaiseVideoNext;
    std::function<QWidget*()> mOwner;
    std::unique_ptr<VideoWindow> mWindow;
    bool mFullScreen = false;
    bool mHideOwnerNext = true;
    QRect mSavedGeometry;
    std::int64_t mLastActivity = 0;
    bool mCursorHidden = false;
    QTimer mCursorTimer;
};
