// The video window and its controller, shared by the clip and disc engines: full screen and
// back, the idle cursor, the clicks that bring the player or the picture forward, and the
// mouse and keys reaching the engine in the window's own coordinates. A real window on the X
// server; the host is a recorder standing in for an engine.
#include "gstreamer/Gst.h"
#include "media/MediaMath.h"
#include "media/VideoOutput.h"
#include "media/VideoWindowController.h"
#include "platform/Clock.h"
#include "support/TestMain.h"

#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace {
struct RecordingHost final : VideoWindowHost {
    QString typed;
    QList<int> keysUp;
    QList<int> keysDown; // without a character; the wheel's notches as volume keys
    int doubleClicks = 0;
    QList<QPoint> moves;
    QList<QPoint> leftReleases;
    QList<QPoint> rightReleases;
    QList<QPoint> rightScreens;
    int closes = 0;

    void OnVideoChar(QChar character) override { typed += character; }
    void OnVideoKeyUp(int key) override { keysUp << key; }
    void OnVideoKeyDown(int key) override { keysDown << key; }
    void OnVideoDoubleClick() override { ++doubleClicks; }
    void OnVideoMouseMove(const QPoint& window) override { moves << window; }
    void OnVideoLeftRelease(const QPoint& window) override { leftReleases << window; }
    void OnVideoRightRelease(const QPoint& window, const QPoint& screen) override
    {
        rightReleases << window;
        rightScreens << screen;
    }
    void RequestClose() override { ++closes; }
};
} // namespace

class TestVideoWindow : public QObject {
    Q_OBJECT

    ManualClock mClock{1000};
    bool mRaiseVideoNext = false;
    std::unique_ptr<QWidget> mPlayer;
    std::unique_ptr<VideoWindowController> mController;
    RecordingHost mHost;

    VideoWindow* MakeWindow(VideoWindow::Arrows arrows = VideoWindow::Arrows::Scroll)
    {
        VideoWindow* window =
            mController->Create(mHost, static_cast<int>(VideoOutput::Backend::Painting), arrows);
        mController->PlaceAbove(mPlayer->frameGeometry().top());
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            return nullptr;
        return window;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(EnsureGstreamer()); }
    void init()
    {
        mHost = RecordingHost();
        mPlayer = std::make_unique<QWidget>();
        mPlayer->setGeometry(300, 700, 400, 120);
        mPlayer->show();
        QVERIFY(QTest::qWaitForWindowExposed(mPlayer.get()));
        mController = std::make_unique<VideoWindowController>(mClock, mRaiseVideoNext,
                                                              [this] { return mPlayer.get(); });
    }
    void cleanup()
    {
        mController.reset();
        mPlayer.reset();
    }

    // Full screen covers the screen with the picture placed inside, asking twice changes
    // nothing, and leaving brings the window back where it was, the player shown.
    void fullScreenAndBack_data()
    {
        QTest::addColumn<bool>("still");
        QTest::newRow("video") << false;
        QTest::newRow("still image") << true;
    }
    void fullScreenAndBack()
    {
        QFETCH(bool, still);
        VideoWindow* window = MakeWindow();
        QVERIFY(window);
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(window->geometry(), InitialVideoRect(work, mPlayer->frameGeometry().top()));
        QTRY_VERIFY(window->geometry().isValid());
        const QRect before = window->geometry();

        const QSize picture(720, 576);
        QVERIFY(mController->EnterFullScreen(picture, still));
        QVERIFY(mController->EnterFullScreen(picture, still));
        QVERIFY(mController->FullScreen());
        const QRect screen = window->screen()->geometry();
        QTRY_COMPARE(window->geometry(), screen);
        QCOMPARE(window->Output()->PictureRect(),
                 FullScreenPlacement(picture.width(), picture.height(), screen.width(),
                                     screen.height(), still));
        QCOMPARE(mController->IdleCheckOn(), !still);

        mPlayer->hide();
        QVERIFY(mController->LeaveFullScreen(true));
        QVERIFY(!mController->FullScreen());
        QVERIFY(!mController->LeaveFullScreen(true));
        QTRY_COMPARE(window->geometry(), before);
        QCOMPARE(window->Output()->PictureRect(), window->Output()->rect());
        QVERIFY(!(window->windowFlags() & Qt::FramelessWindowHint));
        QVERIFY(window->isVisible());
        QVERIFY(mPlayer->isVisible());
        QVERIFY(!mController->IdleCheckOn());
    }

    // The cursor hides over a full-screen video after more than the idle time without the
    // mouse, comes back with the mouse, and never hides in a window (over a full-screen still
    // image the check does not run: fullScreenAndBack).
    void idleCursor()
    {
        VideoWindow* window = MakeWindow();
        QVERIFY(window);
        QVERIFY(mController->EnterFullScreen(QSize(320, 240), false));
        QTRY_COMPARE(window->geometry(), window->screen()->geometry());
        mClock.Advance(VideoWindowController::kCursorIdleMs);
        mController->OnCursorTimer();
        QVERIFY(!mController->CursorHidden());
        mClock.Advance(1);
        mController->OnCursorTimer();
        QVERIFY(mController->CursorHidden());
        QCOMPARE(window->Output()->cursor().shape(), Qt::BlankCursor);
        QTest::mouseMove(window->Output(), QPoint(41, 43));
        QTRY_VERIFY(!mController->CursorHidden());
        QCOMPARE(window->Output()->cursor().shape(), Qt::ArrowCursor);

        QVERIFY(mController->LeaveFullScreen(true));
        mClock.Advance(10 * VideoWindowController::kCursorIdleMs);
        mController->OnCursorTimer();
        QVERIFY(!mController->CursorHidden());
    }

