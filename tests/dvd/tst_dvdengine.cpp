// The DVD engine with its window under a real X server: opening the generated disc shows its
// menu, the mouse and keys drive the disc's buttons, the window's close box and full screen, and
// the failure boxes of the graph building.
#include "dvd/DvdEngine.h"
#include "dvd/DvdVideoWindow.h"
#include "media/MediaMath.h"
#include "media/VideoOutput.h"
#include "platform/Clock.h"
#include "platform/Commands.h"

#include "support/ScriptedPrompts.h"
#include "support/TestMain.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>

#include <atomic>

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
    TransportSettings Transport() const override
    {
        TransportSettings t;
        t.videoOutput = QStringLiteral("painting");
        return t;
    }
    void NoteProhibited() override { ++prohibited; }
    void RepaintPlayer() override { ++repaints; }
    QRect PlayerWindowRect() const override { return player.frameGeometry(); }

    QWidget player;
    std::vector<int> commands;
    int refreshes = 0;
    int prohibited = 0;
    int repaints = 0;
};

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
        mEngine->VolumePath = ifo;
        if (!mEngine->Open())
            return false;
        mEngine->SetVideoWindowTitle(QStringLiteral("DVD Video Window"));
        mEngine->SetDvdDirectory(ifo);
        mEngine->Play();
        mEngine->SelectSubpictureStream(0);
        return true;
    }
    // A point of the disc's picture (720 x 576) in the video window.
    QPoint InWindow(int x, int y) const
    {
        const QWidget* output = mEngine->VideoWindow()->Output();
        return QPoint(x * output->width() / 720, y * output->height() / 576);
    }

private Q_SLOTS:
    void init()
    {
        mPrompts.calls.clear();
        mOwner = std::make_unique<Owner>();
    }
    void cleanup()
    {
        mEngine.reset();
        mOwner.reset();
    }

    void openShowsTheMenu()
    {
        QVERIFY(OpenDisc(Ifo("main")));
        DvdVideoWindow* window = mEngine->VideoWindow();
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("DVD Video Window"));
        QCOMPARE(mEngine->State(), int(DvdEngine::Playing));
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
        QCOMPARE(mEngine->SubpictureShown(), 1);
        QVERIFY(mPrompts.calls.isEmpty());
    }

    void mouseAndKeysDriveTheButtons()
    {
        QVERIFY(OpenDisc(Ifo("main")));
        DvdVideoWindow* window = mEngine->VideoWindow();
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

    void closeBoxAsksThePlayer()
    {
        QVERIFY(OpenDisc(Ifo("main")));
        DvdVideoWindow* window = mEngine->VideoWindow();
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
        DvdVideoWindow* window = mEngine->VideoWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(window->Output()->HasFrame());
        const QRect before = window->geometry();
        QVERIFY(mEngine->EnterFullScreen());
        const QRect screen = window->screen()->geometry();
        QTRY_COMPARE(window->geometry(), screen);
        const QSize native = window->Output()->NativeSize();
        QCOMPARE(window->Output()->PictureRect(),
                 FullScreenPlacement(native.width(), native.height(), screen.width(),
                                     screen.height(), false));
        // Escape leaves full screen and brings the window back where it was.
        QTest::keyRelease(window, Qt::Key_Escape);
        QVERIFY(!mEngine->FullScreen());
        QTRY_COMPARE(window->geometry(), before);
    }

    void scanningStates()
    {
        QVERIFY(OpenDisc(Ifo("main")));
        QTRY_VERIFY_WITH_TIMEOUT(mEngine->StillOn(), 10000);
        // A menu cannot be scanned.
        QVERIFY(!mEngine->ScanForward(2.0f));
        QCOMPARE(mEngine->State(), int(DvdEngine::Playing));
        QCOMPARE(mEngine->Navigator().PlayChapterInTitle(1, 1), DvdResult::Ok);
        QTRY_COMPARE_WITH_TIMEOUT(mEngine->CurrentTitle(), 1u, 10000);
        QVERIFY(mEngine->ScanForward(2.0f));
        QCOMPARE(mEngine->State(), int(DvdEngine::Scanning));
        QCOMPARE(mEngine->Navigator().Rate(), 2.0);
        QVERIFY(mEngine->ScanBackward(2.0f));
        QCOMPARE(mEngine->Navigator().Rate(), -2.0);
        QCOMPARE(mEngine->Play(), 0u);
        QCOMPARE(mEngine->State(), int(DvdEngine::Playing));
        QCOMPARE(mEngine->Navigator().Rate(), 1.0);
        // Paused, no scanning.
        QVERIFY(mEngine->Pause());
        QVERIFY(!mEngine->ScanForward(2.0f));
        QCOMPARE(mEngine->State(), int(DvdEngine::Paused));
    }

    void volumeFollowsTheCurve()
    {
        QVERIFY(OpenDisc(Ifo("main")));
        mEngine->SetVolume(0.75f);
        QCOMPARE(mEngine->RememberedVolume(), -500);
        mEngine->SetVolume(0.005f);
        QCOMPARE(mEngine->RememberedVolume(), -10000);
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
        mEngine->VolumePath = QStringLiteral("/nonexistent/VIDEO_TS/VIDEO_TS.IFO");
        QVERIFY(!mEngine->Open());
        QCOMPARE(mEngine->State(), int(DvdEngine::NoGraph));
        QCOMPARE(mPrompts.calls.size(), 1);
        QCOMPARE(mPrompts.calls.constFirst().caption,
                 QStringLiteral("RenderDvdVideoVolume Failed!"));
        QVERIFY(mPrompts.calls.constFirst().text.contains(QLatin1String("/nonexistent")));
        QVERIFY(!mEngine->VideoWindow() || !mEngine->VideoWindow()->isVisible());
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
        mEngine->VolumePath = Ifo("main");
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
