// The DVD engine with its window under a real X server: opening the generated disc shows its
// menu, the mouse and keys drive the disc's buttons, the window's close box and full screen, and
// the failure boxes of the graph building.
#include "dvd/DvdBookmarkFile.h"
#include "dvd/DvdDialogs.h"
#include "dvd/DvdEngine.h"
#include "media/MediaMath.h"
#include "media/VideoOutput.h"
#include "media/VideoWindow.h"
#include "platform/Clock.h"
#include "platform/Commands.h"

#include "support/ScriptedPrompts.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <QScreen>
#include <QSignalSpy>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <functional>
#include <mutex>

namespace {
QString Ifo(const char* disc)
{
    return QFile::decodeName(qgetenv("MARVOLIN_DVD_DIR")) + QLatin1Char('/') + QLatin1String(disc) +
           QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO");
}

class Owner : public DvdOwner {
public:
    Owner()
    {
        player.setGeometry(40, 560, 460, 150);
        player.show();
    }
    void PostCommand(int id) override { commands.push_back(id); }
    void PostRefresh() override { ++refreshes; }
    QWidget* OwnerWidget() override { return &player; }
    PlayerSettings Transport() const override
    {
        PlayerSettings t;
        t.videoOutput = QStringLiteral("painting");
        t.bookmarkFile = bookmarkFile;
        t.dvdRegion = region;
        return t;
    }
    void NoteProhibited() override { ++prohibited; }
    void RepaintPlayer() override { ++repaints; }
    QRect PlayerWindowRect() const override { return player.frameGeometry(); }
    const LanguageNameTable& LanguageNames() const override { return names; }
    void SetDvdRegion(int r) override { region = r; }

    QWidget player;
    LanguageNameTable names;
    QString bookmarkFile;
    int region = 0;
    std::vector<int> commands;
    int refreshes = 0;
    int prohibited = 0;
    int repaints = 0;
};

// White pixels in `band` of the picture scaled to 720 x 576; by default where the discs draw
// their subtitle captions.
int WhiteInCaptionBand(VideoWindow* window, const QRect& band = QRect(200, 420, 320, 80))
{
    const QImage frame = window->Output()->grab().toImage().scaled(720, 576);
    int white = 0;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x) {
            const QRgb p = frame.pixel(x, y);
            white += qRed(p) > 230 && qGreen(p) > 230 && qBlue(p) > 230;
        }
    return white;
}

bool Yellowish(QRgb p)
{
    return qRed(p) > 190 && qGreen(p) > 160 && qBlue(p) < 110;
}
} // namespace

class TestDvdEngine : public QObject {
    Q_OBJECT
private:
    ScriptedPrompts mPrompts;
    SteadyClock mClock;
    std::unique_ptr<Owner> mOwner;
    std::unique_ptr<DvdEngine> mEngine;

    // The player's opening sequence for a disc.
    bool OpenDisc(const QString& ifo)
    {
        mEngine = std::make_unique<DvdEngine>(*mOwner, mPrompts, mClock);
        mEngine->SetVolumePath(ifo);
        if (!mEngine->Open())
            return false;
        mEngine->SetVideoWindowTitle(QStringLiteral("DVD Video Window"));
        mEngine->SetDvdDirectory(ifo);
        mEngine->Play();
        mEngine->SelectSubpictureStream(0, false);
        return true;
    }
    // The disc opened and title 1 playing, as after a click on its menu button.
    bool PlayTitleOne()
    {
        if (!OpenDisc(Ifo("main")))
            return false;
        if (!QTest::qWaitFor([&] { return mEngine->StillOn(); }, 10000))
            return false;
        mEngine->PlayChapterInTitle(1, 1);
        return QTest::qWaitFor([&] { return mEngine->CurrentTitle() == 1 && !mEngine->InMenu(); },
                               10000);
    }
    // Runs `act` on the next modal dialog once it shows.
    static void OnDialog(std::function<void(QDialog*)> act)
    {
        QTimer::singleShot(0, [act] {
            for (int i = 0; i < 200; ++i) {
                if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                    act(dialog);
                    return;
                }
                QTest::qWait(20);
            }
        });
    }
    // A point of the disc's picture (720 x 576) in the video window.
    QPoint InWindow(int x, int y) const
    {
        const QWidget* output = mEngine->Window()->Output();
        return QPoint(x * output->width() / 720, y * output->height() / 576);
    }