    // Windowed clicks raise the picture and the player in turn, from whichever the shared
    // toggle says; in full screen they hide and show the player, and after the pop-up menu the
    // next click hides it.
    void clicksBringWindowsForward_data()
    {
        QTest::addColumn<bool>("raiseVideoFirst");
        QTest::newRow("clip engines (player first)") << false;
        QTest::newRow("disc engines (picture first)") << true;
    }
    void clicksBringWindowsForward()
    {
        QFETCH(bool, raiseVideoFirst);
        mRaiseVideoNext = raiseVideoFirst;
        VideoWindow* window = MakeWindow();
        QVERIFY(window);
        mController->ToggleOwnerOnTop();
        QCOMPARE(mRaiseVideoNext, !raiseVideoFirst);
        mController->ToggleOwnerOnTop();
        QCOMPARE(mRaiseVideoNext, raiseVideoFirst);
        QVERIFY(mPlayer->isVisible());

        QVERIFY(mController->EnterFullScreen(QSize(320, 240), false));
        mController->ToggleOwnerOnTop();
        QVERIFY(!mPlayer->isVisible());
        mController->ToggleOwnerOnTop();
        QVERIFY(mPlayer->isVisible());
        mController->ArmOwnerHide();
        mController->ToggleOwnerOnTop();
        QVERIFY(!mPlayer->isVisible());
        QCOMPARE(mRaiseVideoNext, raiseVideoFirst); // full-screen clicks leave it alone
        QVERIFY(mController->LeaveFullScreen(true));
        QVERIFY(mPlayer->isVisible());
    }

    // Keys, clicks on the picture (in the window's coordinates) and the close box reach the
    // host; the window stays until its engine takes it away. A disc's window keeps the focus
    // for the arrows; a clip's lets its scroll area have them.
    void inputReachesTheHost_data()
    {
        QTest::addColumn<bool>("arrowsToHost");
        QTest::newRow("clip window") << false;
        QTest::newRow("disc window") << true;
    }
    void inputReachesTheHost()
    {
        QFETCH(bool, arrowsToHost);
        VideoWindow* window =
            MakeWindow(arrowsToHost ? VideoWindow::Arrows::ToHost : VideoWindow::Arrows::Scroll);
        QVERIFY(window);
        QCOMPARE(window->focusPolicy() == Qt::StrongFocus, arrowsToHost);
        QCOMPARE(window->Scroller()->focusPolicy() == Qt::NoFocus, arrowsToHost);

        QTest::keyClick(window, Qt::Key_T);
        QTest::keyRelease(window, Qt::Key_Escape);
        QCOMPARE(mHost.typed, QStringLiteral("t"));
        QVERIFY(mHost.keysUp.contains(Qt::Key_Escape));

        const QPoint inOutput(30, 40);
        const QPoint inWindow = window->Output()->mapTo(window, inOutput);
        QTest::mouseClick(window->Output(), Qt::LeftButton, {}, inOutput);
        QCOMPARE(mHost.leftReleases, QList<QPoint>{inWindow});
        QTest::mouseClick(window->Output(), Qt::RightButton, {}, inOutput);
        QCOMPARE(mHost.rightReleases, QList<QPoint>{inWindow});
        QCOMPARE(mHost.rightScreens, QList<QPoint>{window->Output()->mapToGlobal(inOutput)});
        // A row of its own: a move to where the pointer already is is no move. Sent through the
        // window system layer, as a real move arrives.
        const QPoint to(arrowsToHost ? 50 : 60, 70);
        QTest::mouseMove(window->windowHandle(), window->Output()->mapTo(window, to));
        QTRY_VERIFY(mHost.moves.contains(window->Output()->mapTo(window, to)));

        // Over a video the arrows, the wheel and a double click are the host's (the player's
        // skip, volume and full screen), wherever the focus is.
        QWidget* focus = arrowsToHost ? static_cast<QWidget*>(window) : window->Scroller();
        QTest::keyClick(focus, Qt::Key_Right);
        QTest::keyClick(focus, Qt::Key_MediaPlay);
        QCOMPARE(mHost.keysDown, (QList<int>{Qt::Key_Right, Qt::Key_MediaPlay}));
        mHost.keysDown.clear();
        auto wheel = [&](int delta) {
            QWheelEvent event(inOutput, window->Output()->mapToGlobal(inOutput), {},
                              QPoint(0, delta), Qt::NoButton, {}, Qt::NoScrollPhase, false);
            QApplication::sendEvent(window->Scroller()->viewport(), &event);
        };
        wheel(120);
        wheel(-60); // half a notch each, as a touchpad sends
        wheel(-60);
        QCOMPARE(mHost.keysDown, (QList<int>{Qt::Key_VolumeUp, Qt::Key_VolumeDown}));
        QTest::mouseDClick(window->Output(), Qt::LeftButton, {}, inOutput);
        QCOMPARE(mHost.doubleClicks, 1);
        // A still image larger than the window scrolls with them instead.
        mHost.keysDown.clear();
        window->SetStillSize(QSize(4000, 3000));
        QTest::keyClick(window->Scroller(), Qt::Key_Right);
        wheel(-120);
        QVERIFY(mHost.keysDown.isEmpty());
        QVERIFY(window->Scroller()->horizontalScrollBar()->value() > 0);
        QVERIFY(window->Scroller()->verticalScrollBar()->value() > 0);

        window->close();
        QCOMPARE(mHost.closes, 1);
        QVERIFY(window->isVisible());
        mController->Destroy();
        QVERIFY(!mController->Window());
    }
};

MARVOLIN_TEST_MAIN(TestVideoWindow)
#include "tst_videowindow.moc"
