// DVD timings on the generated test disc (tests/dvd/make-dvd.sh): open to the first menu frame,
// the menu highlight following the pointer, chapter-jump latency (first new picture, and first
// sound, median of 10), and the CPU seconds of 10 s of title playback (the player's and its
// disc-reading helper's) next to gst-launch-1.0 decoding the same VOB files in the same run. With
// PULSE_SERVER set (make bench starts a private sound server) the jumps are played on the player's
// own audio sink and their sound is recorded from the sink's monitor; the same sound figures are
// then taken for a file (a seek, a sound track switch, mute and a volume step), and, given the
// player and the lip-sync probe and an X server, the lip sync of the real player on the lip-sync
// disc and on the same program stream as a file.
//   bench_dvd <marvolin_dvdart> <make-dvd.sh> [<marvolin> <lipsync_probe>]
#include "../tests/dvd/DvdPlayback.h"
#include "../tests/support/LipSync.h"
#include "../tests/support/SoundRecorder.h"
#include "../tests/support/TestMain.h"
#include "BenchOwner.h"
#include "media/MediaEngine.h"
#include "media/VideoOutput.h"
#include "media/VideoWindow.h"
#include "platform/Clock.h"
#include "platform/Prompts.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {
double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The CPU seconds a running process has used so far (the disc-reading helper).
double ProcessCpuSeconds(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return 0.0;
    const QByteArray line = stat.readAll();
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0.0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : (v[v.size() / 2 - 1 + v.size() % 2] + v[v.size() / 2]) / 2;
}
double Worst(const std::vector<double>& v)
{
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

// What a viewer hears after each change, taken the same way for the disc and for a file.
struct SoundFigures {
    std::vector<double> jumpPictures; // the first new picture after a jump or a seek
    std::vector<double> jumpSounds;   // the tone holding again after it
    std::vector<double> switches;     // the other sound track's tone holding
    std::vector<double> scans;        // the tone holding again after a scan and Play
    std::vector<double> mutes;        // mute, and sound again
    std::vector<double> steps;        // a volume step down, and back
    void Print(const char* what, const char* jump) const
    {
        std::printf("%s: after a %s: first new picture %.0f ms, sound %.0f ms (medians of %zu, "
                    "%.0f ms at worst); sound track switch heard after %.0f ms; sound after a scan "
                    "and Play %.0f ms (%.0f ms at worst); mute and sound again after %.0f ms, a "
                    "volume step after %.0f ms (medians)\n",
                    what, jump, Median(jumpPictures), Median(jumpSounds), jumpSounds.size(),
                    Worst(jumpSounds), Median(switches), Median(scans), Worst(scans), Median(mutes),
                    Median(steps));
        const auto each = [](const std::vector<double>& v) {
            QString text;
            for (double ms : v)
                text += QStringLiteral(" %1").arg(ms, 0, 'f', 0);
            return text;
        };
        std::printf("%s: each %s's sound (ms):%s; each scan's:%s\n", what, jump,
                    qPrintable(each(jumpSounds)), qPrintable(each(scans)));
    }
};

// How long after `asked` the sound server's level holds at what it comes to in the end (within
// 20 %; silence: below 5 % of `full`).
double LevelHeldAfter(const SoundRecorder& rec, qint64 asked, double full, bool silent)
{
    const qint64 end = rec.Now() - 100;
    const double settled = SoundRecorder::Level(rec.Between(end - 150, end));
    const qint64 heard = silent ? rec.LevelFrom(0.0, full * 0.05, asked, end)
                                : rec.LevelFrom(settled * 0.8, settled * 1.2, asked, end);
    return heard < 0 ? double(end - asked) : double(heard - asked);
}

// Three rounds of mute, sound again, a volume step down and back, through `apply(mute, step)`;
// `wait(ms)` runs the event loop meanwhile.
void MeasureVolume(SoundRecorder& rec, const std::function<void(bool, bool)>& apply,
                   const std::function<void(int)>& wait, SoundFigures* figures)
{
    const double full = SoundRecorder::Level(rec.Between(rec.Now() - 500, rec.Now()));
    if (full < 0.05) {
        std::fprintf(stderr, "no sound to change the volume of (level %.3f)\n", full);
        return;
    }
    for (int i = 0; i < 3; ++i) {
        const struct {
            bool mute;
            bool step;
            std::vector<double>* into;
        } changes[] = {{true, false, &figures->mutes},
                       {false, false, &figures->mutes},
                       {false, true, &figures->steps},
                       {false, false, &figures->steps}};
        for (const auto& c : changes) {
            const qint64 asked = rec.Now();
            apply(c.mute, c.step);
            wait(600);
            c.into->push_back(LevelHeldAfter(rec, asked, full, c.mute));
        }
    }
}

// A 20 s NTSC MPEG-2 program stream with two AC-3 sound tracks, 440 Hz and 660 Hz, played by
// the media engine on the ordinary audio sink: the same figures as for the disc.
bool FileFigures(const QString& dir, SoundRecorder& rec, SoundFigures* figures)
{
    const QString clip = dir + QStringLiteral("/two-tracks.mpg");
    const QStringList make =
        QString::fromLatin1("-nostdin -loglevel error -y -f lavfi "
                            "-i testsrc2=size=720x480:rate=30000/1001:duration=20 "
                            "-f lavfi -i sine=frequency=440:duration=20 "
                            "-f lavfi -i sine=frequency=660:duration=20 "
                            "-map 0:v -map 1:a -map 2:a -c:v mpeg2video -b:v 6000k "
                            "-c:a ac3 -ac 2 -ar 48000 -f vob")
            .split(QLatin1Char(' '))
        << clip;
    if (QProcess::execute(QStringLiteral("ffmpeg"), make) != 0) {
        std::fprintf(stderr, "cannot make the file (ffmpeg)\n");
        return false;
    }
    qunsetenv("MARVOLIN_AUDIO_SINK");
    BenchOwner owner;
    QtPrompts prompts;
    SteadyClock clock;
    MediaEngine engine(owner, prompts, clock);
    engine.SetFileName(clip);
    if (!engine.OpenClip() || engine.AudioTrackNames().size() < 2) {
        std::fprintf(stderr, "the file does not play with its two sound tracks\n");
        return false;
    }
    const auto wait = [](int ms) { QTest::qWait(ms); };
    wait(2000);
    QSignalSpy frames(engine.Window()->Output(), &VideoOutput::FrameArrived);
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer timer;
        timer.start();
        frames.clear();
        const qint64 asked = rec.Now();
        engine.SeekTo(std::int64_t(i % 2 == 0 ? 12 : 3) * 10000000);
        if (frames.isEmpty() && !frames.wait(5000))
            return false;
        figures->jumpPictures.push_back(double(timer.nsecsElapsed()) / 1e6);
        wait(1400 - int(timer.elapsed()));
        const qint64 settled = rec.ToneFrom(440, asked, asked + 1200);
        figures->jumpSounds.push_back(settled < 0 ? 1200.0 : double(settled - asked));
    }
    engine.SeekTo(std::int64_t(2) * 10000000);
    wait(1500);
    for (int i = 0; i < 6; ++i) {
        const int track = 1 - i % 2;
        const qint64 asked = rec.Now();
        engine.SelectAudioTrack(track);
        wait(1500);
        const qint64 heard = rec.ToneFrom(track == 1 ? 660 : 440, asked, rec.Now() - 100);
        figures->switches.push_back(heard < 0 ? 1500.0 : double(heard - asked));
    }
    engine.SelectAudioTrack(0);
    for (int i = 0; i < 5; ++i) {
        engine.SeekTo(std::int64_t(2) * 10000000);
        wait(1000);
        engine.ScanForward(4.0f);
        wait(1000);
        const qint64 asked = rec.Now();
        engine.Play();
        wait(2500);
        const qint64 heard = rec.ToneFrom(440, asked, rec.Now() - 100);
        figures->scans.push_back(heard < 0 ? 2400.0 : double(heard - asked));
    }
    engine.SeekTo(std::int64_t(2) * 10000000);
    wait(1500);
    MeasureVolume(
        rec,
        [&](bool mute, bool step) {
            if (mute != engine.Muted())
                engine.ToggleMute();
            else if (!mute)
                engine.SetVolume(step ? 0.5f : 1.0f);
        },
        wait, figures);
    engine.CloseClip();
    return true;
}