private Q_SLOTS:
    void init()
    {
        mPrompts.calls.clear();
        mPrompts.boxAnswers.clear();
        mPrompts.onBox = nullptr;
        mOwner = std::make_unique<Owner>();
    }
    void cleanup()
    {
        mEngine.reset();
        mOwner.reset();
    }

    // Letters act in the disc's own window too: "t" shows the title menu there, "o" goes back
    // to the film; the player's commands ("j": go to chapter) reach the player.
    void keysInTheVideoWindow_data()
    {
        QTest::addColumn<bool>("fullScreen");
        QTest::newRow("window") << false;
        QTest::newRow("full screen") << true;
    }
    void keysInTheVideoWindow()
    {
        QFETCH(bool, fullScreen);
        QVERIFY(PlayTitleOne());
        VideoWindow* window = mEngine->Window();
        QVERIFY(window);
        if (fullScreen) {
            QVERIFY(mEngine->EnterFullScreen());
            QVERIFY(mEngine->FullScreen());
        }
        QTest::keyClick(window, Qt::Key_T);
        QTRY_VERIFY_WITH_TIMEOUT(mEngine->InMenu(), 5000);
        QTest::keyClick(window, Qt::Key_O);
        QTRY_VERIFY_WITH_TIMEOUT(!mEngine->InMenu() && mEngine->CurrentTitle() == 1, 5000);
        mOwner->commands.clear();
        QTest::keyClick(window, Qt::Key_J);
        QTest::keyClick(window, Qt::Key_K);
        QCOMPARE(mOwner->commands, (std::vector<int>{ID_DVD_PLAYCHAPTER, ID_CHANGE_SKIN}));
    }

    // The time display turns with the pictures. Title 1 is played from its start; the title time
    // of the picture on show is its time stamp less that of the first picture after the jump
    // (the title's start). Away from a second's turn (0.1 s either side) the display reads the
    // second of the picture on show.
    // On a silent sink and on the sound server, whose latency the pictures are shown late by.
    void timeDisplayFollowsThePictures_data()
    {
        QTest::addColumn<QByteArray>("audioSink");
        QTest::newRow("silent output") << QByteArray("fakesink");
        QTest::newRow("sound server") << QByteArray("pulsesink");
    }
    void timeDisplayFollowsThePictures()
    {
        QFETCH(QByteArray, audioSink);
        if (audioSink == "pulsesink" && qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("no sound server (PULSE_SERVER is not set)");
        const QByteArray before = qgetenv("MARVOLIN_AUDIO_SINK");
        qputenv("MARVOLIN_AUDIO_SINK", audioSink);
        const bool opened = OpenDisc(Ifo("main"));
        qputenv("MARVOLIN_AUDIO_SINK", before);
        QVERIFY(opened);
        QVERIFY(QTest::qWaitFor([&] { return mEngine->StillOn(); }, 10000));
        // The screen's sink: the painting output's own, or the overlay's inside its bin.
        GstElementPtr sink(gst_bin_get_by_name(GST_BIN(mEngine->Pipeline()), "Video Output"));
        if (!sink)
            sink.reset(gst_bin_get_by_name(GST_BIN(mEngine->Pipeline()), "Video Renderer"));
        QVERIFY(sink && !GST_IS_BIN(sink.get()));
        struct Start {
            std::mutex lock;
            bool flushed = false;
            GstClockTime pts = GST_CLOCK_TIME_NONE;
        } start;
        GstPadPtr pad(gst_element_get_static_pad(sink.get(), "sink"));
        const gulong probe = gst_pad_add_probe(
            pad.get(), GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
            [](GstPad*, GstPadProbeInfo* info, gpointer data) {
                auto* at = static_cast<Start*>(data);
                std::lock_guard<std::mutex> lock(at->lock);
                if (GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
                    (info->type & GST_PAD_PROBE_TYPE_EVENT_FLUSH) &&
                    GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
                    at->flushed = true;
                    at->pts = GST_CLOCK_TIME_NONE;
                } else if ((info->type & GST_PAD_PROBE_TYPE_BUFFER) && at->flushed &&
                           !GST_CLOCK_TIME_IS_VALID(at->pts)) {
                    at->pts = GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info));
                }
                return GST_PAD_PROBE_OK;
            },
            &start, nullptr);
        mEngine->PlayChapterInTitle(1, 1);
        QVERIFY(QTest::qWaitFor(
            [&] {
                std::lock_guard<std::mutex> lock(start.lock);
                return GST_CLOCK_TIME_IS_VALID(start.pts);
            },
            10000));
        GstClockTime first = GST_CLOCK_TIME_NONE;
        {
            std::lock_guard<std::mutex> lock(start.lock);
            first = start.pts;
        }
        QElapsedTimer timer;
        timer.start();
        QStringList wrong;
        int samples = 0;
        while (timer.elapsed() < 7000) {
            QTest::qWait(15);
            GstSample* raw = nullptr;
            g_object_get(sink.get(), "last-sample", &raw, nullptr);
            const std::int64_t shown = mEngine->CurrentSeconds();
            if (!raw)
                continue;
            GstBuffer* buffer = gst_sample_get_buffer(raw);
            const GstClockTime pts = buffer ? GST_BUFFER_PTS(buffer) : GST_CLOCK_TIME_NONE;
            gst_sample_unref(raw);
            if (!GST_CLOCK_TIME_IS_VALID(pts) || pts < first)
                continue;
            const double seconds = double(pts - first) / GST_SECOND;
            const double fraction = seconds - std::floor(seconds);
            if (fraction < 0.1 || fraction > 0.9)
                continue;
            ++samples;
            if (shown != std::int64_t(seconds))
                wrong << QStringLiteral("%1 s read %2").arg(seconds, 0, 'f', 2).arg(shown);
        }
        gst_pad_remove_probe(pad.get(), probe);
        QVERIFY2(samples > 200, qPrintable(QString::number(samples)));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1String(", "))));
    }

    // The helper reading the disc is killed while a title plays: one box says the disc could
    // not be read, the engine asks to close the disc, and the disc opens again afterwards.
    void helperKilledWhilePlaying()
    {
        QVERIFY(PlayTitleOne());
        const pid_t helper = mEngine->Navigator().HelperPid();
        QVERIFY(helper > 0);
        QVERIFY(::kill(helper, SIGKILL) == 0);
        QVERIFY(QTest::qWaitFor(
            [&] {
                return std::find(mOwner->commands.begin(), mOwner->commands.end(), ID_FILE_CLOSE) !=
                       mOwner->commands.end();
            },
            5000));
        const QStringList boxes = mPrompts.BoxTexts();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.front().startsWith(QStringLiteral("The disc could not be read")) &&
                     boxes.front().contains(QStringLiteral("signal 9")),
                 qPrintable(boxes.front()));
        // The window's paint and the engine's queries go on without the helper.
        QVERIFY(!mEngine->Navigator().IsOpen());
        QTest::qWait(200);
        mEngine.reset();
        mPrompts.calls.clear();
        QVERIFY(OpenDisc(Ifo("main")));
        QVERIFY(QTest::qWaitFor([&] { return mEngine->StillOn(); }, 10000));
        QVERIFY(mPrompts.calls.isEmpty());
    }

    void openShowsTheMenu()
    {
        QVERIFY(OpenDisc(Ifo("main")));
        VideoWindow* window = mEngine->Window();
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("DVD Video Window"));
        QCOMPARE(mEngine->State(), DvdEngine::Playing);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(window->geometry(), InitialVideoRect(work, mOwner->player.frameGeometry().top()));
        QTRY_VERIFY_WITH_TIMEOUT(mEngine->InMenu(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(mEngine->StillOn(), 10000);
        QTRY_VERIFY(window->Output()->HasFrame());
        QTest::qWait(300);
        // What the screen shows: the menu with the disc's yellow outline on button 1.
        const QImage shot = window->grab().toImage();
        shot.save(testsupport::BuildDir() + QStringLiteral("/dvd-window.png"));
        const QPoint outline = InWindow(103, 210);
        QVERIFY2(Yellowish(shot.pixel(outline)),
                 qPrintable(QString::number(shot.pixel(outline), 16)));
        QVERIFY(!Yellowish(shot.pixel(InWindow(403, 210))));
        // The menu's highlight shows; the title's subpictures are off, as the disc has them.
        QCOMPARE(mEngine->SubpictureShown(), 0);
        QVERIFY(mPrompts.calls.isEmpty());
    }

    // A forced subpicture shows with subtitles off, through the player's opening, and the menu
    // says subtitles are off; a title whose chain carries no subpicture stream offers none
    // (each listed grayed) and shows none.
    void forcedSubpicturesAndATitleWithout()
    {
        QVERIFY(OpenDisc(Ifo("forced")));
        VideoWindow* window = mEngine->Window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY_WITH_TIMEOUT(mEngine->CurrentTitle() == 1 && mEngine->CurrentSeconds() >= 1,
                                 10000);
        QTest::qWait(500);
        QCOMPARE(mEngine->SubpictureShown(), 0);
        int white = WhiteInCaptionBand(window);
        QVERIFY2(white > 300, qPrintable(QString::number(white)));
        const auto subtitles = [&] {
            std::unique_ptr<QMenu> menu = mEngine->BuildDvdMenu();
            QStringList items;
            for (QAction* a : menu->actions().at(10)->menu()->actions())
                if (!a->isSeparator())
                    items << a->text() + (a->isEnabled() ? QString() : QStringLiteral("(off)")) +
                                 (a->isChecked() ? QStringLiteral("(checked)") : QString());
            return items;
        };
        QCOMPARE(subtitles(), (QStringList{"Disable(checked)", "English", "Spanish"}));

        // Title 2 is told as its picture shows, after title 1's last second (its place items
        // came out of the subpicture overlay 1.6 s ahead of the pictures: at 2 s of title 1).
        QTRY_VERIFY_WITH_TIMEOUT(mEngine->CurrentTitle() == 2, 10000);
        const std::int64_t at = mEngine->CurrentSeconds();
        QVERIFY2(at >= 3 || at == 0, qPrintable(QString::number(at)));
        QTRY_VERIFY_WITH_TIMEOUT(mEngine->CurrentSeconds() == 0, 5000);
        QTest::qWait(400);
        QCOMPARE(subtitles(), (QStringList{"Disable(checked)", "English(off)", "Spanish(off)"}));
        white = WhiteInCaptionBand(window);
        QVERIFY2(white < 20, qPrintable(QString::number(white)));
    }

    // Line 21 captions as an NTSC disc carries them in its pictures: "CAPTION ONE" from 1 s to
    // 4 s of the title. Drawn only while "Closed caption" is checked, gone when unchecked, and
    // gone when the disc erases them.
    void closedCaptions()
    {
        // Line 21 rows are drawn low on the picture, wider than the subtitles.
        const auto whiteLow = [](VideoWindow* window) {
            return WhiteInCaptionBand(window, QRect(100, 380, 520, 196));
        };
        const auto checked = [&] {
            std::unique_ptr<QMenu> menu = mEngine->BuildDvdMenu();
            for (QAction* a : menu->actions())
                if (a->text() == QLatin1String("Closed caption"))
                    return a->isChecked();
            return false;
        };
        QVERIFY(OpenDisc(Ifo("captions")));
        VideoWindow* window = mEngine->Window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY_WITH_TIMEOUT(mEngine->CurrentTitle() == 1 && mEngine->CurrentSeconds() >= 1,
                                 10000);
        QTest::qWait(600);
        QVERIFY(!checked());
        QCOMPARE(whiteLow(window), 0);
        mEngine->OnVideoCommand(ID_DVD_CLOSEDCAPTION);
        QVERIFY(mEngine->ClosedCaptionsOn());
        QVERIFY(checked());
        QTRY_VERIFY_WITH_TIMEOUT(whiteLow(window) > 200, 1000);
        mEngine->OnVideoCommand(ID_DVD_CLOSEDCAPTION);
        QVERIFY(!checked());
        QTRY_COMPARE_WITH_TIMEOUT(whiteLow(window), 0, 1000);
        // On again: the caption is still up until the disc erases it at 4 s.
        mEngine->OnVideoCommand(ID_DVD_CLOSEDCAPTION);
        QTRY_VERIFY_WITH_TIMEOUT(whiteLow(window) > 200, 1000);
        QTRY_VERIFY_WITH_TIMEOUT(mEngine->CurrentSeconds() >= 4, 5000);
        QTest::qWait(700);
        QCOMPARE(whiteLow(window), 0);
    }

    // The title's subpictures are as the disc leaves them (off), though the player's opening
    // chose a stream while the menu showed; shown when the user turns them on.
    void subpicturesAsTheDiscLeavesThem_data()
    {
        QTest::addColumn<bool>("on");
        QTest::newRow("the disc's default, off") << false;
        QTest::newRow("turned on") << true;
    }
    void subpicturesAsTheDiscLeavesThem()
    {
        QFETCH(bool, on);
        QVERIFY(OpenDisc(Ifo("main")));
        VideoWindow* window = mEngine->Window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY_WITH_TIMEOUT(mEngine->StillOn(), 10000);
        QCOMPARE(mEngine->SubpictureShown(), 0);
        if (on)
            QCOMPARE(mEngine->SelectSubpictureStream(0, true), 1);
        QCOMPARE(mEngine->Navigator().PlayChapterInTitle(1, 1), DvdResult::Ok);
        QTRY_VERIFY_WITH_TIMEOUT(mEngine->CurrentTitle() == 1 && !mEngine->InMenu(), 10000);
        // "EN 1" is on the disc from 0.5 s to 3.5 s of the title.
        QTest::qWait(1800);
        DvdStreamInfo subpictures;
        QCOMPARE(mEngine->Navigator().SubpictureStreams(subpictures), DvdResult::Ok);
        QCOMPARE(subpictures.disabled, !on);
        QCOMPARE(subpictures.current, 0);
        QCOMPARE(mEngine->SubpictureShown(), on ? 1 : 0);
        const int white = WhiteInCaptionBand(window);
        QVERIFY2(on ? white > 300 : white < 20, qPrintable(QString::number(white)));
    }

    void mouseAndKeysDriveTheButtons()
    {
        QVERIFY(OpenDisc(Ifo("main")));
        VideoWindow* window = mEngine->Window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY_WITH_TIMEOUT(mEngine->StillOn(), 10000);
        QTRY_VERIFY(window->Output()->HasFrame());
        // Keys move the highlight along the disc's neighbours.
        QTest::keyRelease(window, Qt::Key_Right);
        QCOMPARE(mEngine->Navigator().CurrentButton(), 2);
        QTest::keyRelease(window, Qt::Key_Left);
        QCOMPARE(mEngine->Navigator().CurrentButton(), 1);
        // Pointing selects, clicking plays the title.
        QTest::mouseMove(window->Output(), InWindow(510, 210));
        QTRY_COMPARE(mEngine->Navigator().CurrentButton(), 2);
        QTest::mouseClick(window->Output(), Qt::LeftButton, {}, InWindow(210, 210));
        QTRY_COMPARE_WITH_TIMEOUT(mEngine->CurrentTitle(), 1u, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!mEngine->InMenu(), 10000);
        // The title plays at 25 pictures a second and the time reaches the player.
        // Pictures reach the window's sink at 25 a second (what is painted may be fewer), once
        // the title has settled in after the jump.
        QTest::qWait(1500);
        std::atomic<int> buffers{0};
        GstPadPtr sinkPad(gst_element_get_static_pad(window->Output()->Sink(), "sink"));
        QVERIFY(sinkPad);
        const gulong probe = gst_pad_add_probe(
            sinkPad.get(), GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad*, GstPadProbeInfo*, gpointer count) {
                ++*static_cast<std::atomic<int>*>(count);
                return GST_PAD_PROBE_OK;
            },
            &buffers, nullptr);
        QSignalSpy frames(window->Output(), &VideoOutput::FrameArrived);
        QTest::qWait(2000);
        gst_pad_remove_probe(sinkPad.get(), probe);
        QVERIFY2(buffers >= 40 && buffers <= 60, qPrintable(QString::number(buffers)));
        QVERIFY(frames.count() > 10);
        QTRY_VERIFY(mOwner->refreshes > 0);
        QVERIFY(mEngine->CurrentSeconds() >= 1);
        QCOMPARE(mEngine->TotalTitleSeconds(), 12);
    }

    // The transport keys in a menu leave its buttons working: a scan there is refused, and Play
    // (after it or alone) does not end the menu's still.
    void menuAnswersAfterTransportKeys_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::newRow("play") << "x";
        QTest::newRow("fast forward, play") << "fx";
        QTest::newRow("rewind, play") << "rx";
        QTest::newRow("pause, play") << "cx";
    }
    void menuAnswersAfterTransportKeys()
    {
        QFETCH(QString, keys);
        QVERIFY(OpenDisc(Ifo("main")));
        VideoWindow* window = mEngine->Window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY_WITH_TIMEOUT(mEngine->StillOn(), 10000);
        for (const QChar key : keys) {
            if (key == QLatin1Char('f'))
                mEngine->ScanForward(2.0f);
            else if (key == QLatin1Char('r'))
                mEngine->ScanBackward(2.0f);
            else if (key == QLatin1Char('c'))
                mEngine->Pause();
            else
                mEngine->Play();
            QTest::qWait(300);
        }
        QTest::qWait(1000);
        QCOMPARE(mEngine->State(), DvdEngine::Playing);
        QVERIFY(mEngine->InMenu());
        QTest::keyRelease(window, Qt::Key_Right);
        QTRY_COMPARE(mEngine->Navigator().CurrentButton(), 2);
        QTest::keyRelease(window, Qt::Key_Left);
        QTRY_COMPARE(mEngine->Navigator().CurrentButton(), 1);
        // The pointer's moves as the window gets them (where the real pointer already is, the
        // server would send none).
        for (const auto& [x, button] : {std::pair{510, 2}, std::pair{210, 1}}) {
            const QPoint at = InWindow(x, 210);
            QMouseEvent move(QEvent::MouseMove, at, window->Output()->mapToGlobal(at), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(window->Output(), &move);
            QTRY_COMPARE(mEngine->Navigator().CurrentButton(), button);
        }
        QTest::keyRelease(window, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(mEngine->CurrentTitle(), 1u, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!mEngine->InMenu(), 10000);
    }

    void closeBoxAsksThePlayer()
    {
        QVERIFY(OpenDisc(Ifo("main")));
        VideoWindow* window = mEngine->Window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->close();
        QCOMPARE(mOwner->commands, std::vector<int>{ID_FILE_CLOSE});
        QVERIFY(window->isVisible());
    }

    void fullScreenPlacement()
    {
        // The ten-fold picture of a PAL disc is larger than the screen both ways: height limits.
        QCOMPARE(FullScreenPlacement(720, 576, 1024, 768, false), QRect(32, 0, 960, 768));
        QVERIFY(OpenDisc(Ifo("main")));
        VideoWindow* window = mEngine->Window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(window->Output()->HasFrame());
        const QRect before = window->geometry();
        QVERIFY(mEngine->EnterFullScreen());
        const QRect screen = window->screen()->geometry();
        QTRY_COMPARE(window->geometry(), screen);
        const QSize native = window->Output()->NativeSize();
        const QRect picture = FullScreenPlacement(native.width(), native.height(), screen.width(),
                                                  screen.height(), false);
        QCOMPARE(window->Output()->PictureRect(), picture);
        // Points map to the disc's picture inside the placed rectangle, and not in the bars.
        const QSize coded = window->Output()->CodedSize();
        QCOMPARE(window->ToVideo(picture.topLeft()), QPoint(0, 0));
        QCOMPARE(window->ToVideo(picture.center() + QPoint(1, 1)),
                 QPoint(coded.width() / 2, coded.height() / 2));
        if (picture.left() > 0)
            QCOMPARE(window->ToVideo(QPoint(picture.left() - 1, picture.center().y())),
                     QPoint(-1, -1));
        // A click on button 2's centre in full screen reaches it.
        const QPoint button2(picture.left() + 510 * picture.width() / coded.width(),
                             picture.top() + 210 * picture.height() / coded.height());
        QTest::mouseMove(window->Output(), window->Output()->mapFrom(window, button2));
        QTRY_COMPARE(mEngine->Navigator().CurrentButton(), 2);
        // Escape leaves full screen and brings the window back where it was.
        QTest::keyRelease(window, Qt::Key_Escape);
        QVERIFY(!mEngine->FullScreen());
        QTRY_COMPARE(window->geometry(), before);
    }

    // Clicks on the picture raise the player and the picture in turn; in full screen they hide and
    // show the player, and a right click (the pop-up) arms the next click to hide it.
    void clicksToggleTheOwnerOnTop()
    {
        QVERIFY(OpenDisc(Ifo("main")));
        VideoWindow* window = mEngine->Window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(window->Output()->HasFrame());
        bool& toggle = DvdEngine::WindowedOnTop();
        const bool before = toggle;
        QTest::mouseClick(window->Output(), Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(toggle, !before);
        QTest::mouseClick(window->Output(), Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(toggle, before);
        QVERIFY(mOwner->player.isVisible());

        QVERIFY(mEngine->EnterFullScreen());
        QTest::mouseClick(window->Output(), Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(!mOwner->player.isVisible());
        QTest::mouseClick(window->Output(), Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(mOwner->player.isVisible());
        // The pop-up opens on a right click; closed without a choice, it leaves the next click
        // hiding the player.
        bool shown = false;
        QTimer::singleShot(200, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                shown = popup->inherits("QMenu");
                popup->close();
            }
        });
        QTest::mouseClick(window->Output(), Qt::RightButton, {}, QPoint(20, 20));
        QVERIFY(shown);
        QTest::mouseClick(window->Output(), Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(!mOwner->player.isVisible());
        QVERIFY(mEngine->LeaveFullScreen());
        QVERIFY(mOwner->player.isVisible());
        QCOMPARE(toggle, before);
    }

    void scanningStates()
    {
        QVERIFY(OpenDisc(Ifo("main")));
        QTRY_VERIFY_WITH_TIMEOUT(mEngine->StillOn(), 10000);
        // A menu cannot be scanned.
        QVERIFY(!mEngine->ScanForward(2.0f));
        QCOMPARE(mEngine->State(), DvdEngine::Playing);
        QCOMPARE(mEngine->Navigator().PlayChapterInTitle(1, 1), DvdResult::Ok);
        QTRY_COMPARE_WITH_TIMEOUT(mEngine->CurrentTitle(), 1u, 10000);
        QVERIFY(mEngine->ScanForward(2.0f));
        QCOMPARE(mEngine->State(), DvdEngine::Scanning);
        QCOMPARE(mEngine->Navigator().Rate(), 2.0);
        QVERIFY(mEngine->ScanBackward(2.0f));
        QCOMPARE(mEngine->Navigator().Rate(), -2.0);
        QCOMPARE(mEngine->Play(), 0u);
        QCOMPARE(mEngine->State(), DvdEngine::Playing);
        QCOMPARE(mEngine->Navigator().Rate(), 1.0);
        // Paused, no scanning.
        QVERIFY(mEngine->Pause());
        QVERIFY(!mEngine->ScanForward(2.0f));
        QCOMPARE(mEngine->State(), DvdEngine::Paused);
        // Paused in a scan, fast, slow or backward: Play is normal speed, as the state says.
        for (const float rate : {2.0f, 0.5f, -2.0f}) {
            QCOMPARE(mEngine->Play(), 0u);
            // From the second chapter (4 s of the 12 s title), so either way has room.
            QCOMPARE(mEngine->Navigator().PlayChapterInTitle(1, 2), DvdResult::Ok);
            QTRY_VERIFY_WITH_TIMEOUT(mEngine->Navigator().Location().chapter == 2, 5000);
            QVERIFY(rate > 0 ? mEngine->ScanForward(rate) : mEngine->ScanBackward(-rate));
            QTest::qWait(300);
            QVERIFY(mEngine->Pause());
            QCOMPARE(mEngine->Play(), 0u);
            QCOMPARE(mEngine->State(), DvdEngine::Playing);
            QCOMPARE(mEngine->Navigator().Rate(), 1.0);
        }
        // The navigator ends a scan by itself (at the title's start, in a menu): the engine
        // follows at the next disc event and says it plays.
        QVERIFY(mEngine->ScanBackward(2.0f));
        QCOMPARE(mEngine->State(), DvdEngine::Scanning);
        QCOMPARE(mEngine->Navigator().PlayForwards(1.0), DvdResult::Ok);
        QTRY_COMPARE_WITH_TIMEOUT(mEngine->State(), DvdEngine::Playing, 10000);
    }

    // A change of speed goes on from the picture on show, not from what was read ahead of it
    // (up to two seconds of the disc on their way to the screen): a fast scan and back to
    // normal loses nothing, and a backward scan starts back from the picture.
    void speedChangesGoOnFromThePicture_data()
    {
        QTest::addColumn<float>("rate");
        QTest::newRow("forward") << 2.0f;
        QTest::newRow("backward") << -2.0f;
    }
    void speedChangesGoOnFromThePicture()
    {
        QFETCH(float, rate);
        const auto shownMs = [&] { // the disc is PAL: 40 ms a frame
            const DvdTimecode t = mEngine->CurrentTime();
            return ((t.hours * 60 + t.minutes) * 60 + t.seconds) * 1000 + t.frames * 40;
        };
        QVERIFY(PlayTitleOne());
        // Title 1 is 12 s long: from 4 s on, either way has room.
        QVERIFY(QTest::qWaitFor([&] { return mEngine->CurrentSeconds() >= 4; }, 10000));
        QTest::qWait(300);
        const int before = shownMs();
        QVERIFY(rate > 0 ? mEngine->ScanForward(rate) : mEngine->ScanBackward(-rate));
        QElapsedTimer scanned;
        scanned.start();
        QTest::qWait(1600);
        const int inScan = shownMs();
        const int scanMs = int(scanned.elapsed());
        QCOMPARE(mEngine->Play(), 0u);
        QElapsedTimer played;
        played.start();
        QTest::qWait(1500);
        const int after = shownMs();
        const int playMs = int(played.elapsed());
        // The scan moves from where the picture was, by the scan's worth at most (half a
        // second more for where the disc's time marks fall).
        const QString report = QStringLiteral("before %1 ms, after %2 ms of the scan %3 ms, after "
                                              "%4 ms of play %5 ms")
                                   .arg(before)
                                   .arg(scanMs)
                                   .arg(inScan)
                                   .arg(playMs)
                                   .arg(after);
        if (rate > 0)
            QVERIFY2(inScan > before && inScan <= before + scanMs * rate + 500, qPrintable(report));
        else
            QVERIFY2(inScan < before, qPrintable(report));
        // Back at normal speed: on from the scan's picture.
        QVERIFY2(after <= inScan + playMs + 1000, qPrintable(report));
        QVERIFY2(after >= inScan - 500, qPrintable(report));
    }

    void volumeFollowsTheCurve()
    {
        QVERIFY(OpenDisc(Ifo("main")));
        GstElement* volume = gst_bin_get_by_name(GST_BIN(mEngine->Pipeline()), "Volume");
        QVERIFY(volume);
        auto linear = [volume] {
            gdouble v = -1;
            g_object_get(volume, "volume", &v, nullptr);
            return v;
        };
        // Muting before any change unmutes to full volume.
        mEngine->ToggleMute();
        QCOMPARE(mEngine->AudioVolume(), -10000);
        QCOMPARE(linear(), 0.0);
        mEngine->ToggleMute();
        QCOMPARE(mEngine->AudioVolume(), 0);
        QCOMPARE(linear(), 1.0);
        mEngine->SetVolume(0.75f);
        QCOMPARE(mEngine->RememberedVolume(), -500);
        mEngine->SetVolume(0.005f);
        QCOMPARE(mEngine->RememberedVolume(), -10000);
        // The volume slider's first step, 1 x 0.01 in single precision, lies below 0.01.
        mEngine->SetVolume(1 * 0.01f);
        QCOMPARE(mEngine->AudioVolume(), -10000);
        mEngine->SetVolume(1.0f);
        mEngine->VolumeDown();
        QCOMPARE(mEngine->AudioVolume(), -500);
        QVERIFY2(
            qAbs(linear() - LinearFromVolume(-500)) < 1e-6,
            qPrintable(QStringLiteral("%1 against %2").arg(linear()).arg(LinearFromVolume(-500))));
        // Muting keeps the remembered volume for unmuting.
        mEngine->ToggleMute();
        mEngine->ToggleMute();
        QCOMPARE(mEngine->AudioVolume(), -500);
        // Balance: a channel the player does not know keeps the balance and says so.
        mEngine->SetBalance(-1);
        QCOMPARE(mEngine->AudioBalance(), -10000);
        mEngine->SetBalance(5);
        QCOMPARE(mEngine->AudioBalance(), -10000);
        QCOMPARE(mPrompts.calls.size(), 1);
        QCOMPARE(mPrompts.calls.constFirst().text, QStringLiteral("unknown channel settings"));
        gst_object_unref(volume);
    }

    void volumeSteps_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("up");
        QTest::addColumn<int>("down");
        QTest::newRow("full") << 0 << 0 << -500;
        QTest::newRow("-300") << -300 << 0 << -800;
        QTest::newRow("-9700") << -9700 << -9200 << -10000;
        QTest::newRow("silence") << -10000 << -9500 << -10000;
    }
    void volumeSteps()
    {
        QFETCH(int, from);
        QFETCH(int, up);
        QFETCH(int, down);
        QCOMPARE(DvdVolumeUp(from), up);
        QCOMPARE(DvdVolumeDown(from), down);
    }

    // The engine's states as the transport leaves them, each row from title 1 playing.
    void stateTransitions_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("state");
        QTest::addColumn<double>("rate");
        QTest::newRow("pause") << "pause" << int(DvdEngine::Paused) << 1.0;
        QTest::newRow("pause, play") << "pause play" << int(DvdEngine::Playing) << 1.0;
        QTest::newRow("stop") << "stop" << int(DvdEngine::Stopped) << 1.0;
        QTest::newRow("stop, play") << "stop play" << int(DvdEngine::Playing) << 1.0;
        QTest::newRow("scan") << "scan" << int(DvdEngine::Scanning) << 2.0;
        QTest::newRow("scan, play") << "scan play" << int(DvdEngine::Playing) << 1.0;
        // Play from a pause in a scan is normal speed, as the state says.
        QTest::newRow("scan, pause, play") << "scan pause play" << int(DvdEngine::Playing) << 1.0;
        QTest::newRow("step") << "step" << int(DvdEngine::Stepping) << 1.0;
        QTest::newRow("step, pause") << "step pause" << int(DvdEngine::Stepping) << 1.0;
        QTest::newRow("step, play") << "step play" << int(DvdEngine::Playing) << 1.0;
        QTest::newRow("paused, no scan") << "pause scan" << int(DvdEngine::Paused) << 1.0;
    }
    void stateTransitions()
    {
        QFETCH(QString, steps);
        QFETCH(int, state);
        QFETCH(double, rate);
        QVERIFY(PlayTitleOne());
        for (const QString& step : steps.split(QLatin1Char(' '))) {
            if (step == QLatin1String("pause"))
                QVERIFY(mEngine->Pause());
            else if (step == QLatin1String("play"))
                mEngine->Play();
            else if (step == QLatin1String("stop"))
                QVERIFY(mEngine->Stop());
            else if (step == QLatin1String("scan"))
                mEngine->ScanForward(2.0f);
            else if (step == QLatin1String("step"))
                QVERIFY(mEngine->StepFrame());
            QTest::qWait(100);
        }
        QCOMPARE(mEngine->State(), state);
        QCOMPARE(mEngine->Navigator().Rate(), rate);
    }

    void navigationAsThePlayerDrivesIt()
    {
        QVERIFY(PlayTitleOne());
        // The root-menu command opens the menu, and pressed again resumes the film.
        QVERIFY(mEngine->ShowRootMenu());
        QVERIFY(mEngine->InMenu());
        QTRY_COMPARE_WITH_TIMEOUT(mEngine->Navigator().Domain(), DvdDomain::VideoTitleSetMenu,
                                  5000);
        QVERIFY(mEngine->ShowRootMenu());
        QVERIFY(!mEngine->InMenu());
        QTRY_COMPARE_WITH_TIMEOUT(mEngine->Navigator().Domain(), DvdDomain::Title, 5000);
        QCOMPARE(mEngine->Navigator().Location().title, 1);
        // Next chapter only while playing; a chosen chapter in any state.
        QVERIFY(mEngine->NextChapter());
        QTRY_COMPARE_WITH_TIMEOUT(mEngine->CurrentChapter(), 2u, 5000);
        QVERIFY(mEngine->Pause());
        QVERIFY(!mEngine->NextChapter());
        QVERIFY(!mEngine->PreviousChapter());
        QVERIFY(mEngine->PlayChapter(3));
        QCOMPARE(mEngine->Navigator().Location().chapter, 3);
        mEngine->Play();
        // From the middle of the title, skipping back 30 s lands at its start.
        QVERIFY(mEngine->PlayAtTime(DvdTimecode{0, 0, 5, 0}));
        QTRY_VERIFY_WITH_TIMEOUT(mEngine->CurrentSeconds() >= 5, 5000);
        mEngine->SkipBy(-30);
        QCOMPARE(mEngine->CurrentSeconds(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(mEngine->Navigator().Location().chapter == 1 &&
                                     SecondsOf(mEngine->Navigator().Location().time) < 4,
                                 5000);
        // The window's command ranges: audio stream 2, title 2, chapter 2.
        mEngine->OnVideoCommand(DvdEngine::kAudioFirst + 1);
        DvdStreamInfo audio;
        QCOMPARE(mEngine->Navigator().AudioStreams(audio), DvdResult::Ok);
        QCOMPARE(audio.current, 1);
        mEngine->OnVideoCommand(DvdEngine::kChapterFirst + 2);
        QCOMPARE(mEngine->Navigator().Location().chapter, 2);
        mEngine->OnVideoCommand(DvdEngine::kTitleFirst + 2);
        QCOMPARE(mEngine->Navigator().Location().title, 2);
        QCOMPARE(mOwner->prohibited, 0);
        // Characters: upper case does nothing, "d" scans forward slowly.
        QTRY_COMPARE_WITH_TIMEOUT(mEngine->CurrentTitle(), 2u, 5000);
        mEngine->OnChar(QLatin1Char('D'));
        QTest::qWait(50);
        QCOMPARE(mEngine->State(), DvdEngine::Playing);
        mEngine->OnChar(QLatin1Char('d'));
        QTRY_COMPARE(mEngine->State(), DvdEngine::Scanning);
        QCOMPARE(mEngine->Navigator().Rate(), 0.5);
        // The brightest picture the colour controls allow.
        QCOMPARE(mEngine->RaiseOverlayBrightness(), 0u);
        GstElement* colour = gst_bin_get_by_name(GST_BIN(mEngine->Pipeline()), "Colour Controls");
        QVERIFY(colour);
        gdouble brightness = 0;
        g_object_get(colour, "brightness", &brightness, nullptr);
        QCOMPARE(brightness, 1.0);
        QVERIFY(mEngine->Brightened());
        // Used again, it gives back the picture as it was.
        QCOMPARE(mEngine->RaiseOverlayBrightness(), 0u);
        g_object_get(colour, "brightness", &brightness, nullptr);
        QCOMPARE(brightness, 0.0);
        QVERIFY(!mEngine->Brightened());
        gst_object_unref(colour);
        // Captions switch on and off (this disc has none to show), quietly.
        QVERIFY(mEngine->SetClosedCaptions(false));
        mEngine->OnVideoCommand(ID_DVD_CLOSEDCAPTION);
        QVERIFY(mEngine->ClosedCaptionsOn());
        mEngine->OnVideoCommand(ID_DVD_CLOSEDCAPTION);
        QVERIFY(!mEngine->ClosedCaptionsOn());
        QVERIFY(mPrompts.calls.isEmpty());
        // At 00:00:09, skipping back 30 s asks for 00:00:00, frames unchanged; the target is held
        // until the next time report, and the jump lands in the title on show.
        mEngine->Play();
        QVERIFY(mEngine->PlayChapterInTitle(1, 1));
        QTRY_COMPARE_WITH_TIMEOUT(mEngine->CurrentTitle(), 1u, 5000);
        QVERIFY(mEngine->PlayAtTime(DvdTimecode{0, 0, 9, 0}));
        QTRY_VERIFY_WITH_TIMEOUT(mEngine->CurrentSeconds() >= 9, 5000);
        const std::uint8_t frames = mEngine->CurrentTime().frames;
        QVERIFY(mEngine->SkipBy(-30));
        QCOMPARE(mEngine->CurrentSeconds(), 0);
        QCOMPARE(mEngine->CurrentTime().frames, frames);
        DvdLocation at;
        QTRY_VERIFY2_WITH_TIMEOUT((at = mEngine->Navigator().Location(),
                                   at.title == 1 && at.chapter == 1 && SecondsOf(at.time) < 4),
                                  qPrintable(QStringLiteral("title %1 chapter %2 at %3 s")
                                                 .arg(at.title)
                                                 .arg(at.chapter)
                                                 .arg(SecondsOf(at.time))),
                                  5000);
        // The same for the previous chapter: the one before the chapter shown.
        QVERIFY(mEngine->PlayAtTime(DvdTimecode{0, 0, 9, 0}));
        QTRY_VERIFY_WITH_TIMEOUT(mEngine->CurrentSeconds() >= 9, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(mEngine->CurrentChapter(), 3u, 5000);
        QVERIFY(mEngine->PreviousChapter());
        QTRY_COMPARE_WITH_TIMEOUT(mEngine->CurrentChapter(), 2u, 5000);
        QVERIFY(!mEngine->InMenu());
    }

    void discWithoutFirstPlayStartsTitleOne()
    {
        QVERIFY(OpenDisc(Ifo("nofp")));
        QTRY_COMPARE_WITH_TIMEOUT(mEngine->CurrentTitle(), 1u, 10000);
        QVERIFY(!mEngine->InMenu());
    }

    // A disc without menus (first play jumps to its one title, which ends the disc's program):
    // chapter next reaches chapter 2, the end stops the engine, and Play starts the disc again.
    void discWithoutMenus()
    {
        QVERIFY(OpenDisc(Ifo("nomenu")));
        QTRY_COMPARE_WITH_TIMEOUT(mEngine->CurrentTitle(), 1u, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(mEngine->CurrentChapter(), 1u, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(mEngine->TotalTitleSeconds() >= 7, 5000);
        const std::int64_t total = mEngine->TotalTitleSeconds();
        QVERIFY(mEngine->NextChapter());
        QTRY_COMPARE_WITH_TIMEOUT(mEngine->CurrentChapter(), 2u, 5000);
        // The last chapter plays on after the navigator has read to the disc's end: the title's
        // total stays.
        QTest::qWait(2500);
        QCOMPARE(mEngine->CurrentChapter(), 2u);
        QCOMPARE(mEngine->TotalTitleSeconds(), total);
        QTRY_COMPARE_WITH_TIMEOUT(mEngine->State(), DvdEngine::Stopped, 10000);
        QCOMPARE(mEngine->Play(), 0u);
        QTRY_VERIFY2_WITH_TIMEOUT(
            mEngine->State() == int(DvdEngine::Playing),
            qPrintable(QStringLiteral("state %1, rate %2, domain %3, at %4 s")
                           .arg(mEngine->State())
                           .arg(mEngine->Navigator().Rate())
                           .arg(int(mEngine->Navigator().Location().domain))
                           .arg(SecondsOf(mEngine->Navigator().Location().time))),
            15000);
        QTRY_COMPARE_WITH_TIMEOUT(mEngine->CurrentTitle(), 1u, 10000);
        QSignalSpy frames(mEngine->Window()->Output(), &VideoOutput::FrameArrived);
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() > 10, 5000);
        QVERIFY(mEngine->NextChapter());
        QTRY_COMPARE_WITH_TIMEOUT(mEngine->CurrentChapter(), 2u, 5000);
    }

    // Chapter next and previous, pressed 0.3 s before, 0.3 s after and in the middle of each
    // chapter boundary of a title of four 3 s chapters (the lip-sync disc), land on the chapter
    // after or before the one on show, however far the navigator has read ahead of it.
    void chapterJumpsCountFromThePictureShown()
    {
        QVERIFY(OpenDisc(Ifo("sync")));
        QTRY_COMPARE_WITH_TIMEOUT(mEngine->CurrentTitle(), 1u, 10000);
        const auto shownMs = [&] {
            const DvdTimecode t = mEngine->CurrentTime();
            return SecondsOf(t) * 1000 + t.frames * 1000 / 30;
        };
        QStringList wrong;
        for (const int step : {1, -1}) {
            for (const int boundaryMs : {3000, 6000, 9000}) {
                for (const int atMs : {boundaryMs - 300, boundaryMs + 300, boundaryMs + 1500}) {
                    const unsigned from = unsigned(atMs / 3000 + 1);
                    // To the chapter before the moment, then until the picture gets there.
                    QVERIFY(mEngine->PlayChapterInTitle(1, from));
                    QTRY_COMPARE_WITH_TIMEOUT(mEngine->CurrentChapter(), from, 5000);
                    QVERIFY2(QTest::qWaitFor([&] { return shownMs() >= atMs; }, 5000),
                             qPrintable(QString::number(shownMs())));
                    const unsigned shown = mEngine->CurrentChapter();
                    // The last chapter has no next one.
                    if (step > 0 && shown == 4)
                        continue;
                    QVERIFY2(
                        step > 0 ? mEngine->NextChapter() : mEngine->PreviousChapter(),
                        qPrintable(
                            QStringLiteral("refused at %1 ms in chapter %2").arg(atMs).arg(shown)));
                    const unsigned wanted = unsigned(std::max<int>(int(shown) + step, 1));
                    if (!QTest::qWaitFor([&] { return mEngine->CurrentChapter() == wanted; },
                                         3000) ||
                        (QTest::qWait(300), mEngine->CurrentChapter() != wanted))
                        wrong << QStringLiteral("%1 at %2 ms in chapter %3: chapter %4")
                                     .arg(step > 0 ? "next" : "previous")
                                     .arg(atMs)
                                     .arg(shown)
                                     .arg(mEngine->CurrentChapter());
                }
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1String("; "))));
    }

    // A title plays through chapter jumps on the real sound server without the graph being
    // paused behind the viewer's back: a pause and play that landed with a jump's flush left the
    // sound device dropping its sound for seconds.
    void titlePlaysWithoutPauses()
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("no sound server (PULSE_SERVER is not set)");
        const QByteArray before = qgetenv("MARVOLIN_AUDIO_SINK");
        qputenv("MARVOLIN_AUDIO_SINK", "pulsesink");
        const bool opened = OpenDisc(Ifo("sync"));
        qputenv("MARVOLIN_AUDIO_SINK", before);
        QVERIFY(opened);
        QTRY_COMPARE_WITH_TIMEOUT(mEngine->CurrentTitle(), 1u, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(GST_STATE(mEngine->Pipeline()), GST_STATE_PLAYING, 5000);
        GstBus* bus = gst_element_get_bus(mEngine->Pipeline());
        gst_bus_enable_sync_message_emission(bus);
        struct Pauses {
            GstElement* pipeline;
            std::atomic<int> count{0};
        } pauses{mEngine->Pipeline()};
        const gulong handler =
            g_signal_connect(bus, "sync-message::state-changed",
                             G_CALLBACK(+[](GstBus*, GstMessage* message, gpointer data) {
                                 auto* seen = static_cast<Pauses*>(data);
                                 GstState old = GST_STATE_NULL;
                                 GstState now = GST_STATE_NULL;
                                 gst_message_parse_state_changed(message, &old, &now, nullptr);
                                 if (GST_MESSAGE_SRC(message) == GST_OBJECT(seen->pipeline) &&
                                     old == GST_STATE_PLAYING && now == GST_STATE_PAUSED)
                                     ++seen->count;
                             }),
                             &pauses);
        QTest::qWait(2500);
        QVERIFY(mEngine->NextChapter());
        QTest::qWait(2500);
        QVERIFY(mEngine->PreviousChapter());
        QTest::qWait(2500);
        g_signal_handler_disconnect(bus, handler);
        gst_bus_disable_sync_message_emission(bus);
        gst_object_unref(bus);
        QCOMPARE(pauses.count.load(), 0);
        QCOMPARE(mEngine->State(), int(DvdEngine::Playing));
    }

    // The root menu's resume and a bookmark go back to the picture that was on show when the
    // menu was called or the bookmark saved, not to where the navigator was reading.
    void resumeAndBookmarkKeepThePlaceShown()
    {
        QTemporaryDir folder;
        mOwner->bookmarkFile = folder.filePath(QStringLiteral("DVDBookMark.bmk"));
        QVERIFY(OpenDisc(Ifo("sync")));
        QTRY_COMPARE_WITH_TIMEOUT(mEngine->CurrentTitle(), 1u, 10000);
        const auto shownMs = [&] {
            const DvdTimecode t = mEngine->CurrentTime();
            return SecondsOf(t) * 1000 + t.frames * 1000 / 30;
        };
        // A place shown `ms` after `from`, 0.5 s either way (the navigator goes to a place at
        // the start of the 0.5 s unit holding it); `ms` is how long it has played since.
        const auto near = [&](std::int64_t from, std::int64_t ms) {
            const std::int64_t at = shownMs();
            return at >= from + ms - 600 && at <= from + ms + 500;
        };
        QVERIFY(QTest::qWaitFor([&] { return shownMs() >= 4400; }, 8000));
        const std::int64_t called = shownMs();
        QVERIFY(mEngine->ShowRootMenu());
        QTRY_VERIFY_WITH_TIMEOUT(mEngine->InMenu(), 5000);
        QTest::qWait(800);
        QVERIFY(mEngine->ShowRootMenu()); // resume
        QTRY_VERIFY_WITH_TIMEOUT(!mEngine->InMenu() && mEngine->CurrentTitle() == 1, 5000);
        QElapsedTimer since;
        since.start();
        QTest::qWait(1000);
        QVERIFY2(near(called, since.elapsed()),
                 qPrintable(QStringLiteral("menu called at %1 ms, resumed at %2 ms %3 ms ago")
                                .arg(called)
                                .arg(shownMs())
                                .arg(since.elapsed())));

        QVERIFY(QTest::qWaitFor([&] { return shownMs() >= 7400; }, 8000));
        const std::int64_t saved = shownMs();
        QVERIFY(mEngine->SaveBookmark());
        QVERIFY(mEngine->PlayChapterInTitle(1, 1));
        QTRY_COMPARE_WITH_TIMEOUT(mEngine->CurrentChapter(), 1u, 5000);
        QVERIFY(mEngine->RestoreBookmark());
        QTRY_COMPARE_WITH_TIMEOUT(mEngine->CurrentChapter(), 3u, 5000);
        since.start();
        QTest::qWait(1000);
        QVERIFY2(near(saved, since.elapsed()),
                 qPrintable(QStringLiteral("saved at %1 ms, restored at %2 ms %3 ms ago")
                                .arg(saved)
                                .arg(shownMs())
                                .arg(since.elapsed())));
    }

    void popupMenuForTheDisc()
    {
        QVERIFY(PlayTitleOne());
        QTRY_COMPARE_WITH_TIMEOUT(mEngine->CurrentChapter(), 1u, 5000);
        mEngine->OnVideoCommand(DvdEngine::kAudioFirst + 1);
        mEngine->OnVideoCommand(DvdEngine::kSubpictureFirst + 0);
        std::unique_ptr<QMenu> menu = mEngine->BuildDvdMenu();
        const QList<QAction*> items = menu->actions();
        QCOMPARE(items.at(0)->text(), QStringLiteral("Full screen"));
        QCOMPARE(items.at(18)->text(), QStringLiteral("Close"));
        // After the menu's own items, what had no way in: the disc's menus, angles, dialogs.
        QStringList added;
        for (int i = 19; i < items.size(); ++i)
            added << (items.at(i)->isSeparator()
                          ? QStringLiteral("-")
                          : items.at(i)->text() +
                                (items.at(i)->isEnabled() ? QString() : QStringLiteral("(off)")));
        QCOMPARE(added, (QStringList{"-", "Root menu / Resume\to", "Title menu\tt", "Angle(off)",
                                     "Angle...\tl(off)", "Go to chapter...\tj",
                                     "Go to title and chapter...", "Go to time...\ti",
                                     "Audio stream...\ty", "Subpicture stream...", "Information",
                                     "Parental level...", "Karaoke...(off)", "Brighter picture",
                                     // the speeds, the sound and the sizes
                                     "-", "Playback", "Mute\tu", "Volume up\t+", "Volume down\t-",
                                     "Balance", "Half size", "Double size"}));
        QStringList speeds;
        for (QAction* a : items.at(items.size() - 7)->menu()->actions())
            speeds << a->text();
        // A disc has no step back.
        QCOMPARE(speeds,
                 (QStringList{"Fast forward\tf", "Rewind\tr", "Slow forward\td", "Slow backward\te",
                              "Next chapter\tb", "Previous chapter\tz"}));
        QCOMPARE(items.at(22)->menu()->actions().size(), 1); // one angle, checked
        QVERIFY(items.at(22)->menu()->actions().at(0)->isChecked());
        QCOMPARE(items.at(29)->menu()->actions().size(), 4);
        // Playing: "Play" is grayed.
        QVERIFY(!items.at(3)->isEnabled());
        QVERIFY(items.at(4)->isEnabled());
        auto texts = [](QMenu* sub, QStringList* checked) {
            QStringList all;
            for (QAction* a : sub->actions()) {
                if (a->isSeparator())
                    continue;
                all << a->text();
                if (a->isChecked())
                    *checked << a->text();
            }
            return all;
        };
        QStringList checked;
        QCOMPARE(items.at(11)->menu()->title(), QStringLiteral("Languages"));
        QCOMPARE(texts(items.at(11)->menu(), &checked),
                 (QStringList{QStringLiteral("English"), QStringLiteral("French")}));
        QCOMPARE(checked, QStringList{QStringLiteral("French")});
        checked.clear();
        QCOMPARE(texts(items.at(10)->menu(), &checked),
                 (QStringList{QStringLiteral("Disable"), QStringLiteral("English"),
                              QStringLiteral("French")}));
        QCOMPARE(checked, QStringList{QStringLiteral("English")});
        checked.clear();
        QCOMPARE(texts(items.at(15)->menu(), &checked),
                 (QStringList{QStringLiteral("Title 1"), QStringLiteral("Title 2")}));
        QCOMPARE(checked, QStringList{QStringLiteral("Title 1")});
        checked.clear();
        QCOMPARE(texts(items.at(16)->menu(), &checked),
                 (QStringList{QStringLiteral("Chapter 1"), QStringLiteral("Chapter 2"),
                              QStringLiteral("Chapter 3")}));
        QCOMPARE(checked, QStringList{QStringLiteral("Chapter 1")});
        const QStringList filters = texts(items.at(14)->menu(), &checked);
        QVERIFY(filters.contains(QStringLiteral("DVD Navigator")));
        QVERIFY(filters.contains(QStringLiteral("Volume")));
        QCOMPARE(mEngine->FilterNameTable().size(), filters.size() + 1);
        // A filter item opens that element's property dialog, captioned with its name.
        QString caption;
        OnDialog([&](QDialog* dialog) {
            caption = dialog->windowTitle();
            dialog->reject();
        });
        mEngine->OnVideoCommand(DvdEngine::kFilterFirst +
                                int(mEngine->FilterNameTable().indexOf(QStringLiteral("Volume"))));
        QCOMPARE(caption, QStringLiteral("Volume"));
        // Subpictures off: "Disable" is checked and no stream is.
        mEngine->DisableSubpicture();
        menu = mEngine->BuildDvdMenu();
        checked.clear();
        texts(menu->actions().at(10)->menu(), &checked);
        QCOMPARE(checked, QStringList{QStringLiteral("Disable")});
        QCOMPARE(mEngine->SubpictureShown(), 0);
    }

    void dialogsDriveTheDisc()
    {
        QVERIFY(PlayTitleOne());
        // The audio dialog opens on the current stream; OK switches to the chosen one.
        int shownIndex = -1;
        OnDialog([&](QDialog* dialog) {
            auto* list = dialog->findChild<QComboBox*>(QStringLiteral("1005"));
            shownIndex = list ? list->currentIndex() : -2;
            if (list)
                list->setCurrentIndex(1);
            dialog->accept();
        });
        QVERIFY(DvdDialogs::RunAudioStream(*mEngine, mPrompts, nullptr));
        QCOMPARE(shownIndex, 0);
        DvdStreamInfo audio;
        QCOMPARE(mEngine->Navigator().AudioStreams(audio), DvdResult::Ok);
        QCOMPARE(audio.current, 1);
        // Clearing "Show Subpicture" hides them, the stream left as it was.
        OnDialog([](QDialog* dialog) {
            if (auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("1004")))
                box->setChecked(false);
            dialog->accept();
        });
        QVERIFY(DvdDialogs::RunSubpictureStream(*mEngine, mPrompts, nullptr));
        DvdStreamInfo subpictures;
        QCOMPARE(mEngine->Navigator().SubpictureStreams(subpictures), DvdResult::Ok);
        QVERIFY(subpictures.disabled);
        // The time dialog shows the time it was given.
        DvdTimecode time{1, 2, 3, 7};
        QList<int> shown;
        OnDialog([&](QDialog* dialog) {
            for (const char* id : {"1011", "1012", "1013"})
                if (auto* edit = dialog->findChild<QSpinBox*>(QLatin1String(id)))
                    shown << edit->value();
            if (auto* minutes = dialog->findChild<QSpinBox*>(QStringLiteral("1012")))
                minutes->setValue(60);
            dialog->accept();
        });
        QVERIFY(DvdDialogs::RunPlayAtTime(nullptr, &time));
        QCOMPARE(shown, (QList<int>{1, 2, 3}));
        QCOMPARE(int(time.minutes), 60);
        QCOMPARE(int(time.frames), 7);
        // The chapter dialog starts at 1.
        unsigned chapter = 1;
        int first = 0;
        OnDialog([&](QDialog* dialog) {
            if (auto* edit = dialog->findChild<QSpinBox*>(QStringLiteral("1007")))
                first = edit->value();
            dialog->reject();
        });
        QVERIFY(!DvdDialogs::RunPlayChapter(nullptr, &chapter));
        QCOMPARE(first, 1);
        // One angle: no dialog. Not a karaoke stream: the box says so.
        QVERIFY(!DvdDialogs::RunAngle(*mEngine, mPrompts, nullptr));
        QVERIFY(mPrompts.calls.isEmpty());
        QVERIFY(!DvdDialogs::RunKaraoke(*mEngine, mPrompts, nullptr));
        QCOMPARE(mPrompts.calls.size(), 1);
        QCOMPARE(mPrompts.calls.constFirst().text,
                 QStringLiteral("There is no karaoke data in this audio stream"));
        QCOMPARE(mPrompts.calls.constFirst().caption, QStringLiteral("Error!"));
    }

    void bookmarkSurvivesThePlayer()
    {
        QTemporaryDir folder;
        mOwner->bookmarkFile = folder.filePath(QStringLiteral("data/DVDBookMark.bmk"));
        QVERIFY(PlayTitleOne());
        // Nothing saved yet: restoring does nothing and says nothing.
        QVERIFY(!mEngine->RestoreBookmark());
        // Saved twice: only the second place counts.
        QVERIFY(mEngine->PlayChapter(3));
        QTRY_COMPARE_WITH_TIMEOUT(mEngine->CurrentChapter(), 3u, 5000);
        QVERIFY(mEngine->SaveBookmark());
        QVERIFY(mEngine->PlayChapter(2));
        QTRY_COMPARE_WITH_TIMEOUT(mEngine->CurrentChapter(), 2u, 5000);
        QCOMPARE(mEngine->Navigator().SelectAudioStream(1), DvdResult::Ok);
        QTest::qWait(1000);
        const std::int64_t saved = SecondsOf(mEngine->Navigator().Location().time);
        mEngine->OnVideoCommand(ID_BOOKMARK_SAVE);
        // The file is a compound document with exactly one stream, "DVDBookmarks".
        gsf_init();
        GError* error = nullptr;
        GsfInput* input =
            gsf_input_stdio_new(QFile::encodeName(mOwner->bookmarkFile).constData(), &error);
        QVERIFY(input);
        GsfInfile* storage = gsf_infile_msole_new(input, &error);
        QVERIFY(storage);
        QCOMPARE(gsf_infile_num_children(storage), 1);
        QCOMPARE(QString::fromUtf8(gsf_infile_name_by_index(storage, 0)),
                 QStringLiteral("DVDBookmarks"));
        g_object_unref(storage);
        g_object_unref(input);

        // The player closes; the same disc opens again and goes back to the saved place.
        mEngine.reset();
        QVERIFY(PlayTitleOne());
        QTRY_COMPARE_WITH_TIMEOUT(mEngine->CurrentChapter(), 1u, 5000);
        QVERIFY(mEngine->RestoreBookmark());
        // The navigator's place is where it reads, up to the video queue ahead of the picture.
        DvdLocation at;
        QTRY_VERIFY2_WITH_TIMEOUT(
            (at = mEngine->Navigator().Location(), at.title == 1 && at.chapter >= 2 &&
                                                       SecondsOf(at.time) >= saved - 1 &&
                                                       SecondsOf(at.time) <= saved + 3),
            qPrintable(QStringLiteral("title %1 chapter %2 at %3 s against %4 s")
                           .arg(at.title)
                           .arg(at.chapter)
                           .arg(SecondsOf(at.time))
                           .arg(saved)),
            2000);
        // Shown in the restored chapter, or already in the next one on a slow machine (the
        // place saved lies late in chapter 2).
        QTRY_VERIFY_WITH_TIMEOUT(mEngine->CurrentChapter() >= 2u, 5000);
        DvdStreamInfo audio;
        QTRY_VERIFY_WITH_TIMEOUT(
            mEngine->Navigator().AudioStreams(audio) == DvdResult::Ok && audio.current == 1, 5000);

        // A damaged file and a file of something else are refused without a word.
        QFile damaged(mOwner->bookmarkFile);
        QVERIFY(damaged.resize(300));
        QVERIFY(!mEngine->RestoreBookmark());
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("not a compound document");
        damaged.close();
        QVERIFY(!mEngine->RestoreBookmark());
        std::vector<std::uint8_t> state;
        QVERIFY(!ReadBookmarkFile(folder.filePath(QStringLiteral("missing.bmk")), &state));
        QVERIFY(mPrompts.calls.isEmpty());
    }

    void bookmarkOfAnotherDiscIsRefused()
    {
        QTemporaryDir folder;
        mOwner->bookmarkFile = folder.filePath(QStringLiteral("DVDBookMark.bmk"));
        QVERIFY(PlayTitleOne());
        QVERIFY(mEngine->SaveBookmark());
        mEngine.reset();
        QVERIFY(OpenDisc(Ifo("nofp")));
        QTRY_COMPARE_WITH_TIMEOUT(mEngine->CurrentTitle(), 1u, 10000);
        QVERIFY(!mEngine->RestoreBookmark());
        QVERIFY(mPrompts.calls.isEmpty());
    }

    // A bookmark file named without a folder lies beside the disc (the IFO's folder, or the
    // VIDEO_TS folder itself), wherever the player was started from.
    void bookmarkPathOfTheSettings_data()
    {
        QTest::addColumn<QString>("volume");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("path");
        QTest::newRow("beside the IFO") << "/discs/a/VIDEO_TS/VIDEO_TS.IFO"
                                        << "DVDBookMark.bmk"
                                        << "/discs/a/VIDEO_TS/DVDBookMark.bmk";
        QTest::newRow("in a folder given") << "/discs/b/VIDEO_TS"
                                           << "marks/one.bmk"
                                           << "/discs/b/VIDEO_TS/marks/one.bmk";
        QTest::newRow("absolute") << "/discs/a/VIDEO_TS/VIDEO_TS.IFO"
                                  << "/home/u/b.bmk"
                                  << "/home/u/b.bmk";
        QTest::newRow("none kept") << "/discs/a/VIDEO_TS/VIDEO_TS.IFO"
                                   << ""
                                   << "";
    }
    void bookmarkPathOfTheSettings()
    {
        QFETCH(QString, volume);
        QFETCH(QString, setting);
        QFETCH(QString, path);
        QTemporaryDir root;
        const QString disc = root.path() + volume;
        if (volume.endsWith(QLatin1String("VIDEO_TS")))
            QVERIFY(QDir().mkpath(disc));
        mOwner->bookmarkFile = setting;
        DvdEngine engine(*mOwner, mPrompts, mClock);
        engine.SetVolumePath(disc);
        QCOMPARE(engine.BookmarkPath(),
                 path.startsWith(QLatin1String("/discs")) ? root.path() + path : path);
    }

    void informationBoxes()
    {
        QVERIFY(PlayTitleOne());
        QVERIFY(mEngine->ShowAudioAttributes());
        QCOMPARE(mPrompts.calls.size(), 1);
        QCOMPARE(mPrompts.calls.constLast().caption, QStringLiteral("Audio Attributes"));
        QVERIFY(mPrompts.calls.constLast().text.contains(
            QLatin1String("Audio Format = DVD_AudioFormat_AC3\n")));
        QVERIFY(
            mPrompts.calls.constLast().text.contains(QLatin1String("Language Code LCID = 1033\n")));
        QVERIFY(!mPrompts.calls.constLast().text.contains(QLatin1String("Karaoke Attributes :")));
        mEngine->OnVideoCommand(ID_DVD_SUBPICTUREATTRIBUTES);
        QCOMPARE(mPrompts.calls.constLast().caption, QStringLiteral("SubPicture Attributes"));
        QVERIFY(
            mPrompts.calls.constLast().text.contains(QLatin1String("Language Code = English\n")));
        // The generated disc carries no text.
        QVERIFY(!mEngine->ShowTextInfo());
        QCOMPARE(mPrompts.calls.constLast().text, QStringLiteral("There is no text on this disc"));
        QCOMPARE(mPrompts.calls.constLast().caption, QStringLiteral("No Text Present"));
        // Title 2 is 16:9.
        mEngine->PlayChapterInTitle(2, 1);
        QTRY_COMPARE_WITH_TIMEOUT(mEngine->CurrentTitle(), 2u, 5000);
        QVERIFY(mEngine->ShowVideoAttributes());
        QCOMPARE(mPrompts.calls.constLast().caption, QStringLiteral("Video Attributes"));
        QVERIFY(mPrompts.calls.constLast().text.contains(QLatin1String("Aspect: 16 x 9\n")));
        QVERIFY(mPrompts.calls.constLast().text.contains(
            QLatin1String("Compression Mode: DVD_VideoCompression_MPEG2\n")));
    }

    // A region-2 disc with the player set to region 1: the error stops the disc, then the change
    // is offered once. It sets the player's own region, which is what the error compares with
    // (the drive's region tool it ran could not cure this error, and a folder has no drive).
    void regionErrorStopsTheDisc_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("change refused") << int(MessageBoxAnswers::IDNO);
        QTest::newRow("change accepted") << int(MessageBoxAnswers::IDYES);
    }
    void regionErrorStopsTheDisc()
    {
        QFETCH(int, answer);
        mOwner->region = 1;
        mEngine = std::make_unique<DvdEngine>(*mOwner, mPrompts, mClock);
        QSignalSpy regionTried(mEngine.get(), &DvdEngine::RegionChangeTried);
        mPrompts.boxAnswers = {int(MessageBoxAnswers::IDOK), answer};
        mPrompts.onBox = [&](const PromptCall& call) {
            // Stopped, and said so, while the error is on show (it stayed "playing").
            if (call.caption == QLatin1String("Region"))
                QCOMPARE(mEngine->State(), DvdEngine::Stopped);
        };
        mEngine->SetVolumePath(Ifo("region2"));
        QVERIFY(mEngine->Open());
        mEngine->SetDvdDirectory(Ifo("region2"));
        mEngine->Play();
        QTRY_COMPARE_WITH_TIMEOUT(regionTried.count(), 1, 10000);
        QCOMPARE(mPrompts.calls.size(), 2);
        QCOMPARE(mPrompts.calls[0].caption, QStringLiteral("Error"));
        QVERIFY(mPrompts.calls[0].text.startsWith(
            QLatin1String("This DVD-Video disc cannot be played, because it is not\nauthored")));
        QVERIFY(mPrompts.calls[0].text.contains(QLatin1String("DvdRegion")));
        QCOMPARE(mPrompts.calls[1].caption, QStringLiteral("Region"));
        QCOMPARE(mPrompts.calls[1].text,
                 QStringLiteral("This disc plays in region 2.\nSet the player's DVD region to 2 "
                                "and play it?\nThe player keeps that region for every disc "
                                "(DvdRegion in its settings)."));
        QCOMPARE(mPrompts.calls[1].flags,
                 unsigned(MessageBoxFlags::MB_YESNO | MessageBoxFlags::MB_ICONQUESTION));
        QCOMPARE(regionTried.constFirst().constFirst().toBool(),
                 answer == MessageBoxAnswers::IDYES);
        if (answer == MessageBoxAnswers::IDNO) {
            QCOMPARE(mOwner->region, 1);
            QTest::qWait(500);
            QCOMPARE(mEngine->State(), DvdEngine::Stopped);
            QCOMPARE(mEngine->Navigator().Location().title, 0);
            return;
        }
        // The setting is kept and the disc plays from its start (its menu), with no further box.
        QCOMPARE(mOwner->region, 2);
        QTRY_VERIFY_WITH_TIMEOUT(mEngine->InMenu() && mEngine->StillOn(), 10000);
        QCOMPARE(mEngine->State(), DvdEngine::Playing);
        mEngine->PlayChapterInTitle(1, 1);
        QTRY_COMPARE_WITH_TIMEOUT(mEngine->CurrentTitle(), 1u, 10000);
        QCOMPARE(mPrompts.calls.size(), 2);
    }

    // Errors and warnings by the hundred (a damaged disc, or a disc reader gone wrong, sends
    // one with every block): one box each, and the error's stops the disc; Play tries again and
    // may show its error once more.
    void repeatedErrorsShowOneBox()
    {
        QVERIFY(PlayTitleOne());
        QTest::qWait(500);
        const auto post = [&](int kind, int value) {
            for (int i = 0; i < 200; ++i)
                gst_element_post_message(
                    mEngine->Pipeline(),
                    gst_message_new_element(GST_OBJECT(mEngine->Pipeline()),
                                            gst_structure_new(kDvdMessageName, "kind", G_TYPE_INT,
                                                              kind, "value", G_TYPE_INT, value,
                                                              nullptr)));
        };
        post(DvdItem::Warning, 4);
        post(DvdItem::Error, 1);
        QTest::qWait(1500);
        QCOMPARE(mPrompts.calls.size(), 2);
        QCOMPARE(mPrompts.calls[0].caption, QStringLiteral("Warning"));
        QCOMPARE(mPrompts.calls[1].caption, QStringLiteral("Error"));
        QCOMPARE(mEngine->State(), DvdEngine::Stopped);
        mEngine->Play();
        QCOMPARE(mEngine->State(), DvdEngine::Playing);
        post(DvdItem::Warning, 4);
        post(DvdItem::Error, 1);
        QTest::qWait(1500);
        QCOMPARE(mPrompts.calls.size(), 3);
        QCOMPARE(mPrompts.calls[2].caption, QStringLiteral("Error"));
    }

    void karaokeNames_data()
    {
        QTest::addColumn<int>("contents");
        QTest::addColumn<QString>("name");
        QTest::newRow("none") << 0 << "Unknown";
        QTest::newRow("guide vocal 1") << 0x01 << "GuideVocal1";
        QTest::newRow("first bit wins") << 0x0C << "GuideMelody1";
        QTest::newRow("sound effect B") << 0x80 << "SoundEffectB";
        QTest::newRow("above the eight") << 0x100 << "Unknown";
    }
    void karaokeNames()
    {
        QFETCH(int, contents);
        QFETCH(QString, name);
        QCOMPARE(DvdDialogs::KaraokeContentName(static_cast<std::uint16_t>(contents)), name);
        QCOMPARE(DvdDialogs::KaraokeMode(false, true, false), 0x1010);
        QCOMPARE(DvdDialogs::KaraokeMode(true, true, true), 0x0808 | 0x1010 | 0x2020);
        QCOMPARE(DvdDialogs::KaraokeMode(false, false, false), 0);
    }

    void renderStatusText_data()
    {
        QTest::addColumn<int>("failed");
        QTest::addColumn<uint>("mask");
        QTest::addColumn<bool>("unknownVolume");
        QTest::addColumn<uint>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("audio and subpicture") << 2 << 6u << false << 1000u
                                              << "* 2 out of 3 DVD-Video streams failed to render "
                                                 "properly\n    - audio stream\n    - "
                                                 "subpicture stream\n";
        QTest::newRow("no volume")
            << 0 << 0u << true << 1000u << "* No valid DVD-Video volume could be located\n";
        QTest::newRow("cut to the buffer")
            << 0 << 0u << true << 8u << "* No valid DVD-Video volume could be located\n";
        QTest::newRow("nothing") << 0 << 0u << false << 1000u << QString();
    }
    void renderStatusText()
    {
        QFETCH(int, failed);
        QFETCH(uint, mask);
        QFETCH(bool, unknownVolume);
        QFETCH(uint, size);
        QFETCH(QString, text);
        DvdRenderStatus status;
        status.failedStreams = failed;
        status.streamsToRender = 3;
        status.failedMask = mask;
        status.volumeUnknown = unknownVolume;
        // As the original copies it: at most min(length, size) - 1 characters, so the last
        // character (a line feed) never makes it.
        QString out;
        const int written = FormatRenderStatus(status, &out, size);
        const int kept = std::min<int>(text.size(), int(size));
        QCOMPARE(out, text.left(std::max(kept - 1, 0)));
        QCOMPARE(written, kept);
        QCOMPARE(FormatRenderStatus(status, nullptr, size), 0);
    }

    void missingVolumeFails()
    {
        mEngine = std::make_unique<DvdEngine>(*mOwner, mPrompts, mClock);
        mEngine->SetVolumePath(QStringLiteral("/nonexistent/VIDEO_TS/VIDEO_TS.IFO"));
        QVERIFY(!mEngine->Open());
        QCOMPARE(mEngine->State(), DvdEngine::NoGraph);
        QCOMPARE(mPrompts.calls.size(), 1);
        QCOMPARE(mPrompts.calls.constFirst().caption,
                 QStringLiteral("RenderDvdVideoVolume Failed!"));
        QVERIFY(mPrompts.calls.constFirst().text.contains(QLatin1String("/nonexistent")));
        QVERIFY(!mEngine->Window() || !mEngine->Window()->isVisible());
    }

    // Last: it takes the MPEG-2 decoders out of this process's registry.
    void noMpeg2DecoderFails()
    {
        GstRegistry* registry = gst_registry_get();
        GList* decoders =
            gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODER, GST_RANK_NONE);
        GstCapsPtr mpeg2(
            gst_caps_from_string("video/mpeg, mpegversion=(int)2, systemstream=(boolean)false"));
        GList* fitting =
            gst_element_factory_list_filter(decoders, mpeg2.get(), GST_PAD_SINK, FALSE);
        QVERIFY(fitting);
        for (GList* f = fitting; f; f = f->next)
            gst_registry_remove_feature(registry, GST_PLUGIN_FEATURE(f->data));
        gst_plugin_feature_list_free(fitting);
        gst_plugin_feature_list_free(decoders);
        mEngine = std::make_unique<DvdEngine>(*mOwner, mPrompts, mClock);
        mEngine->SetVolumePath(Ifo("main"));
        QVERIFY(!mEngine->Open());
        QCOMPARE(mPrompts.calls.size(), 1);
        QCOMPARE(mPrompts.calls.constFirst().caption,
                 QStringLiteral("Can't play the DVD, please install the third party DVD decoder."));
        QVERIFY(mPrompts.calls.constFirst().text.startsWith(
            QLatin1String("The program could not locate a DVD decoder on your system.")));
        mEngine.reset(); // nothing is left behind
    }
};

MARVOLIN_TEST_MAIN(TestDvdEngine)
#include "tst_dvdengine.moc"
