// Media engine timings on real clips made here: time to the first frame and the CPU the whole
// play takes, next to gst-play-1.0 on the same clip in the same run, and our peak memory.
// Clips: 10 s of 1280x720 H.264 and 10 s of DVD-like MPEG-2 (720x576, program stream).
#include "BenchOwner.h"
#include "gstreamer/Gst.h"
#include "media/MediaEngine.h"
#include "media/VideoOutput.h"
#include "media/VideoWindow.h"
#include "platform/Clock.h"
#include "platform/Prompts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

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

// What gst-play-1.0 does to show a clip: playbin with a video sink; time until the sink shows its
// first frame (its preroll), in milliseconds.
double PlaybinFirstFrame(const QString& path)
{
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* video = gst_element_factory_make("ximagesink", nullptr);
    GstElement* audio = gst_element_factory_make("fakesink", nullptr);
    if (!playbin || !video || !audio)
        return -1;
    g_object_set(playbin, "uri", QUrl::fromLocalFile(path).toString().toUtf8().constData(),
                 "video-sink", video, "audio-sink", audio, nullptr);
    QElapsedTimer timer;
    timer.start();
    gst_element_set_state(playbin, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(playbin);
    double first = -1;
    while (GstMessage* message = gst_bus_timed_pop_filtered(
               bus, 10 * GST_SECOND,
               static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR))) {
        const bool done = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE;
        gst_message_unref(message);
        if (done)
            first = timer.nsecsElapsed() / 1e6;
        break;
    }
    gst_object_unref(bus);
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
    return first;
}

bool Make(const QString& path, const QStringList& encode)
{
    QStringList args{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                     QStringLiteral("error"), QStringLiteral("-y")};
    args << encode << path;
    return QProcess::execute(QStringLiteral("ffmpeg"), args) == 0;
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    EnsureGstreamer();
    QTemporaryDir dir;
    const QString h264 = dir.filePath(QStringLiteral("clip720.mp4"));
    const QString mpeg2 = dir.filePath(QStringLiteral("dvdlike.mpg"));
    if (!Make(h264, QString::fromLatin1(
                        "-f lavfi -i testsrc2=size=1280x720:rate=25:duration=10 -f lavfi "
                        "-i sine=duration=10 -c:v libx264 -preset veryfast -pix_fmt yuv420p "
                        "-c:a aac")
                        .split(QLatin1Char(' '))) ||
        !Make(mpeg2,
              QString::fromLatin1("-f lavfi -i testsrc2=size=720x576:rate=25:duration=10 -f lavfi "
                                  "-i sine=duration=10 -c:v mpeg2video -b:v 6000k -c:a mp2 -f vob")
                  .split(QLatin1Char(' ')))) {
        std::printf("cannot make the clips (ffmpeg)\n");
        return 1;
    }
    QtPrompts prompts;
    SteadyClock clock;
    for (const QString& clip : {h264, mpeg2}) {
        BenchOwner owner;
        PlaybinFirstFrame(clip); // warm up: plugins loaded and the file cached for both sides
        const double cpuBefore = CpuSeconds(RUSAGE_SELF);
        QElapsedTimer timer;
        timer.start();
        MediaEngine engine(owner, prompts, clock);
        engine.SetFileName(clip);
        const bool opened = engine.OpenClip();
        const double openMs = timer.nsecsElapsed() / 1e6;
        if (!opened) {
            std::printf("%s: cannot open\n", qPrintable(clip));
            continue;
        }
        QSignalSpy frame(engine.Window()->Output(), &VideoOutput::FrameArrived);
        if (frame.isEmpty())
            frame.wait(10000);
        const double first = timer.nsecsElapsed() / 1e6;
        QSignalSpy ended(&engine, &MediaEngine::ClipEnded);
        ended.wait(30000);
        const double cpu = CpuSeconds(RUSAGE_SELF) - cpuBefore;
        engine.CloseClip();

        // gst-play on the same clip: its first frame cannot be seen from outside, so the first
        // frame is compared with playbin in this process (what gst-play drives), the CPU with
        // gst-play itself.
        const double theirsBefore = CpuSeconds(RUSAGE_CHILDREN);
        timer.restart();
        QProcess play;
        play.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        play.start(QStringLiteral("gst-play-1.0"),
                   {QStringLiteral("--no-interactive"),
                    QStringLiteral("--audiosink=fakesink sync=true"),
                    QStringLiteral("--videosink=ximagesink"), clip});
        play.waitForFinished(60000);
        const double theirs = CpuSeconds(RUSAGE_CHILDREN) - theirsBefore;
        const double playbinFirst = PlaybinFirstFrame(clip);
        std::printf("%s: opened in %.0f ms, first frame %.0f ms (playbin: %.0f ms); CPU %.2f s "
                    "(gst-play-1.0: %.2f s, "
                    "ratio %.2f)\n",
                    qPrintable(QFileInfo(clip).fileName()), openMs, first, playbinFirst, cpu,
                    theirs, theirs > 0 ? cpu / theirs : 0.0);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory: %ld MiB\n", usage.ru_maxrss / 1024);
    return 0;
}