// Lip sync as a viewer meets it (tests/support/LipSync.h): the real player on `path`, `key`
// pressed `keyAtMs` after the first picture; sound after picture from 3 s on until the key
// (the idle sound server's late first sound past) and from 0.6 s after it for 6 s.
struct LipSyncRun {
    lipsync::Pairs before;
    lipsync::Pairs after;
    bool ok = false;
};
LipSyncRun MeasureLipSync(const QString& marvolin, const QString& probeProgram, const QString& path,
                          int keyAtMs, const QString& key)
{
    LipSyncRun run;
    QElapsedTimer clock;
    clock.start();
    lipsync::Player player(marvolin, {path});
    int x = 0;
    int y = 0;
    lipsync::Probe probe(clock);
    const int totalMs = keyAtMs + 6600;
    if (!player.VideoCentre(&x, &y) || !probe.Start(probeProgram, x, y, totalMs / 1000.0)) {
        std::fprintf(stderr, "%s: no video window or no probe\n", qPrintable(path));
        return run;
    }
    const qint64 started = clock.elapsed();
    QTest::qWait(keyAtMs);
    const qint64 pressed = clock.elapsed();
    player.Keys({key});
    std::vector<qint64> flashes;
    std::vector<qint64> beeps;
    std::vector<double> hertz;
    if (!probe.Finish(&flashes, &beeps, &hertz))
        return run;
    run.before = lipsync::Pair(flashes, beeps, started + 3000, pressed);
    run.after = lipsync::Pair(flashes, beeps, pressed + 600, started + totalMs);
    run.ok = true;
    return run;
}
void PrintLipSync(const char* what, const char* key, const LipSyncRun& run)
{
    if (!run.ok)
        return;
    const auto part = [](const lipsync::Pairs& p) {
        return QStringLiteral("%1%2 ms (worst %3 ms, %4 flashes, %5 without sound, %6 beeps "
                              "without picture)")
            .arg(p.Median() > 0 ? QStringLiteral("+") : QString())
            .arg(p.Median())
            .arg(p.Worst())
            .arg(p.offsets.size())
            .arg(p.unheard)
            .arg(p.unseen);
    };
    std::printf("%s: lip sync, sound after picture (median): %s; after %s: %s\n", what,
                qPrintable(part(run.before)), key, qPrintable(part(run.after)));
}

