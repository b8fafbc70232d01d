// The DVD pipeline on the generated disc, headless with appsinks: the menu with its highlight, the
// titles' pictures and tones, audio and subpicture switches, and random navigation.
#include "DvdCommands.h"
#include "DvdPlayback.h"

#include "support/TestMain.h"

#include <QDir>
#include <QRandomGenerator>

namespace {
std::string Disc(const char* name)
{
    return QFile::encodeName(QFile::decodeName(qgetenv("MARVOLIN_DVD_DIR")) + QLatin1Char('/') +
                             QLatin1String(name))
        .toStdString();
}

// Resident memory of this process in kilobytes.
long ResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

bool Near(QRgb pixel, QRgb expected, int tolerance)
{
    return std::abs(qRed(pixel) - qRed(expected)) <= tolerance &&
           std::abs(qGreen(pixel) - qGreen(expected)) <= tolerance &&
           std::abs(qBlue(pixel) - qBlue(expected)) <= tolerance;
}

// How many pixels of the band where the disc's subtitles sit are nearly white.
int WhiteInCaptionBand(const QImage& frame)
{
    int white = 0;
    for (int y = 420; y < 500 && y < frame.height(); ++y) {
        for (int x = 200; x < 520 && x < frame.width(); ++x) {
            const QRgb p = frame.pixel(x, y);
            if (qRed(p) > 230 && qGreen(p) > 230 && qBlue(p) > 230)
                ++white;
        }
    }
    return white;
}
} // namespace

