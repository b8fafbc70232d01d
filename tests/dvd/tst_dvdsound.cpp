// DVD playback heard and seen as the user does: the player's own audio sink on a real sound
// server (a private PulseAudio daemon with a null sink, recorded from its monitor), owning the
// clock as it does in the player.
#include "DvdCommands.h"
#include "DvdPlayback.h"
#include "support/SoundRecorder.h"
#include "support/TestMain.h"

#include <algorithm>

namespace {
std::string Disc(const QString& name)
{
    return QFile::encodeName(QFile::decodeName(qgetenv("MARVOLIN_DVD_DIR")) + QLatin1Char('/') +
                             name)
        .toStdString();
}

// The longest time between two pictures reaching the video sink from `from` on (ms).
qint64 LongestHold(const std::vector<qint64>& arrivals, qint64 from, qint64 to)
{
    qint64 longest = 0;
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
        if (arrivals[i - 1] >= from && arrivals[i] <= to)
            longest = std::max(longest, arrivals[i] - arrivals[i - 1]);
    }
    return longest;
}
// The main disc's title 1 played from its menu until its sound (440 Hz) is heard.
bool TitleOneHeard(DvdPlayback& p, SoundRecorder& rec)
{
    return rec.Start() && p.Open(Disc(QStringLiteral("main"))) && p.UntilMarker(DvdItem::StillOn) &&
           p.nav.PlayChapterInTitle(1, 1) == DvdResult::Ok &&
           p.UntilMarker(DvdItem::TitleChange, 1) &&
           p.Run(
               [&] { return SoundRecorder::Hertz(rec.Between(rec.Now() - 200, rec.Now())) > 400; },
               5000);
}

// Each queue's fill (ms), for a stall's report.
QString QueueLevels(DvdPlayback& p)
{
    QStringList levels;
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(p.Pipeline()));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        GstElement* e = GST_ELEMENT(g_value_get_object(&item));
        if (g_str_has_prefix(G_OBJECT_TYPE_NAME(e), "GstQueue")) {
            guint64 ns = 0;
            g_object_get(e, "current-level-time", &ns, nullptr);
            levels << QStringLiteral("%1 %2")
                          .arg(QString::fromUtf8(GST_ELEMENT_NAME(e)))
                          .arg(ns / GST_MSECOND);
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return levels.join(QLatin1String(", "));
}
} // namespace