// Waits for a frame that lies well past every frame seen before: the first picture of a jump.
bool UntilNewPlace(DvdPlayback& p, int timeoutMs)
{
    const std::vector<std::uint64_t> before = p.FrameTimes();
    const std::uint64_t last = before.empty() ? 0 : before.back();
    return p.Run(
        [&] {
            const std::vector<std::uint64_t> now = p.FrameTimes();
            return !now.empty() && now.back() > last + 200 * GST_MSECOND;
        },
        timeoutMs);
}
} // namespace

int main(int argc, char** argv)
{
    testsupport::PrepareHome(); // the players started here keep their settings to the run
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_dvd <marvolin_dvdart> <make-dvd.sh>\n");
        return 2;
    }
    QTemporaryDir dir;
    QProcess make;
    make.setProcessChannelMode(QProcess::ForwardedChannels);
    make.start(QStringLiteral("sh"),
               {QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[1]), dir.path()});
    if (!make.waitForFinished(300000) || make.exitCode() != 0) {
        std::fprintf(stderr, "could not make the test disc\n");
        return 1;
    }
    const std::string disc = QFile::encodeName(dir.path() + QStringLiteral("/main")).toStdString();

    // Open to the first menu frame, best of three.
    double firstFrame = 1e9;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        DvdPlayback p;
        if (!p.Open(disc) || !p.Run([&] { return !p.LastFrame().isNull(); }, 10000))
            return 1;
        firstFrame = std::min(firstFrame, double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("DVD: open to the first menu frame: %.0f ms\n", firstFrame);

    // The navigator alone: its helper started and the disc's files checked; and one call's
    // round trip to the helper.
    std::vector<double> opens;
    double callMicros = 0;
    for (int i = 0; i < 10; ++i) {
        DvdNavigator nav;
        std::string error;
        QElapsedTimer timer;
        timer.start();
        if (!nav.Open(disc, &error))
            return 1;
        opens.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (i == 0) {
            timer.restart();
            DvdVideoAttributes video;
            for (int c = 0; c < 1000; ++c)
                nav.VideoAttributes(video);
            callMicros = double(timer.nsecsElapsed()) / 1e3 / 1000;
        }
    }
    std::sort(opens.begin(), opens.end());
    std::printf("DVD: navigator open (helper started, disc checked): %.1f ms (median of 10); one "
                "call to it: %.0f us\n",
                opens[5], callMicros);

    // The highlight following the pointer over the disc's menu: from the pointer's move to the
    // new highlight reaching the picture's graph, median of 10 moves between two buttons.
    {
        DvdPlayback p;
        if (!p.Open(disc) || !p.UntilMarker(DvdItem::StillOn))
            return 1;
        std::vector<double> follows;
        for (int i = 0; i < 10; ++i) {
            const int button = i % 2 == 0 ? 2 : 1;
            QElapsedTimer timer;
            timer.start();
            p.nav.PostSelectAtPosition(button == 1 ? 210 : 510, 210);
            if (!p.UntilMarker(DvdItem::Highlight, button, 2000))
                return 1;
            follows.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::printf("DVD: menu highlight following the pointer: %.1f ms (median of 10), %.1f ms "
                    "at worst\n",
                    Median(follows), Worst(follows));
    }

    // Chapter jumps inside title 1, and the title's CPU; the disc played no more after them.
    const bool speakers = SoundRecorder::Available();
    SoundRecorder rec;
    if (speakers && !rec.Start())
        return 1;
    SoundFigures disc1;
    {
        DvdPlayback p(speakers ? DvdPlayback::Sound::Speakers : DvdPlayback::Sound::Tap);
        if (!p.Open(disc) || !p.UntilMarker(DvdItem::StillOn) ||
            p.nav.PlayChapterInTitle(1, 1) != DvdResult::Ok ||
            !p.UntilMarker(DvdItem::ChapterStart, 1))
            return 1;
        p.RunFor(1500);
        for (int i = 0; i < 10; ++i) {
            QElapsedTimer timer;
            timer.start();
            const qint64 asked = speakers ? rec.Now() : 0;
            p.nav.PlayChapter(1 + (i % 2) * 2);
            if (!UntilNewPlace(p, 5000))
                return 1;
            disc1.jumpPictures.push_back(double(timer.nsecsElapsed()) / 1e6);
            p.RunFor(1400 - int(timer.elapsed())); // the monitor's recording comes ~100 ms late
            if (speakers) {
                // The jump's sound: from when the tone holds again after the jump's short silence
                // (the old place's sound still in the sink's buffer plays until then).
                const qint64 settled = rec.ToneFrom(440, asked, asked + 1200);
                disc1.jumpSounds.push_back(settled < 0 ? 1200.0 : double(settled - asked));
            }
        }
        if (!speakers)
            std::printf(
                "DVD: chapter jump to its first new picture: %.0f ms (median of %zu), %.0f ms "
                "at worst\n",
                Median(disc1.jumpPictures), disc1.jumpPictures.size(), Worst(disc1.jumpPictures));

        if (speakers) {
            // An audio stream switch: from the call until the other stream's tone holds, both ways,
            // median of 6 (from the title's start: the 12 s title would end under them).
            if (p.nav.PlayChapterInTitle(1, 1) != DvdResult::Ok)
                return 1;
            p.RunFor(1500);
            for (int i = 0; i < 6; ++i) {
                const int stream = 1 - i % 2;
                const qint64 asked = rec.Now();
                p.nav.SelectAudioStream(stream);
                p.RunFor(1500);
                const qint64 heard = rec.ToneFrom(stream == 1 ? 660 : 440, asked, rec.Now() - 100);
                disc1.switches.push_back(heard < 0 ? 1500.0 : double(heard - asked));
            }
            // A scan at 4x for 1 s, then normal speed (from where the reading is).
            for (int i = 0; i < 5; ++i) {
                if (p.nav.PlayChapterInTitle(1, 1) != DvdResult::Ok)
                    return 1;
                p.RunFor(1000);
                p.nav.PlayForwards(4.0);
                p.RunFor(1000);
                const qint64 asked = rec.Now();
                p.nav.PlayForwards(1.0);
                p.RunFor(2500);
                const qint64 heard = rec.ToneFrom(440, asked, rec.Now() - 100);
                disc1.scans.push_back(heard < 0 ? 2400.0 : double(heard - asked));
            }
            // Mute, sound again and a volume step on the graph's volume element, where the
            // player's volume goes.
            p.nav.SelectAudioStream(0);
            if (p.nav.PlayChapterInTitle(1, 1) != DvdResult::Ok)
                return 1;
            p.RunFor(1500);
            GstElement* volume = p.Graph().Volume();
            if (!volume)
                return 1;
            MeasureVolume(
                rec,
                [&](bool mute, bool step) {
                    g_object_set(volume, "mute", gboolean(mute), "volume", step ? 0.25 : 1.0,
                                 nullptr);
                },
                [&](int ms) { p.RunFor(ms); }, &disc1);
            disc1.Print("DVD", "chapter jump");
        }

        if (p.nav.PlayChapterInTitle(1, 1) != DvdResult::Ok)
            return 1;
        p.RunFor(1000);
        const pid_t helper = p.nav.HelperPid();
        const double before = CpuSeconds(RUSAGE_SELF);
        const double helperBefore = ProcessCpuSeconds(helper);
        p.RunFor(10000);
        const double player = CpuSeconds(RUSAGE_SELF) - before;
        const double reader = ProcessCpuSeconds(helper) - helperBefore;
        const double ours = player + reader;

        // The same title's VOB decoded by gst-launch-1.0 at real time; its CPU scaled to 10 s.
        const QString vob = dir.path() + QStringLiteral("/main/VIDEO_TS/VTS_01_1.VOB");
        const QString pipeline =
            QStringLiteral("filesrc location=%1 ! mpegpsdemux name=d d.video_e0 ! queue ! "
                           "mpegvideoparse ! avdec_mpeg2video ! videoconvert ! "
                           "video/x-raw,format=BGRx ! fakesink sync=true d.audio_80 ! queue ! "
                           "ac3parse ! a52dec ! audioconvert ! fakesink sync=true")
                .arg(vob);
        const double childBefore = CpuSeconds(RUSAGE_CHILDREN);
        QElapsedTimer wall;
        wall.start();
        QProcess launch;
        launch.start(QStringLiteral("gst-launch-1.0"),
                     QStringList{QStringLiteral("-q")} + pipeline.split(QLatin1Char(' ')));
        launch.waitForFinished(60000);
        const double theirs = CpuSeconds(RUSAGE_CHILDREN) - childBefore;
        const double seconds = double(wall.elapsed()) / 1000.0;
        std::printf(
            "DVD: CPU for 10 s of title 1: ours %.2f s (player %.2f s, disc reader %.2f s), "
            "gst-launch-1.0 %.2f s (%.2f s over %.1f s)\n",
            ours, player, reader, seconds > 0 ? theirs * 10.0 / seconds : 0.0, theirs, seconds);
    }

    if (speakers) {
        SoundFigures file;
        if (!FileFigures(dir.path(), rec, &file))
            return 1;
        file.Print("file", "seek");
    }

    if (speakers && argc >= 5 && !qEnvironmentVariableIsEmpty("DISPLAY")) {
        const QString marvolin = QString::fromLocal8Bit(argv[3]);
        const QString probe = QString::fromLocal8Bit(argv[4]);
        PrintLipSync("DVD", "chapter next",
                     MeasureLipSync(marvolin, probe, dir.path() + QStringLiteral("/sync/VIDEO_TS"),
                                    8000, QStringLiteral("b")));
        PrintLipSync("file", "a jump forward",
                     MeasureLipSync(marvolin, probe,
                                    dir.path() + QStringLiteral("/work/sync-ntsc.mpg"), 8000,
                                    QStringLiteral("Right")));
    }
    return 0;
}