class TestDvdPlayback : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menuWithHighlight()
    {
        DvdPlayback p;
        QVERIFY(p.Open(Disc("main")));
        QVERIFY(p.UntilMarker(DvdItem::StillOn));
        QVERIFY(p.Run([&] { return !p.LastFrame().isNull(); }));
        p.RunFor(500);
        const QImage frame = p.LastFrame();
        QCOMPARE(frame.size(), QSize(720, 576));
        frame.save(QFile::decodeName(qgetenv("MARVOLIN_BUILD_DIR")) +
                   QStringLiteral("/dvd-menu.png"));
        // Button 1 (100,180)-(320,240) carries the disc's yellow outline, 4 pixels inside it;
        // button 2 has none, its fill shows.
        QVERIFY2(Near(frame.pixel(104, 210), qRgb(0xFF, 0xE0, 0x00), 60),
                 qPrintable(QString::number(frame.pixel(104, 210), 16)));
        QVERIFY(!Near(frame.pixel(404, 210), qRgb(0xFF, 0xE0, 0x00), 60));
        // Moving to button 2 moves the outline, while the still stays.
        QCOMPARE(p.nav.SelectRelativeButton(4), DvdResult::Ok);
        QVERIFY(p.Run([&] { return Near(p.LastFrame().pixel(404, 210), qRgb(0xFF, 0xE0, 0), 60); },
                      3000));
        QVERIFY(!Near(p.LastFrame().pixel(104, 210), qRgb(0xFF, 0xE0, 0x00), 60));
        QVERIFY(p.errors.empty());
    }

    void titlePlaysWithTone_data()
    {
        QTest::addColumn<int>("title");
        QTest::addColumn<int>("audio");
        QTest::addColumn<double>("hertz");
        QTest::newRow("title 1 AC-3") << 1 << 0 << 440.0;
        QTest::newRow("title 1 MPEG audio") << 1 << 1 << 660.0;
        QTest::newRow("title 2 LPCM") << 2 << 0 << 550.0;
    }
    void titlePlaysWithTone()
    {
        QFETCH(int, title);
        QFETCH(int, audio);
        QFETCH(double, hertz);
        DvdPlayback p;
        QVERIFY(p.Open(Disc("main")));
        QVERIFY(p.UntilMarker(DvdItem::StillOn));
        // Click the title's button at its centre.
        QCOMPARE(p.nav.ActivateAtPosition(title == 1 ? 210 : 510, 210), DvdResult::Ok);
        QVERIFY(p.UntilMarker(DvdItem::TitleChange, title));
        if (audio)
            QCOMPARE(p.nav.SelectAudioStream(audio), DvdResult::Ok);
        // The title's sound starts about a second after its title change is known (what the
        // pipeline holds), then stays the chosen stream's tone.
        QVERIFY2(p.UntilTone(hertz, 8000), qPrintable(QString::number(p.CrossingsPerSecond(500))));
        const int framesBefore = p.Frames();
        QVERIFY(p.RunFor(1200));
        const double crossings = p.CrossingsPerSecond(1000);
        QVERIFY2(std::abs(crossings - 2 * hertz) < 2 * hertz * 0.03,
                 qPrintable(QString::number(crossings)));
        // 25 frames a second: the frames' times step by 40 ms, and about that many came.
        const std::vector<std::uint64_t> times = p.FrameTimes();
        QVERIFY(times.size() > 20);
        const std::uint64_t step = times[times.size() - 1] - times[times.size() - 2];
        QCOMPARE(step, std::uint64_t(40 * GST_MSECOND));
        const int frames = p.Frames() - framesBefore;
        QVERIFY2(frames >= 20 && frames <= 36, qPrintable(QString::number(frames)));
        QVERIFY(p.errors.empty());
    }

    void audioSwitchChangesTone()
    {
        DvdPlayback p;
        QVERIFY(p.Open(Disc("main")));
        QVERIFY(p.UntilMarker(DvdItem::StillOn));
        QCOMPARE(p.nav.ActivateAtPosition(210, 210), DvdResult::Ok);
        QVERIFY(p.UntilMarker(DvdItem::TitleChange, 1));
        // The title's first sound comes about a second after its title change is known, and a
        // switch is heard where it was made in the stream: after what the pipeline holds.
        QVERIFY2(p.UntilTone(440, 8000), qPrintable(QString::number(p.CrossingsPerSecond(500))));
        QCOMPARE(p.nav.SelectAudioStream(1), DvdResult::Ok);
        QVERIFY2(p.UntilTone(660, 8000), qPrintable(QString::number(p.CrossingsPerSecond(500))));
        QCOMPARE(p.nav.SelectAudioStream(0), DvdResult::Ok);
        QVERIFY2(p.UntilTone(440, 8000), qPrintable(QString::number(p.CrossingsPerSecond(500))));
        QVERIFY(p.errors.empty());
    }

    // Chapter 2's caption (4.5 s to 7.5 s) shows only with subpictures switched on.
    void subpicturesShowWhenOn_data()
    {
        QTest::addColumn<bool>("on");
        QTest::newRow("on") << true;
        QTest::newRow("off (the disc's default)") << false;
    }
    void subpicturesShowWhenOn()
    {
        QFETCH(bool, on);
        DvdPlayback p;
        QVERIFY(p.Open(Disc("main")));
        QVERIFY(p.UntilMarker(DvdItem::StillOn));
        QCOMPARE(p.nav.PlayChapterInTitle(1, 1), DvdResult::Ok);
        QVERIFY(p.UntilMarker(DvdItem::ChapterStart, 1));
        if (on)
            QCOMPARE(p.nav.SetSubpictureState(true), DvdResult::Ok);
        QVERIFY(p.UntilMarker(DvdItem::ChapterStart, 2));
        QVERIFY(p.RunFor(2500));
        const QImage frame = p.LastFrame();
        if (on)
            frame.save(QFile::decodeName(qgetenv("MARVOLIN_BUILD_DIR")) +
                       QStringLiteral("/dvd-subtitle.png"));
        const int white = WhiteInCaptionBand(frame);
        QVERIFY2(on ? white > 300 : white < 20, qPrintable(QString::number(white)));
        QVERIFY(p.errors.empty());
    }

    // A forced subpicture shows with subtitles off (the disc's default); a normal stream
    // chosen stays hidden until subtitles are switched on.
    void forcedSubpictures_data()
    {
        QTest::addColumn<int>("stream"); // chosen; -1: the disc's own
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("shown");
        QTest::newRow("subtitles off: the forced stream shows") << -1 << false << true;
        QTest::newRow("the normal stream chosen, subtitles off") << 1 << false << false;
        QTest::newRow("the normal stream, subtitles on") << 1 << true << true;
    }
    void forcedSubpictures()
    {
        QFETCH(int, stream);
        QFETCH(bool, on);
        QFETCH(bool, shown);
        DvdPlayback p;
        QVERIFY(p.Open(Disc("forced")));
        QVERIFY(p.UntilMarker(DvdItem::ChapterStart, 1));
        if (stream >= 0)
            QCOMPARE(p.nav.SelectSubpictureStream(stream), DvdResult::Ok);
        if (on)
            QCOMPARE(p.nav.SetSubpictureState(true), DvdResult::Ok);
        QVERIFY(p.RunFor(2000));
        const int white = WhiteInCaptionBand(p.LastFrame());
        QVERIFY2(shown ? white > 300 : white < 20, qPrintable(QString::number(white)));
        QVERIFY(p.errors.empty());
    }

    void jumpBackInTitle()
    {
        DvdPlayback p;
        QVERIFY(p.Open(Disc("main")));
        QVERIFY(p.UntilMarker(DvdItem::StillOn));
        QCOMPARE(p.nav.PlayChapterInTitle(1, 3), DvdResult::Ok);
        QVERIFY(p.UntilMarker(DvdItem::ChapterStart, 3));
        QVERIFY(p.RunFor(300));
        for (int i = 0; i < 6; ++i) {
            DvdTimecode t;
            t.seconds = static_cast<std::uint8_t>(i % 2 ? 9 : 5);
            QCOMPARE(p.nav.PlayAtTime(t), DvdResult::Ok);
            const int before = p.Frames();
            QVERIFY2(p.Run([&] { return p.Frames() > before + 2; }, 4000),
                     qPrintable(QString::number(i)));
            p.RunFor(100 * i);
        }
    }

    // A new rate given just after a jump, while the new place's first packs still wait in the
    // navigator's queue: the rate's flush drops them, the navigator reads on in the middle of a
    // VOBU, and those packs must not reach the demuxer stamped for the old place (a jump in the
    // stream's clock that the demuxer would correct for good, clipping every later picture).
    void rateRightAfterAJump_data()
    {
        QTest::addColumn<double>("rate");
        QTest::newRow("backward") << -2.0;
        QTest::newRow("fast forward") << 2.0;
    }
    void rateRightAfterAJump()
    {
        QFETCH(double, rate);
        DvdPlayback p;
        QVERIFY(p.Open(Disc("main")));
        QVERIFY(p.UntilMarker(DvdItem::StillOn));
        QCOMPARE(p.nav.PlayChapterInTitle(1, 1), DvdResult::Ok);
        QVERIFY(p.UntilTone(440, 8000));
        for (int i = 0; i < 3; ++i) {
            // Paused, the source waits in its push and the navigator's queue fills.
            gst_element_set_state(p.Pipeline(), GST_STATE_PAUSED);
            QVERIFY(p.RunFor(300));
            DvdTimecode t;
            // Far enough from the title's end that the reading, which goes on from where it
            // is (no place shown is given here), does not leave the title before the next round.
            t.seconds = static_cast<std::uint8_t>(i % 2 ? 1 : 5);
            QCOMPARE(p.nav.PlayAtTime(t), DvdResult::Ok);
            QVERIFY(p.RunFor(100));
            QCOMPARE(rate < 0 ? p.nav.PlayBackwards(-rate) : p.nav.PlayForwards(rate),
                     DvdResult::Ok);
            QVERIFY(p.RunFor(100));
            gst_element_set_state(p.Pipeline(), GST_STATE_PLAYING);
            int before = p.Frames();
            QVERIFY2(p.Run([&] { return p.Frames() > before + 2; }, 4000),
                     qPrintable(QStringLiteral("scan, round %1").arg(i)));
            QCOMPARE(p.nav.PlayForwards(1.0), DvdResult::Ok);
            before = p.Frames();
            QVERIFY2(p.Run([&] { return p.Frames() > before + 2; }, 4000),
                     qPrintable(QStringLiteral("normal speed, round %1").arg(i)));
        }
        // And the sound, from the title's start (the last scan may have run into its end).
        QCOMPARE(p.nav.PlayChapterInTitle(1, 1), DvdResult::Ok);
        QVERIFY(p.UntilTone(440, 8000));
        QVERIFY(p.errors.empty());
    }

    // Fast forward plays the title faster without sound; backward steps back through it by key
    // frames; rate 1 brings the sound back.
    void scanning()
    {
        DvdPlayback p;
        QVERIFY(p.Open(Disc("main")));
        QVERIFY(p.UntilMarker(DvdItem::StillOn));
        QCOMPARE(p.nav.PlayChapterInTitle(1, 1), DvdResult::Ok);
        QVERIFY(p.UntilTone(440, 8000));
        QCOMPARE(p.nav.PlayForwards(2.0), DvdResult::Ok);
        // Measured once the scan's own pictures show.
        const int atRate = p.Frames();
        QVERIFY(p.Run([&] { return p.Frames() >= atRate + 3; }, 5000));
        p.ClearAudio();
        const std::vector<std::uint64_t> before = p.FrameTimes();
        QVERIFY(p.RunFor(1500));
        const std::vector<std::uint64_t> after = p.FrameTimes();
        QVERIFY(after.size() > before.size() + 1);
        // About 1.5 s of wall time shows about 3 s of the title, by its key frames.
        const double shown = double(after.back() - before.back()) / GST_SECOND;
        QVERIFY2(shown > 2.2 && shown < 4.5, qPrintable(QString::number(shown)));
        // The sound goes on (every sink keeps prerolling) but is silent.
        QVERIFY2(p.AudioSamples() > 48000 / 4, qPrintable(QString::number(p.AudioSamples())));
        QVERIFY2(p.CrossingsPerSecond(500) < 50,
                 qPrintable(QString::number(p.CrossingsPerSecond(500))));

        // Backwards: the navigator's place moves back while pictures keep coming.
        const DvdLocation from = p.nav.Location();
        QCOMPARE(p.nav.PlayBackwards(4.0), DvdResult::Ok);
        const int framesBefore = p.Frames();
        QVERIFY(p.RunFor(1500));
        QVERIFY(p.Frames() > framesBefore);
        const DvdLocation to = p.nav.Location();
        // Still in the title: the steps back are not read on forwards past its end.
        QCOMPARE(int(to.domain), int(DvdDomain::Title));
        QVERIFY2(SecondsOf(to.time) < SecondsOf(from.time),
                 qPrintable(
                     QStringLiteral("%1 -> %2").arg(SecondsOf(from.time)).arg(SecondsOf(to.time))));

        QCOMPARE(p.nav.PlayForwards(1.0), DvdResult::Ok);
        QVERIFY(p.UntilTone(440, 8000));
        QVERIFY(p.errors.empty());
    }

    // Timed stills hold their authored time from when their picture shows, not from when the
    // disc's reader gets to them (up to the read-ahead earlier): a 1 s cell held 3 s in a title,
    // then a menu's 1 s picture held 5 s, each in a colour of its own.
    void timedStillsHoldTheirTime()
    {
        DvdPlayback p;
        QVERIFY(p.Open(Disc("stills")));
        struct Shown {
            QRgb colour;
            qint64 from;
        };
        std::vector<Shown> shown;
        const auto colourOf = [](QRgb pixel) -> QRgb {
            for (QRgb c : {qRgb(255, 0, 0), qRgb(0, 128, 0), qRgb(255, 255, 0),
                           qRgb(0x20, 0x30, 0x80), qRgb(255, 0, 255)})
                if (Near(pixel, c, 40))
                    return c;
            return 0;
        };
        QVERIFY(p.Run(
            [&] {
                const QImage frame = p.LastFrame();
                const QRgb colour = frame.isNull() ? 0 : colourOf(frame.pixel(360, 400));
                if (colour && (shown.empty() || shown.back().colour != colour))
                    shown.push_back({colour, p.Wall()});
                return shown.size() == 5 && p.Wall() > shown.back().from + 500;
            },
            25000));
        const qint64 cell = shown[2].from - shown[1].from;
        const qint64 menu = shown[4].from - shown[3].from;
        const QString seen = QStringLiteral("menu %1 ms, cell %2 ms").arg(menu).arg(cell);
        QVERIFY2(std::abs(menu - 6000) <= 200 && std::abs(cell - 4000) <= 200, qPrintable(seen));
        QVERIFY(p.errors.empty());
    }

    // A few hundred random commands: after each, pictures keep coming or a still is shown.
    void randomNavigation()
    {
        DvdPlayback p;
        QVERIFY(p.Open(Disc("main")));
        QVERIFY(p.UntilMarker(DvdItem::StillOn));
        // A fixed sequence, so that a failure can be run again; MARVOLIN_SOAK_SEED picks another.
        const quint32 seed = qEnvironmentVariableIsSet("MARVOLIN_SOAK_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("MARVOLIN_SOAK_SEED"))
                                 : 20261215u;
        QRandomGenerator random(seed);
        const int rounds = qEnvironmentVariableIntValue("MARVOLIN_SOAK_ROUNDS") > 0
                               ? qEnvironmentVariableIntValue("MARVOLIN_SOAK_ROUNDS")
                               : 300;
        long warm = 0;
        QStringList history;
        // Buffers through the main pads since the last command, for a stall's report.
        struct Counter {
            const char* element;
            const char* pad;
            std::atomic<int> count{0};
        };
        Counter counters[] = {{"DVD Navigator", "src", {}},
                              {"MPEG-2 Demultiplexer", "video_e0", {}},
                              {"Video Decoder", "src", {}},
                              {"Subpicture Decoder", "src", {}},
                              {"Audio Streams", "src", {}}};
        for (Counter& c : counters) {
            GstElementPtr element(gst_bin_get_by_name(GST_BIN(p.Pipeline()), c.element));
            GstPadPtr pad(element ? gst_element_get_static_pad(element.get(), c.pad) : nullptr);
            if (pad)
                gst_pad_add_probe(
                    pad.get(), GST_PAD_PROBE_TYPE_BUFFER,
                    [](GstPad*, GstPadProbeInfo*, gpointer n) {
                        ++*static_cast<std::atomic<int>*>(n);
                        return GST_PAD_PROBE_OK;
                    },
                    &c.count, nullptr);
        }
        for (int round = 0; round < rounds; ++round) {
            if (round == rounds / 4)
                warm = ResidentKb();
            // Every command but stop, pause and play, which leave the pictures held.
            const QString what =
                GiveDvdCommand(p, DvdCommand(random.bounded(int(DvdCommand::Stop))), random);
            history << what;
            for (Counter& c : counters)
                c.count = 0;
            // Alive: new pictures within 4 s, or a still picture on show.
            const int before = p.Frames();
            const bool alive = p.Run([&] { return p.Frames() > before + 2 || p.inStill; }, 4000);
            if (!alive) {
                GstState state = GST_STATE_VOID_PENDING;
                GstState pending = GST_STATE_VOID_PENDING;
                gst_element_get_state(p.Pipeline(), &state, &pending, 0);
                QStringList last;
                for (std::size_t i = p.markers.size() > 12 ? p.markers.size() - 12 : 0;
                     i < p.markers.size(); ++i)
                    last
                        << QStringLiteral("%1:%2").arg(p.markers[i].first).arg(p.markers[i].second);
                const DvdLocation at = p.nav.Location();
                const GstClockTime running = gst_element_get_current_running_time(p.Pipeline());
                GstIterator* sinks = gst_bin_iterate_sinks(GST_BIN(p.Pipeline()));
                GValue item = G_VALUE_INIT;
                while (gst_iterator_next(sinks, &item) == GST_ITERATOR_OK) {
                    GstElement* sink = GST_ELEMENT(g_value_get_object(&item));
                    GstState sinkState = GST_STATE_VOID_PENDING;
                    GstState sinkPending = GST_STATE_VOID_PENDING;
                    gst_element_get_state(sink, &sinkState, &sinkPending, 0);
                    last << QStringLiteral("| %1 %2/%3")
                                .arg(QString::fromUtf8(GST_ELEMENT_NAME(sink)))
                                .arg(int(sinkState))
                                .arg(int(sinkPending));
                    g_value_reset(&item);
                }
                g_value_unset(&item);
                gst_iterator_free(sinks);
                for (Counter& c : counters)
                    last << QStringLiteral("| %1.%2 %3")
                                .arg(QLatin1String(c.element))
                                .arg(QLatin1String(c.pad))
                                .arg(c.count.load());
                last << QStringLiteral("| commands ") +
                            history.mid(history.size() - 8).join(QLatin1Char(','));
                const GstClockTime shownAt = p.LastFrameRunning();
                last << QStringLiteral("| last frame at %1 ms, running %2 ms, frames %3")
                            .arg(GST_CLOCK_TIME_IS_VALID(shownAt) ? qint64(shownAt / GST_MSECOND)
                                                                  : -1)
                            .arg(GST_CLOCK_TIME_IS_VALID(running) ? qint64(running / GST_MSECOND)
                                                                  : -1)
                            .arg(p.Frames());
                QFAIL(qPrintable(QStringLiteral("stalled after %1 (round %2); state %3/%4; "
                                                "domain %5 title %6 chapter %7 time %8; markers %9")
                                     .arg(what)
                                     .arg(round)
                                     .arg(int(state))
                                     .arg(int(pending))
                                     .arg(int(at.domain))
                                     .arg(at.title)
                                     .arg(at.chapter)
                                     .arg(SecondsOf(at.time))
                                     .arg(last.join(QLatin1Char(' ')))));
            }
            QVERIFY2(p.errors.empty(), qPrintable(p.errors.empty() ? QString() : p.errors.front()));
            p.RunFor(random.bounded(150));
        }
        QVERIFY(p.nav.IsOpen());
        // Memory settles after the first rounds; it does not keep growing with every command.
        // (Under the address sanitizer freed memory waits in its quarantine, set to 32 MB for the
        // sanitizer run, and every allocation has shadow memory besides.)
#ifdef MARVOLIN_SANITIZED
        const long allowed = (30 + 32) * 1024 * 3 / 2;
#else
        const long allowed = 30 * 1024;
#endif
        const long grown = ResidentKb() - warm;
        QVERIFY2(grown < allowed, qPrintable(QStringLiteral("%1 kB more").arg(grown)));
    }
};

MARVOLIN_TEST_MAIN(TestDvdPlayback)
#include "tst_dvdplayback.moc"
