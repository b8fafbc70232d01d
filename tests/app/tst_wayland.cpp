// The player on Wayland, as most Debian desktops run it: the real player on a headless Weston
// (pixman, a plain green desktop), looked at through the compositor's own screenshots.
#include "support/TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {
constexpr QRgb kDesktop = 0xff00ff00;
// Passed to the compositor as --socket and to its clients as WAYLAND_DISPLAY. The two must match,
// because clients look for a file of this name in the runtime folder.
const QString kSocket = QStringLiteral("marvolin-test-wayland");

// Nearly pure green counts as bare desktop, with a small tolerance: (29, 226, 29) still passes,
// while a red of 30 makes the pixel count as drawn.
bool Desktop(QRgb p)
{
    return qRed(p) < 30 && qGreen(p) > 225 && qBlue(p) < 30;
}
} // namespace

class TestWayland : public QObject {
    Q_OBJECT
    QTemporaryDir mDir;
    // Declared after mDir, so it is destroyed first and the folder outlives the compositor that
    // uses it.
    QProcess mWeston;
    // One environment for the compositor, the screenshot tool and both players, filled once in
    // initTestCase().
    QProcessEnvironment mEnv;

    QString Path(const char* name) const { return mDir.filePath(QLatin1String(name)); }
    // The whole output as the compositor draws it.
    QImage Screenshot()
    {
        // The tool chooses the file name itself and writes to its working directory. Old pictures
        // are removed first, so that the one found afterwards is the new one.
        const QDir shots(Path("shots"));
        for (const QString& old : shots.entryList({QStringLiteral("*.png")}))
            QFile::remove(shots.filePath(old));
        QProcess shooter;
        shooter.setProcessEnvironment(mEnv);
        shooter.setWorkingDirectory(shots.path());
        shooter.start(QStringLiteral("weston-screenshooter"), {});
        // A tool that hangs or fails gives a null image. The waiting loops below take that as "not
        // yet" and try again.
        if (!shooter.waitForFinished(10000) || shooter.exitCode() != 0)
            return {};
        const QStringList taken = shots.entryList({QStringLiteral("*.png")});
        return taken.isEmpty() ? QImage() : QImage(shots.filePath(taken.constFirst()));
    }
    // The smallest rectangle holding every pixel that is not the desktop's.
    static QRect Drawn(const QImage& shot, const QRect& leaving = QRect())
    {
        // Starts as a null rectangle, which a union ignores, so a wholly green screen returns a
        // null one. Pixels inside `leaving` are skipped, which lets a second window be found while
        // the first is still up.
        QRect box;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (!Desktop(shot.pixel(x, y)) && !leaving.contains(x, y))
                    box |= QRect(x, y, 1, 1);
        return box;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty())
            QSKIP("weston is not installed");
        QDir().mkpath(Path("run"));
        QDir().mkpath(Path("shots"));
        QDir().mkpath(Path("config"));
        // The XDG rules ask for a runtime folder that only its owner can enter.
        QFile::setPermissions(Path("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner);
        QFile ini(Path("weston.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // No panel, lock, idle blanking or animation: anything besides the green that Drawn()
        // finds must then belong to a client.
        ini.write("[core]\nidle-time=0\n[shell]\nbackground-color=0xff00ff00\n"
                  "panel-position=none\nlocking=false\nanimation=none\nstartup-animation=none\n");
        ini.close();
        mEnv = QProcessEnvironment::systemEnvironment();
        // Without DISPLAY a client cannot end up on an X server of the machine that runs the test.
        mEnv.remove(QStringLiteral("DISPLAY"));
        mEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), Path("run"));
        mEnv.insert(QStringLiteral("WAYLAND_DISPLAY"), kSocket);
        mEnv.insert(QStringLiteral("XDG_CONFIG_HOME"), Path("config"));
        mEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        // GStreamer's fakesink drops what it is given, so no sound device is needed.
        mEnv.insert(QStringLiteral("MARVOLIN_AUDIO_SINK"), QStringLiteral("fakesink"));
        mWeston.setProcessEnvironment(mEnv);
        mWeston.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // --debug lets a client take screenshots.
        mWeston.start(QStringLiteral("weston"),
                      {QStringLiteral("--backend=headless-backend.so"),
                       QStringLiteral("--use-pixman"), QStringLiteral("--width=1024"),
                       QStringLiteral("--height=768"), QStringLiteral("--socket=") + kSocket,
                       QStringLiteral("--config=") + Path("weston.ini"), QStringLiteral("--debug"),
                       QStringLiteral("--log=") + Path("weston.log")});
        QVERIFY(mWeston.waitForStarted());
        // A started process is not yet listening. The socket file shows that clients can connect,
        // so it is awaited before the first screenshot.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(Path("run") + QLatin1Char('/') + kSocket),
                                 10000);
        // The desktop is up when its background shows.
        QTRY_VERIFY_WITH_TIMEOUT(Desktop(Screenshot().pixel(10, 10)), 10000);
    }
    void cleanupTestCase()
    {
        // After a skipped or failed start there is no process to stop. Otherwise it gets five
        // seconds to end before it is killed.
        if (mWeston.state() != QProcess::NotRunning) {
            mWeston.terminate();
            if (!mWeston.waitForFinished(5000))
                mWeston.kill();
        }
    }

