// DVD timings on the generated test disc (tests/dvd/make-dvd.sh): open to the first menu frame,
// the menu highlight following the pointer, chapter-jump latency (first new picture, and first
// sound, median of 10), and the CPU seconds of 10 s of title playback (the player's and its
// disc-reading helper's) next to gst-launch-1.0 decoding the same VOB files in the same run. With
// PULSE_SERVER set (make bench starts a private sound server) the jumps are played on the player's
// own audio sink and their sound is recorded from the sink's monitor.
//   bench_dvd <marvolin_dvdart> <make-dvd.sh>
#include "../tests/dvd/DvdPlayback.h"
#include "../tests/support/SoundRecorder.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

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
    QCoreApplication app(argc, argv);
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

    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : (v[v.size() / 2 - 1 + v.size() % 2] + v[v.size() / 2]) / 2;
    };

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
                    median(follows), *std::max_element(follows.begin(), follows.end()));
    }

    // Chapter jumps inside title 1, and the title's CPU.
    const bool speakers = SoundRecorder::Available();
    SoundRecorder rec;
    if (speakers && !rec.Start())
        return 1;
    DvdPlayback p(speakers ? DvdPlayback::Sound::Speakers : DvdPlayback::Sound::Tap);
    if (!p.Open(disc) || !p.UntilMarker(DvdItem::StillOn) ||
        p.nav.PlayChapterInTitle(1, 1) != DvdResult::Ok || !p.UntilMarker(DvdItem::ChapterStart, 1))
        return 1;
    p.RunFor(1500);
    std::vector<double> pictures;
    std::vector<double> sounds;
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer timer;
        timer.start();
        const qint64 asked = speakers ? rec.Now() : 0;
        p.nav.PlayChapter(1 + (i % 2) * 2);
        if (!UntilNewPlace(p, 5000))
            return 1;
        pictures.push_back(double(timer.nsecsElapsed()) / 1e6);
        p.RunFor(1200);
        if (speakers) {
            // The jump's sound: from when the tone holds again after the jump's short silence
            // (the old place's sound still in the sink's buffer plays until then).
            const qint64 settled = rec.ToneFrom(440, asked, asked + 1200);
            sounds.push_back(settled < 0 ? 1200.0 : double(settled - asked));
        }
    }
    std::printf("DVD: chapter jump to its first new picture: %.0f ms (median of %zu), %.0f ms at "
                "worst\n",
                median(pictures), pictures.size(),
                *std::max_element(pictures.begin(), pictures.end()));
    if (speakers)
        std::printf("DVD: chapter jump to its first sound on the sound server: %.0f ms (median of "
                    "%zu)\n",
                    median(sounds), sounds.size());

    if (speakers) {
        // An audio stream switch: from the call until the other stream's tone holds, both ways,
        // median of 6 (from the title's start: the 12 s title would end under them).
        if (p.nav.PlayChapterInTitle(1, 1) != DvdResult::Ok)
            return 1;
        p.RunFor(1500);
        std::vector<double> switches;
        for (int i = 0; i < 6; ++i) {
            const int stream = 1 - i % 2;
            const qint64 asked = rec.Now();
            p.nav.SelectAudioStream(stream);
            p.RunFor(1500);
            const qint64 heard = rec.ToneFrom(stream == 1 ? 660 : 440, asked, rec.Now() - 100);
            switches.push_back(heard < 0 ? 1500.0 : double(heard - asked));
        }
        // Mute, sound again and a volume step on the graph's volume element: from the change
        // until the sound server's level follows, median of 6 each.
        p.nav.SelectAudioStream(0);
        if (p.nav.PlayChapterInTitle(1, 1) != DvdResult::Ok)
            return 1;
        p.RunFor(1500);
        GstElement* volume = p.Graph().Volume();
        const double full = SoundRecorder::Level(rec.Between(rec.Now() - 500, rec.Now()));
        std::vector<double> mutes;
        std::vector<double> steps;
        for (int i = 0; i < 3 && volume && full > 0.05; ++i) {
            struct Change {
                bool mute;
                double volume;
                double low;
                double high;
                std::vector<double>* into;
            };
            const Change changes[] = {
                {true, 1.0, 0.0, full * 0.05, &mutes},
                {false, 1.0, full * 0.8, full * 1.2, &mutes},
                {false, 0.25, full * 0.15, full * 0.35, &steps},
                {false, 1.0, full * 0.8, full * 1.2, &steps},
            };
            for (const Change& c : changes) {
                const qint64 asked = rec.Now();
                g_object_set(volume, "mute", gboolean(c.mute), "volume", c.volume, nullptr);
                p.RunFor(600);
                const qint64 heard = rec.LevelFrom(c.low, c.high, asked, rec.Now() - 100);
                c.into->push_back(heard < 0 ? 600.0 : double(heard - asked));
            }
        }
        std::printf("DVD: audio stream switch heard after %.0f ms; mute and sound again after "
                    "%.0f ms, a volume step after %.0f ms (medians)\n",
                    median(switches), median(mutes), median(steps));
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
    std::printf("DVD: CPU for 10 s of title 1: ours %.2f s (player %.2f s, disc reader %.2f s), "
                "gst-launch-1.0 %.2f s (%.2f s over %.1f s)\n",
                ours, player, reader, seconds > 0 ? theirs * 10.0 / seconds : 0.0, theirs, seconds);
    return 0;
}
