// DVD timings on the generated test disc (tests/dvd/make-dvd.sh): open to the first menu frame,
// chapter-jump latency, and the CPU seconds of 10 s of title playback next to gst-launch-1.0
// decoding the same VOB files in the same run.
//   bench_dvd <marvolin_dvdart> <make-dvd.sh>
#include "../tests/dvd/DvdPlayback.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

namespace {
double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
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

    // Chapter jumps inside title 1, and the title's CPU.
    DvdPlayback p;
    if (!p.Open(disc) || !p.UntilMarker(DvdItem::StillOn) ||
        p.nav.PlayChapterInTitle(1, 1) != DvdResult::Ok || !p.UntilMarker(DvdItem::ChapterStart, 1))
        return 1;
    p.RunFor(1500);
    double worst = 0;
    double sum = 0;
    const int jumps = 6;
    for (int i = 0; i < jumps; ++i) {
        QElapsedTimer timer;
        timer.start();
        p.nav.PlayChapter(1 + (i % 2) * 2);
        if (!UntilNewPlace(p, 5000))
            return 1;
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        worst = std::max(worst, ms);
        sum += ms;
        p.RunFor(700);
    }
    std::printf(
        "DVD: chapter jump to its first new picture: %.0f ms on average, %.0f ms at worst\n",
        sum / jumps, worst);

    if (p.nav.PlayChapterInTitle(1, 1) != DvdResult::Ok)
        return 1;
    p.RunFor(1000);
    const double before = CpuSeconds(RUSAGE_SELF);
    p.RunFor(10000);
    const double ours = CpuSeconds(RUSAGE_SELF) - before;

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
    std::printf("DVD: CPU for 10 s of title 1: ours %.2f s, gst-launch-1.0 %.2f s (%.2f s over "
                "%.1f s)\n",
                ours, seconds > 0 ? theirs * 10.0 / seconds : 0.0, theirs, seconds);
    return 0;
}