    // The skin's shape: the desktop shows wherever the mask is white, inside the window's
    // rectangle too (it was drawn as an opaque rectangle); then a clip plays in its window.
    void shapedPlayerAndItsVideo()
    {
        // Thirty seconds of plain red, long enough to be still playing while the 15-second wait
        // below takes its screenshots.
        QProcess ff;
        ff.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                  QStringLiteral("-i"), QStringLiteral("color=c=red:size=320x240:duration=30"),
                  QStringLiteral("-c:v"), QStringLiteral("mpeg4"), Path("red.mkv")});
        QVERIFY(ff.waitForFinished(60000) && ff.exitCode() == 0);

        QProcess player;
        player.setProcessEnvironment(mEnv);
        player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        player.start(testsupport::BuildDir() + QStringLiteral("/marvolin"), {});
        QVERIFY(player.waitForStarted());
        const QImage mask(QFile::decodeName(qgetenv("MARVOLIN_SOURCE_DIR")) +
                          QStringLiteral("/skin/skin1_mask.png"));
        QVERIFY(!mask.isNull());
        QImage shot;
        QRect window;
        // Polls until the drawn area is exactly as large as the mask. `shot` and `window` are
        // captured by reference and keep the matching screenshot for the comparison below.
        QVERIFY(QTest::qWaitFor(
            [&] {
                shot = Screenshot();
                window = shot.isNull() ? QRect() : Drawn(shot);
                return window.size() == mask.size();
            },
            15000));
        int wrong = 0;
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < mask.width(); ++x) {
                // Pure white in the mask means outside the skin, where the desktop must show;
                // anywhere else it must not. A disagreement either way adds one to `wrong`.
                const bool outside = qRed(mask.pixel(x, y)) == 255 &&
                                     qGreen(mask.pixel(x, y)) == 255 &&
                                     qBlue(mask.pixel(x, y)) == 255;
                wrong += outside != Desktop(shot.pixel(window.topLeft() + QPoint(x, y)));
            }
        // Fewer than one pixel in 200 may differ: a mask of 400x200 would allow 399.
        QVERIFY2(wrong < mask.width() * mask.height() / 200, qPrintable(QString::number(wrong)));

        // A clip handed over by a second start: its whole picture is shown, in a window of its
        // own (with a title bar, as on X11).
        QProcess second;
        second.setProcessEnvironment(mEnv);
        second.start(testsupport::BuildDir() + QStringLiteral("/marvolin"), {Path("red.mkv")});
        // The second process has to end by itself, leaving the clip to the player already running.
        QVERIFY(second.waitForFinished(15000));
        QRect video;
        QVERIFY(QTest::qWaitFor(
            [&] {
                shot = Screenshot();
                // The first player's rectangle is left out, so the box grows around the new window
                // alone. It may exceed 320x240 because of the title bar.
                video = shot.isNull() ? QRect() : Drawn(shot, window);
                return video.width() >= 320 && video.height() >= 240;
            },
            15000));
        int red = 0;
        for (int y = video.top(); y <= video.bottom(); ++y)
            for (int x = video.left(); x <= video.right(); ++x) {
                const QRgb p = shot.pixel(x, y);
                red += qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
            }
        // Counts red pixels instead of their share of the window, since the title bar adds others:
        // 95% of 76,800 is 72,960. The colour limits leave room for changes made by the encoding.
        QVERIFY2(
            red >= 320 * 240 * 95 / 100,
            qPrintable(
                QStringLiteral("%1 of %2x%3").arg(red).arg(video.width()).arg(video.height())));
        // On Unix this sends SIGTERM, and the player must answer it with an orderly exit and code
        // 0.
        player.terminate();
        QVERIFY(player.waitForFinished(15000));
        QCOMPARE(player.exitCode(), 0);
    }
};

MARVOLIN_TEST_MAIN(TestWayland)
#include "tst_wayland.moc"
