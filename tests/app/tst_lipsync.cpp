// Lip sync of the real player as a viewer meets it: the player runs as its own process on the
// test's X server and plays to the private sound server; the test watches one pixel of the video
// window and listens to the sink's monitor, on one clock. The lip-sync discs and clips flash
// white and beep at the same irregular moments (tests/dvd/make-dvd.sh).
#include "support/LipSync.h"
#include "support/SoundRecorder.h"
#include "support/TestMain.h"

#include <QElapsedTimer>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The real player of this build, started on `paths`.
class Player : public lipsync::Player {
public:
    explicit Player(const QString& path) : Player(QStringList{path}) {}
    explicit Player(const QStringList& paths)
        : lipsync::Player(testsupport::BuildDir() + QStringLiteral("/marvolin"), paths)
    {
    }
};

QString Fixture(const QString& name)
{
    return QFile::decodeName(qgetenv("MARVOLIN_DVD_DIR")) + QLatin1Char('/') + name;
}

// A step of a session: at `atMs` after the first picture, `keys` are pressed (in the dialog
// `dialog` when one is named); from `settleMs` after that until the next step the picture and
// the sound are checked against each other (not at all when `settleMs` is negative).
struct Step {
    int atMs;
    QStringList keys;
    int settleMs;
    QString dialog;
    QStringList dialogKeys;
};

// Runs `path` for `totalMs` with `steps`; checks lip sync within 40 ms in every checked span (the
// median offset: a picture shown a frame late now and then is not an offset one sees, but none
// may be off by more than two frames), no flash without its beep nor beep without its flash,
// and at least `minimumPairs` flashes; with `lastHertz`, the pitch of the beeps in the last 3 s.
void CheckLipSync(const QString& path, int totalMs, const QList<Step>& steps, int minimumPairs,
                  double lastHertz = 0)
{
    QElapsedTimer clock;
    clock.start();
    Player player(path);
    int x = 0;
    int y = 0;
    QVERIFY2(player.VideoCentre(&x, &y), "no video window showed");
    lipsync::Probe probe(clock);
    QVERIFY2(probe.Start(testsupport::BuildDir() + QStringLiteral("/lipsync_probe"), x, y,
                         (totalMs + 300) / 1000.0),
             "the probe did not start");
    const qint64 started = clock.elapsed();
    struct Span {
        qint64 from;
        qint64 to;
    };
    std::vector<Span> spans;
    // An idle sound server's sink (this null sink, a desktop's suspended one) plays a new
    // stream's first sound up to about 1.5 s late while the stream's clock already runs: the
    // pictures run ahead that long (gst-launch's too) and then wait for the sound.
    qint64 checkFrom = started + 3000;
    for (const Step& step : steps) {
        QTest::qWait(int(std::max<qint64>(0, started + step.atMs - clock.elapsed())));
        const qint64 pressed = clock.elapsed();
        if (checkFrom >= 0)
            spans.push_back({checkFrom, pressed});
        if (!step.keys.isEmpty())
            player.Keys(step.keys);
        if (!step.dialog.isEmpty())
            QVERIFY2(player.DialogKeys(step.dialog, step.dialogKeys),
                     qPrintable(QStringLiteral("no dialog \"%1\"").arg(step.dialog)));
        checkFrom = step.settleMs >= 0 ? pressed + step.settleMs : -1;
    }
    std::vector<qint64> flashes;
    std::vector<qint64> beeps;
    std::vector<double> hertz;
    QVERIFY2(probe.Finish(&flashes, &beeps, &hertz), "the probe failed");
    const qint64 ended = std::min<qint64>(clock.elapsed(), started + totalMs);
    if (checkFrom >= 0)
        spans.push_back({checkFrom, ended});
    QVERIFY(player.Running());

    int paired = 0;
    for (const Span& span : spans) {
        const lipsync::Pairs pairs = lipsync::Pair(flashes, beeps, span.from, span.to);
        QString beepsThere;
        for (qint64 b : beeps)
            if (b >= span.from && b < span.to && beepsThere.size() < 300)
                beepsThere += QString::number(b - started) + QLatin1Char(' ');
        const QString what = QStringLiteral("%1 to %2 ms: flash:offset %3; beeps at %4")
                                 .arg(span.from - started)
                                 .arg(span.to - started)
                                 .arg(pairs.Describe(started), beepsThere);
        QVERIFY2(std::abs(pairs.Median()) <= 40 && pairs.Worst() <= 80 && pairs.unheard == 0 &&
                     pairs.unseen == 0,
                 qPrintable(what));
        paired += int(pairs.offsets.size());
    }
    QVERIFY2(paired >= minimumPairs, qPrintable(QStringLiteral("%1 flashes seen").arg(paired)));
    if (lastHertz > 0) {
        for (std::size_t i = 0; i < beeps.size() && i < hertz.size(); ++i)
            if (beeps[i] > ended - 3000)
                QVERIFY2(std::abs(hertz[i] - lastHertz) < lastHertz * 0.05,
                         qPrintable(QStringLiteral("beep at %1 ms: %2 Hz")
                                        .arg(beeps[i] - started)
                                        .arg(hertz[i])));
    }
}
} // namespace