class TestDvdSound : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (!SoundRecorder::Available())
            QSKIP("no sound server (PULSE_SERVER is not set)");
    }

    // A whole title is heard, with its stream's tone, and its pictures come steadily.
    void titleHeard_data()
    {
        QTest::addColumn<QString>("disc");
        QTest::addColumn<int>("title");
        QTest::addColumn<int>("audio");
        QTest::addColumn<double>("hertz");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("framePeriodMs");
        QTest::newRow("PAL, AC-3") << "main" << 1 << 0 << 440.0 << 12 << 40;
        QTest::newRow("PAL, MPEG-1 layer II") << "main" << 1 << 1 << 660.0 << 12 << 40;
        QTest::newRow("PAL, LPCM") << "main" << 2 << 0 << 550.0 << 6 << 40;
        QTest::newRow("NTSC, AC-3") << "nomenu" << 1 << 0 << 440.0 << 8 << 33;
        QTest::newRow("NTSC, MPEG-1 layer II") << "nomenu" << 1 << 1 << 660.0 << 8 << 33;
        // The title's only stream is its stream 1, carried under number 0.
        QTest::newRow("PAL, stream carried under another number")
            << "carried" << 1 << 1 << 880.0 << 6 << 40;
    }
    void titleHeard()
    {
        QFETCH(QString, disc);
        QFETCH(int, title);
        QFETCH(int, audio);
        QFETCH(double, hertz);
        QFETCH(int, seconds);
        QFETCH(int, framePeriodMs);
        SoundRecorder rec;
        QVERIFY(rec.Start());
        DvdPlayback p(DvdPlayback::Sound::Speakers);
        QVERIFY(p.Open(Disc(disc)));
        if (disc == QLatin1String("main")) {
            QVERIFY(p.UntilMarker(DvdItem::StillOn));
            QCOMPARE(p.nav.PlayChapterInTitle(title, 1), DvdResult::Ok);
        }
        // The stream is chosen as the reader enters the title (its audio stream told), before
        // its sound is heard; the title is told when its picture shows.
        QVERIFY(p.UntilMarker(DvdItem::AudioStream));
        if (audio)
            QCOMPARE(p.nav.SelectAudioStream(audio), DvdResult::Ok);
        QVERIFY(p.Run([&] {
            return std::any_of(p.markers.begin(), p.markers.end(), [&](const auto& marker) {
                return marker.first == DvdItem::TitleChange && marker.second == title;
            });
        }));
        // From the first sound to the title's end: the title's time, heard throughout.
        QVERIFY(p.Run(
            [&] { return SoundRecorder::HeardShare(rec.Between(rec.Now() - 30, rec.Now())) > 0.5; },
            5000));
        const qint64 soundFrom = rec.Now() - 30;
        p.RunFor(seconds * 1000 - 500);
        const qint64 soundTo = soundFrom + seconds * 1000 - 300;
        const std::vector<float> heard = rec.Between(soundFrom, soundTo);
        const double share = SoundRecorder::HeardShare(heard);
        QVERIFY2(share >= 0.99,
                 qPrintable(QStringLiteral("heard %1 of the title, longest gap %2 ms: %3")
                                .arg(share)
                                .arg(SoundRecorder::LongestGapMs(heard))
                                .arg(QString::fromLatin1(SoundRecorder::Profile(heard)))));
        // The chosen stream's tone, to the end.
        const double tone = SoundRecorder::Hertz(rec.Between(soundTo - 1500, soundTo));
        QVERIFY2(std::abs(tone - hertz) < hertz * 0.03, qPrintable(QString::number(tone)));
        // No picture held longer than three frame periods (wall time, after the first second).
        const qint64 wallFrom = p.Wall() - (rec.Now() - soundFrom) + 1000;
        const qint64 held = LongestHold(p.FrameArrivals(), wallFrom, p.Wall());
        QVERIFY2(held <= 3 * framePeriodMs + 10, qPrintable(QString::number(held)));
        QVERIFY(p.errors.empty());
    }

    // The user's audio stream choice is heard soon, both ways, without a gap one would notice
    // (at most a few tens of ms where the streams meet), and stays. The bound catches a choice
    // taken only when the pictures read ahead had made room (420 ms and more; `make bench`:
    // 120 ms).
    void switchHeard()
    {
        SoundRecorder rec;
        DvdPlayback p(DvdPlayback::Sound::Speakers);
        QVERIFY(TitleOneHeard(p, rec));
        p.RunFor(1500);
        for (const auto& [stream, hertz] : {std::pair{1, 660.0}, std::pair{0, 440.0}}) {
            const qint64 asked = rec.Now();
            QCOMPARE(p.nav.SelectAudioStream(stream), DvdResult::Ok);
            p.RunFor(2500);
            const qint64 heard = rec.ToneFrom(hertz, asked, rec.Now() - 100);
            const std::vector<float> after = rec.Between(asked, rec.Now() - 100);
            QVERIFY2(heard >= 0 && heard - asked <= 300 && SoundRecorder::HeardShare(after) >= 0.97,
                     qPrintable(QStringLiteral("stream %1 settled after %2 ms: %3")
                                    .arg(stream)
                                    .arg(heard - asked)
                                    .arg(QString::fromLatin1(SoundRecorder::Profile(after)))));
        }
        QVERIFY(p.errors.empty());
    }

    // Mute, sound again and a volume step are heard at once (the bound catches a change heard
    // only after the read-ahead, as once, not a slow one: `make bench` measures how soon): the
    // volume element works on what goes to the device now, with only the device's buffer after
    // it.
    // After stream switches and a jump too: the sound after the jump once went to the sound
    // server a second and more ahead of its time, and a mute was not heard within a second.
    void muteAndVolumeHeardAtOnce_data()
    {
        QTest::addColumn<int>("switches");
        QTest::addColumn<int>("afterMs");
        QTest::newRow("at the title's start") << 0 << 1500;
        QTest::newRow("after stream switches and a jump") << 6 << 1500;
    }
    void muteAndVolumeHeardAtOnce()
    {
        QFETCH(int, switches);
        QFETCH(int, afterMs);
        SoundRecorder rec;
        DvdPlayback p(DvdPlayback::Sound::Speakers);
        QVERIFY(TitleOneHeard(p, rec));
        for (int i = 0; i < switches; ++i) {
            p.RunFor(1500);
            QCOMPARE(p.nav.SelectAudioStream(1 - i % 2), DvdResult::Ok);
        }
        if (switches) {
            p.RunFor(1500);
            QCOMPARE(p.nav.SelectAudioStream(0), DvdResult::Ok);
            QCOMPARE(p.nav.PlayChapterInTitle(1, 1), DvdResult::Ok);
        }
        p.RunFor(afterMs);
        GstElement* volume = p.Graph().Volume();
        QVERIFY(volume);
        const double full = SoundRecorder::Level(rec.Between(rec.Now() - 500, rec.Now()));
        QVERIFY2(full > 0.05, qPrintable(QString::number(full)));
        struct Change {
            const char* what;
            bool mute;
            double volume;
            double low;
            double high;
        };
        const Change changes[] = {
            {"mute", true, 1.0, 0.0, full * 0.05},
            {"sound again", false, 1.0, full * 0.8, full * 1.2},
            {"a quarter of the volume", false, 0.25, full * 0.15, full * 0.35},
            {"the whole volume", false, 1.0, full * 0.8, full * 1.2},
        };
        for (const Change& c : changes) {
            const qint64 asked = rec.Now();
            g_object_set(volume, "mute", gboolean(c.mute), "volume", c.volume, nullptr);
            p.RunFor(1000);
            const qint64 heard = rec.LevelFrom(c.low, c.high, asked, rec.Now() - 100);
            QVERIFY2(heard >= 0 && heard - asked <= 400,
                     qPrintable(QStringLiteral("%1 heard after %2 ms")
                                    .arg(QLatin1String(c.what))
                                    .arg(heard < 0 ? -1 : heard - asked)));
        }
        QVERIFY(p.errors.empty());
    }

    // A chapter jump is heard again from its new place soon.
    void chapterJumpHeard()
    {
        SoundRecorder rec;
        DvdPlayback p(DvdPlayback::Sound::Speakers);
        QVERIFY(TitleOneHeard(p, rec));
        p.RunFor(1500);
        for (int chapter : {2, 1, 2, 1, 2, 1}) {
            const qint64 asked = rec.Now();
            QCOMPARE(p.nav.PlayChapter(chapter), DvdResult::Ok);
            p.RunFor(2000);
            // The bound catches a jump not heard, or taken only when the pictures read ahead
            // had made room (580 ms and more), not a slow one (`make bench`: 140 ms).
            const qint64 heard = rec.ToneFrom(440, asked, rec.Now() - 100);
            QVERIFY2(heard >= 0 && heard - asked <= 450,
                     qPrintable(QStringLiteral("chapter %1 heard after %2 ms: %3")
                                    .arg(chapter)
                                    .arg(heard - asked)
                                    .arg(QString::fromLatin1(
                                        SoundRecorder::Profile(rec.Between(asked, rec.Now()))))));
        }
        QVERIFY(p.errors.empty());
    }

    // Play after a pause is heard again at once, every time (the graph paused as the player
    // pauses it, for 0.3 to 1.2 s).
    void pauseAndPlayHeard()
    {
        SoundRecorder rec;
        DvdPlayback p(DvdPlayback::Sound::Speakers);
        QVERIFY(TitleOneHeard(p, rec));
        p.RunFor(1000);
        for (int i = 0; i < 10; ++i) {
            if (i == 5) { // the 12 s title would end under the next five
                QCOMPARE(p.nav.PlayChapter(1), DvdResult::Ok);
                p.RunFor(1000);
            }
            QVERIFY(gst_element_set_state(p.Pipeline(), GST_STATE_PAUSED) !=
                    GST_STATE_CHANGE_FAILURE);
            p.RunFor(300 + 100 * i);
            const qint64 asked = rec.Now();
            gst_element_set_state(p.Pipeline(), GST_STATE_PLAYING);
            p.RunFor(1200);
            const qint64 heard = rec.ToneFrom(440, asked, rec.Now() - 100);
            QVERIFY2(heard >= 0 && heard - asked <= 300,
                     qPrintable(QStringLiteral("play %1 heard after %2 ms: %3")
                                    .arg(i + 1)
                                    .arg(heard < 0 ? -1 : heard - asked)
                                    .arg(QString::fromLatin1(
                                        SoundRecorder::Profile(rec.Between(asked, rec.Now()))))));
        }
        QVERIFY(p.errors.empty());
    }

    // Commands given at random (several seeds) and the sequence that once froze the picture, on
    // the real sink: after each command pictures keep coming within 4 s, or a still shows, or
    // the user has paused or stopped; the last command plays.
    void soak_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<QList<int>>("fixed");
        using C = DvdCommand;
        // right, chapter next, title 2, chapter previous, stop, title 1, pause, down, chapter
        // previous, play
        // (the command in the low byte, its argument + 1 above)
        const QList<int> froze = {int(C::ButtonMove) | 4 << 8,
                                  int(C::NextChapter),
                                  int(C::Title) | 2 << 8,
                                  int(C::PreviousChapter),
                                  int(C::Stop),
                                  int(C::Title) | 1 << 8,
                                  int(C::Pause),
                                  int(C::ButtonMove) | 2 << 8,
                                  int(C::PreviousChapter),
                                  int(C::Play)};
        QTest::newRow("the sequence that froze") << 0u << froze;
        // Paused in a scan, the sound is behind the pictures in the short video queue.
        QList<int> scanPauses;
        for (C scan : {C::FastForward, C::Backward, C::FastForward, C::Backward})
            scanPauses << int(scan) << int(C::Pause) << int(C::Play);
        QTest::newRow("pauses in scans") << 0u << scanPauses;
        for (quint32 seed : {1u, 2u, 3u})
            QTest::addRow("seed %u", seed) << seed << QList<int>();
    }
    void soak()
    {
        QFETCH(quint32, seed);
        QFETCH(QList<int>, fixed);
        DvdPlayback p(DvdPlayback::Sound::Speakers);
        QVERIFY(p.Open(Disc(QStringLiteral("main"))));
        QVERIFY(p.UntilMarker(DvdItem::StillOn));
        QCOMPARE(p.nav.PlayChapterInTitle(1, 1), DvdResult::Ok);
        QVERIFY(p.UntilMarker(DvdItem::TitleChange, 1));
        QRandomGenerator random(seed);
        if (fixed.isEmpty()) {
            // Without button activations: libdvdnav asserts (and takes the process down) on
            // some button commands of the generated titleset menu in the wrong domain.
            while (fixed.size() < 40) {
                const auto command = DvdCommand(random.bounded(int(DvdCommand::Count)));
                if (command != DvdCommand::Activate && command != DvdCommand::Click)
                    fixed << int(command);
            }
            fixed << int(DvdCommand::Play);
        }
        QStringList history;
        // The pipeline held by the user (a pause, or a stop, which also pauses it), and the disc
        // stopped: only a play starts it again, and no pause and play of the pipeline does.
        bool paused = false;
        bool stopped = false;
        for (int code : fixed) {
            const auto command = DvdCommand(code & 0xFF);
            history << GiveDvdCommand(p, command, random, (code >> 8) - 1);
            if (command == DvdCommand::Pause) {
                // The pause completes (the sound sink does not preroll: no-preroll is the
                // answer then) and the picture holds, whatever the sound is doing. (A stop
                // jumps to the disc's start at once: what follows it is checked.)
                GstState state = GST_STATE_VOID_PENDING;
                const GstStateChangeReturn change =
                    gst_element_get_state(p.Pipeline(), &state, nullptr, 4 * GST_SECOND);
                QVERIFY2(
                    (change == GST_STATE_CHANGE_SUCCESS || change == GST_STATE_CHANGE_NO_PREROLL) &&
                        state == GST_STATE_PAUSED,
                    qPrintable(QStringLiteral("not paused after: %1; queues: %2")
                                   .arg(history.join(QLatin1String(", ")), QueueLevels(p))));
            }
            if (command == DvdCommand::Stop || command == DvdCommand::Pause)
                paused = true;
            else if (command == DvdCommand::Play || command == DvdCommand::PausePlay)
                paused = false;
            if (command == DvdCommand::Stop)
                stopped = true;
            else if (command == DvdCommand::Play || command == DvdCommand::NormalSpeed)
                stopped = false;
            if (paused || stopped)
                continue;
            const int before = p.Frames();
            if (!p.Run([&] { return p.Frames() > before + 2 || p.inStill; }, 4000))
                QFAIL(qPrintable(QStringLiteral("no picture after: %1; queues: %2")
                                     .arg(history.join(QLatin1String(", ")), QueueLevels(p))));
        }
        QVERIFY(p.errors.empty());
    }
};

MARVOLIN_TEST_MAIN(TestDvdSound)
#include "tst_dvdsound.moc"