class TestLipSync : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("no sound server (PULSE_SERVER is not set)");
    }

    // From the first picture on: a DVD title with AC-3 and with MPEG audio, and the same
    // program stream played as a file.
    void fromTheStart_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("ms");
        QTest::addColumn<int>("pairs");
        QTest::newRow("DVD, NTSC, AC-3") << "sync/VIDEO_TS" << 10000 << 5;
        QTest::newRow("DVD, PAL, MPEG audio, no menus") << "syncpal/VIDEO_TS" << 5500 << 2;
        QTest::newRow("file, MPEG program stream") << "work/sync-ntsc.mpg" << 10000 << 5;
    }
    void fromTheStart()
    {
        QFETCH(QString, path);
        QFETCH(int, ms);
        QFETCH(int, pairs);
        CheckLipSync(Fixture(path), ms, {}, pairs);
    }

    // After each thing a viewer does: chapter next and previous (on the file: skip forward and
    // back), pause and play, a scan and play, and on the disc a switch to the title's LPCM
    // stream (heard at its own pitch).
    void afterCommands_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("previous");
        QTest::addColumn<bool>("switchSound");
        QTest::newRow("DVD") << "sync/VIDEO_TS"
                             << "b"
                             << "z" << true;
        QTest::newRow("file") << "work/sync-ntsc.mpg"
                              << "Right"
                              << "Left" << false;
    }
    void afterCommands()
    {
        QFETCH(QString, path);
        QFETCH(QString, next);
        QFETCH(QString, previous);
        QFETCH(bool, switchSound);
        QList<Step> steps = {
            {3000, {next}, 600, {}, {}},
            {5500, {previous}, 600, {}, {}},
            {8000, {QStringLiteral("c")}, -1, {}, {}},
            {9000, {QStringLiteral("x")}, 600, {}, {}},
            {12000, {QStringLiteral("f")}, -1, {}, {}},
            {13500, {QStringLiteral("x")}, 600, {}, {}},
        };
        if (switchSound)
            steps.push_back({18000,
                             {QStringLiteral("y")},
                             800,
                             QStringLiteral("Audio Stream"),
                             {QStringLiteral("Down"), QStringLiteral("Return")}});
        CheckLipSync(Fixture(path), 23000, steps, 8, switchSound ? 1500 : 0);
    }

    // Timed stills as a viewer sees them, with the sound device's clock running the graph over
    // the silence of a still: the stills disc's 1 s green cell held 3 s is on screen 4 s, its
    // 1 s dark blue menu picture held 5 s is on screen 6 s. Two starts in a row: the second
    // finds the sound server just left by the first, and the sound device's clock there stood
    // still for the first 1.6 s of play, while the disc was read on into the first still (the
    // green cell then showed 2.1 s and the menu's picture never ended).
    void stillsHoldTheirTime_data()
    {
        QTest::addColumn<int>("start");
        QTest::newRow("first start") << 1;
        QTest::newRow("next start") << 2;
    }
    void stillsHoldTheirTime()
    {
        QFETCH(int, start);
        QElapsedTimer clock;
        clock.start();
        Player player(Fixture(QStringLiteral("stills/VIDEO_TS")));
        int x = 0;
        int y = 0;
        QVERIFY2(player.VideoCentre(&x, &y), "no video window showed");
        lipsync::Probe probe(clock);
        QVERIFY2(probe.Start(testsupport::BuildDir() + QStringLiteral("/lipsync_probe"), x, y, 17),
                 "the probe did not start");
        std::vector<qint64> flashes;
        std::vector<qint64> beeps;
        std::vector<double> hertz;
        QVERIFY2(probe.Finish(&flashes, &beeps, &hertz), "the probe failed");
        const unsigned green = 0x008000, yellow = 0xffff00, blue = 0x203080, magenta = 0xff00ff;
        const auto near = [](unsigned a, unsigned b) {
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 48)
                    return false;
            return true;
        };
        QString seen;
        const auto shownAt = [&](unsigned colour) -> qint64 {
            for (const lipsync::Probe::Colour& c : probe.Colours())
                if (near(c.rgb, colour))
                    return c.atMs;
            return -1;
        };
        for (const lipsync::Probe::Colour& c : probe.Colours())
            seen += QStringLiteral("%1=%2 ").arg(c.atMs).arg(c.rgb, 6, 16, QLatin1Char('0'));
        const qint64 cell = shownAt(yellow) - shownAt(green);
        const qint64 menu = shownAt(magenta) - shownAt(blue);
        QVERIFY2(shownAt(green) >= 0 && shownAt(blue) >= 0 && std::abs(cell - 4000) <= 200 &&
                     std::abs(menu - 6000) <= 200,
                 qPrintable(QStringLiteral("start %1: cell %2 ms, menu %3 ms; colours %4")
                                .arg(start)
                                .arg(cell)
                                .arg(menu)
                                .arg(seen)));
    }

    // The entries of a play list follow each other without a gap one hears: two 2 s tones named
    // on the command line (the list the player makes of them), sound files and films.
    void listEntriesFollowEachOther_data()
    {
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("sound files") << QStringList{} << "wav";
        QTest::newRow("films") << QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"),
                                              QStringLiteral("-i"),
                                              QStringLiteral("testsrc=size=320x240:rate=25:d=2")}
                               << "mpg";
    }
    void listEntriesFollowEachOther()
    {
        QFETCH(QStringList, input);
        QFETCH(QString, suffix);
        QTemporaryDir dir;
        QStringList clips;
        for (const int hz : {440, 880}) {
            const QString clip = dir.filePath(QStringLiteral("%1.%2").arg(hz).arg(suffix));
            QStringList arguments = {QStringLiteral("-v"), QStringLiteral("error")};
            arguments << input << QStringLiteral("-f") << QStringLiteral("lavfi")
                      << QStringLiteral("-i") << QStringLiteral("sine=frequency=%1:d=2").arg(hz)
                      << QStringLiteral("-ac") << QStringLiteral("2") << QStringLiteral("-ar")
                      << QStringLiteral("48000") << QStringLiteral("-shortest") << clip;
            QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"), arguments), 0);
            clips << clip;
        }
        SoundRecorder recorder;
        QVERIFY(recorder.Start());
        const qint64 from = recorder.Now();
        Player player(clips);
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return SoundRecorder::Hertz(
                                    recorder.Between(recorder.Now() - 200, recorder.Now())) > 800;
                     },
                     15000),
                 qPrintable(SoundRecorder::Profile(recorder.Between(from, recorder.Now()))));
        QTest::qWait(500);
        const std::vector<float> heard = recorder.Between(from, recorder.Now());
        // From the first tone's start to the second's: the one gap there is between the two.
        qint64 first = -1;
        for (qint64 t = from; first < 0 && t + 20 <= recorder.Now(); t += 20) {
            if (std::abs(SoundRecorder::Hertz(recorder.Between(t, t + 20)) - 440) < 30)
                first = t;
        }
        const qint64 second = recorder.ToneFrom(880, from, recorder.Now());
        QVERIFY2(first >= 0 && second > first, SoundRecorder::Profile(heard).constData());
        const std::vector<float> between = recorder.Between(first, second + 100);
        QVERIFY2(SoundRecorder::LongestGapMs(between) < 100,
                 qPrintable(QStringLiteral("a gap of %1 ms: %2")
                                .arg(SoundRecorder::LongestGapMs(between))
                                .arg(QString::fromLatin1(SoundRecorder::Profile(heard)))));
        QVERIFY(player.Running());
    }

    // The whole of a 60 s title.
    void wholeTitle() { CheckLipSync(Fixture(QStringLiteral("sync/VIDEO_TS")), 59500, {}, 45); }
};

MARVOLIN_TEST_MAIN(TestLipSync)
#include "tst_lipsync.moc"
