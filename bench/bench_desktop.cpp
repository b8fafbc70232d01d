// Whole-process timings, as a user meets them: each player is started as its own process on the
// X server this runs on, with a clip on its command line. Measured per player and clip: from the
// start of the process to the clip's colour on the screen (polled every 5 ms), the CPU seconds
// of the process over the next 10 s (/proc/<pid>/stat) and its peak resident memory (VmHWM).
// Also the player's own start without a clip: to its window on the screen; the X server's CPU
// over the same 10 s (what drawing the player's pictures costs it); and, as the floor for the
// CPU, a decode-only pipeline (the same decoders, no picture shown) on each clip.
//   bench_desktop <marvolin> [rounds]
// Peers: gst-play-1.0 always; mpv and VLC when installed (VLC refuses root: it runs as
// "nobody" then). Every player gets a null or fake audio output and its plain X11 output.
// Clips: H.264 at 720p, 1080p and 2160p, H.265 at 2160p, an MPEG-2 program stream at 576, and
// the same MPEG-2 as a DVD folder without menus (made with dvdauthor; the players that read
// DVDs open the folder as a disc, gst-play does not). CPU counts the process and its children
// (our disc reader is one).
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <unistd.h>

namespace {
// The clips' field colour (RGB); the decoders' conversions move it a little.
const QColor kField(32, 160, 64);
constexpr int kTolerance = 28;
constexpr int kPollMs = 5;
constexpr int kCpuWindowMs = 10000;
constexpr int kClipSeconds = 30;

struct Clip {
    QString label;
    QString file;
    bool disc = false; // a DVD folder
};

struct Player {
    QString name;
    QString program;
    QStringList arguments; // the clip goes after these
    bool asNobody = false;
    // How it is told to open a DVD folder; empty: it does not read DVDs.
    std::function<QStringList(const QString&)> discArguments = {};
};

struct Sample {
    double firstMs = -1; // -1: never seen
    double cpuSeconds = 0;
    double xCpuSeconds = 0; // the X server's, over the same time
    double peakMb = 0;
};

bool Run(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, arguments);
    return p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit &&
           p.exitCode() == 0;
}

// A field of kField with a white box moving across it and light noise (the picture changes
// every frame, as a film's does) and a tone; H.264/AAC in MP4, or MPEG-2/MP2 in a program stream.
enum class Codec { H264, H265, Mpeg2 };
bool MakeClip(const QString& path, int width, int height, Codec codec)
{
    const bool mpeg2 = codec == Codec::Mpeg2;
    const QString picture =
        QStringLiteral("color=c=0x%1:s=%2x%3:r=%4,drawbox=x='mod(t*200,%5)':y=%6:w=%7:h=%7:"
                       "color=white:t=fill,noise=alls=4:allf=t")
            .arg(kField.name().mid(1))
            .arg(width)
            .arg(height)
            .arg(mpeg2 ? 25 : 30)
            .arg(width - height / 6)
            .arg(height / 3)
            .arg(height / 6);
    QStringList arguments = {QStringLiteral("-v"),
                             QStringLiteral("error"),
                             QStringLiteral("-y"),
                             QStringLiteral("-f"),
                             QStringLiteral("lavfi"),
                             QStringLiteral("-i"),
                             picture,
                             QStringLiteral("-f"),
                             QStringLiteral("lavfi"),
                             QStringLiteral("-i"),
                             QStringLiteral("sine=frequency=440:sample_rate=48000"),
                             QStringLiteral("-t"),
                             QString::number(kClipSeconds),
                             QStringLiteral("-ac"),
                             QStringLiteral("2")};
    if (mpeg2)
        arguments << QStringLiteral("-c:v") << QStringLiteral("mpeg2video")
                  << QStringLiteral("-b:v") << QStringLiteral("6M") << QStringLiteral("-g")
                  << QStringLiteral("15") << QStringLiteral("-c:a") << QStringLiteral("mp2")
                  << QStringLiteral("-f") << QStringLiteral("vob");
    else
        arguments << QStringLiteral("-c:v")
                  << (codec == Codec::H265 ? QStringLiteral("libx265") : QStringLiteral("libx264"))
                  << QStringLiteral("-preset") << QStringLiteral("veryfast")
                  << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << QStringLiteral("-g")
                  << QStringLiteral("60") << QStringLiteral("-c:a") << QStringLiteral("aac");
    arguments << path;
    return Run(QStringLiteral("ffmpeg"), arguments, 600000) && QFileInfo(path).size() > 0;
}

// A DVD folder of one title without menus from the MPEG-2 clip (PAL, MP2 sound at 48 kHz).
bool MakeDisc(const QString& mpeg2, const QString& folder)
{
    const QString muxed = folder + QStringLiteral(".vob");
    if (!Run(QStringLiteral("ffmpeg"),
             {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
              QStringLiteral("-i"), mpeg2, QStringLiteral("-c"), QStringLiteral("copy"),
              QStringLiteral("-f"), QStringLiteral("dvd"), muxed},
             120000))
        return false;
    qputenv("VIDEO_FORMAT", "PAL");
    return Run(QStringLiteral("dvdauthor"),
               {QStringLiteral("-o"), folder, QStringLiteral("-t"), muxed}, 120000) &&
           Run(QStringLiteral("dvdauthor"), {QStringLiteral("-o"), folder, QStringLiteral("-T")},
               60000) &&
           QFile::remove(muxed);
}

bool Near(QRgb pixel, const QColor& colour)
{
    return std::abs(qRed(pixel) - colour.red()) <= kTolerance &&
           std::abs(qGreen(pixel) - colour.green()) <= kTolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= kTolerance;
}

// Rows across the screen, `step` pixels apart: every 270 px, any window as large as the
// clips' crosses one, and a few one-pixel rows keep the poll itself light.
bool OnScreen(QScreen* screen, const std::function<bool(QRgb)>& wanted, int step)
{
    const QSize size = screen->size();
    for (int y = step; y < size.height(); y += step) {
        const QImage line = screen->grabWindow(0, 0, y, size.width(), 1).toImage();
        int hits = 0;
        for (int x = 0; x < line.width(); x += 4)
            if (wanted(line.pixel(x, 0)) && ++hits >= 8)
                return true;
    }
    return false;
}

// utime + stime of a running process, in seconds.
double ProcessCpu(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// The same for the process and its children (a player's helper processes).
double ProcessTreeCpu(qint64 pid)
{
    double cpu = ProcessCpu(pid);
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (children.open(QIODevice::ReadOnly))
        for (const QByteArray& child : children.readAll().split(' '))
            if (!child.trimmed().isEmpty())
                cpu += ProcessCpu(child.trimmed().toLongLong());
    return cpu;
}

double PeakMegabytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// The X server of DISPLAY, when it runs on this machine (its name ends in X, Xvfb or Xorg and
// it was started with the display's number); 0 when not found.
qint64 XServerPid()
{
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray number = display.mid(display.indexOf(':')).split('.').first();
    if (number.size() < 2)
        return 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!isPid || !cmdline.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        const QByteArray program = args.first().mid(args.first().lastIndexOf('/') + 1);
        if ((program == "Xvfb" || program == "Xorg" || program == "X") && args.contains(number))
            return pid;
    }
    return 0;
}

// The pid of the player itself: under runuser it is the child of the process we started.
qint64 PlayerPid(const QProcess& process, bool asNobody)
{
    if (!asNobody)
        return process.processId();
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(process.processId()));
    if (!children.open(QIODevice::ReadOnly))
        return process.processId();
    const QList<QByteArray> pids = children.readAll().trimmed().split(' ');
    return pids.isEmpty() || pids.first().isEmpty() ? process.processId()
                                                    : pids.first().toLongLong();
}

void Wait(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(std::min<qint64>(kPollMs, std::max<qint64>(1, ms - t.elapsed())));
    }
}

// Runs `player` on `clip` (none: its start alone) and measures it; the process is ended after.
// A disc the player does not read gives an empty sample.
Sample Measure(const Player& player, const Clip* clip, const QProcessEnvironment& env,
               QScreen* screen, qint64 xServer)
{
    Sample sample;
    if (clip && clip->disc && !player.discArguments)
        return sample;
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QStringList arguments = player.arguments;
    if (clip)
        arguments << (clip->disc ? player.discArguments(clip->file) : QStringList{clip->file});
    QString program = player.program;
    if (player.asNobody) {
        arguments = QStringList{QStringLiteral("-u"), QStringLiteral("nobody"),
                                QStringLiteral("--"), program} +
                    arguments;
        program = QStringLiteral("runuser");
    }
    // Anything but the black of an empty screen is the player's window.
    const auto shown = [&](QRgb pixel) {
        return !clip ? (qRed(pixel) | qGreen(pixel) | qBlue(pixel)) > 16 : Near(pixel, kField);
    };
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return sample;
    while (timer.elapsed() < 15000 && process.state() == QProcess::Running) {
        // The player's own window is small: rows closer together for it.
        if (OnScreen(screen, shown, !clip ? 16 : 270)) {
            sample.firstMs = double(timer.nsecsElapsed()) / 1e6;
            break;
        }
        QThread::msleep(kPollMs);
    }
    const qint64 pid = PlayerPid(process, player.asNobody);
    if (sample.firstMs >= 0 && clip) {
        const double before = ProcessTreeCpu(pid);
        const double xBefore = xServer ? ProcessCpu(xServer) : 0;
        Wait(kCpuWindowMs);
        sample.cpuSeconds = ProcessTreeCpu(pid) - before;
        sample.xCpuSeconds = xServer ? ProcessCpu(xServer) - xBefore : -1;
    }
    sample.peakMb = PeakMegabytes(pid);
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    // The screen is black again before the next start.
    QElapsedTimer gone;
    gone.start();
    while (gone.elapsed() < 5000 &&
           OnScreen(
               screen, [](QRgb p) { return (qRed(p) | qGreen(p) | qBlue(p)) > 16; }, 16))
        QThread::msleep(20);
    return sample;
}

// CPU seconds over 10 s of a pipeline that decodes `clip` in time and shows nothing: what the
// decoders alone cost.
double DecodeOnlyCpu(const QString& clip)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QStringLiteral("gst-launch-1.0"),
                  {QStringLiteral("-q"), QStringLiteral("filesrc"),
                   QStringLiteral("location=") + clip, QStringLiteral("!"),
                   QStringLiteral("decodebin"), QStringLiteral("name=d"), QStringLiteral("d."),
                   QStringLiteral("!"), QStringLiteral("queue"), QStringLiteral("!"),
                   QStringLiteral("fakesink"), QStringLiteral("sync=true"), QStringLiteral("d."),
                   QStringLiteral("!"), QStringLiteral("queue"), QStringLiteral("!"),
                   QStringLiteral("fakesink"), QStringLiteral("sync=true")});
    if (!process.waitForStarted(5000))
        return -1;
    // Past its start, as the players are measured past their first picture.
    Wait(1500);
    const double before = ProcessCpu(process.processId());
    Wait(kCpuWindowMs);
    const double cpu =
        process.state() == QProcess::Running ? ProcessCpu(process.processId()) - before : -1;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return cpu;
}

double Median(std::vector<double> values)
{
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return v < 0; }),
                 values.end());
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QString Cell(double value, double ours, const char* unit, int decimals)
{
    if (value < 0)
        return QStringLiteral("-");
    QString text = QString::number(value, 'f', decimals) + QString::fromLatin1(unit);
    if (ours > 0 && value > 0)
        text += QStringLiteral(" (%1x)").arg(ours / value, 0, 'f', 2);
    return text;
}
} // namespace

// Measures `players` (the first is ours) on `clips` in interleaved rounds and prints the table.
static int Report(const std::vector<Player>& players, const std::vector<Clip>& clips, int rounds,
                  const QProcessEnvironment& env, const QProcessEnvironment& nobodyEnv,
                  QScreen* screen)
{
    // samples[player][clip index] (index clips.size(): the start without a clip).
    std::map<QString, std::vector<std::vector<Sample>>> samples;
    for (const Player& player : players)
        samples[player.name].resize(clips.size() + 1);
    std::vector<std::vector<double>> decodeOnly(clips.size());
    const qint64 xServer = XServerPid();
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t c = 0; c < clips.size(); ++c) {
            for (const Player& player : players) {
                const Sample s =
                    Measure(player, &clips[c], player.asNobody ? nobodyEnv : env, screen, xServer);
                std::fprintf(stderr,
                             "round %d, %s, %s: %.0f ms, %.2f s CPU (X server %.2f s), %.0f MB\n",
                             round + 1, qPrintable(player.name), qPrintable(clips[c].label),
                             s.firstMs, s.cpuSeconds, s.xCpuSeconds, s.peakMb);
                samples[player.name][c].push_back(s);
            }
            decodeOnly[c].push_back(clips[c].disc ? -1 : DecodeOnlyCpu(clips[c].file));
            std::fprintf(stderr, "round %d, decode-only pipeline, %s: %.2f s CPU\n", round + 1,
                         qPrintable(clips[c].label), decodeOnly[c].back());
        }
        samples[players[0].name][clips.size()].push_back(
            Measure(players[0], nullptr, env, screen, xServer));
    }

    const auto column = [&](const QString& name, std::size_t c, double Sample::*field) {
        std::vector<double> values;
        for (const Sample& s : samples[name][c])
            values.push_back(s.firstMs < 0 ? -1 : s.*field);
        return Median(values);
    };
    std::printf("\nWhole process, median of %d rounds (ratio: Marvolin's figure / the peer's)\n",
                rounds);
    std::printf("%-34s", "");
    for (const Player& player : players)
        std::printf(" | %-20s", qPrintable(player.name));
    std::printf("\n");
    const struct {
        const char* what;
        double Sample::*field;
        const char* unit;
        int decimals;
    } measures[] = {{"first picture", &Sample::firstMs, " ms", 0},
                    {"CPU per 10 s", &Sample::cpuSeconds, " s", 2},
                    {"X server CPU per 10 s", &Sample::xCpuSeconds, " s", 2},
                    {"peak memory", &Sample::peakMb, " MB", 0}};
    for (const auto& m : measures)
        for (std::size_t c = 0; c < clips.size(); ++c) {
            const QString row = clips[c].label + QStringLiteral(", ") + QLatin1String(m.what);
            std::printf("%-34s", qPrintable(row));
            const double ours = column(players[0].name, c, m.field);
            for (const Player& player : players) {
                const double value = column(player.name, c, m.field);
                std::printf(" | %-20s", qPrintable(Cell(value, &player == &players[0] ? -1 : ours,
                                                        m.unit, m.decimals)));
            }
            std::printf("\n");
        }
    // The floor: the decoders alone. Ours beside it, with and without what the X server spent
    // on our pictures.
    for (std::size_t c = 0; c < clips.size(); ++c) {
        if (clips[c].disc)
            continue; // no pipeline reads a disc's program like the players
        const double floor = Median(decodeOnly[c]);
        const double ours = column(players[0].name, c, &Sample::cpuSeconds);
        const double x = column(players[0].name, c, &Sample::xCpuSeconds);
        const QString row = clips[c].label + QStringLiteral(", decode only");
        std::printf("%-34s | %-20s | %s: %s, with the X server's share %s\n", qPrintable(row),
                    qPrintable(Cell(floor, -1, " s", 2)), qPrintable(players[0].name),
                    floor > 0 ? qPrintable(QStringLiteral("%1x").arg(ours / floor, 0, 'f', 2))
                              : "-",
                    floor > 0 && x >= 0
                        ? qPrintable(QStringLiteral("%1x").arg((ours + x) / floor, 0, 'f', 2))
                        : "-");
    }
    std::printf(
        "%-34s | %-20s\n", "Marvolin started, window shown",
        qPrintable(Cell(column(players[0].name, clips.size(), &Sample::firstMs), -1, " ms", 0)));
    return 0;
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_desktop <marvolin> [rounds] [other marvolin...]\n"
                             "  with other builds of the player: the builds against each other,\n"
                             "  no peers (an A/B of a change)\n");
        return 2;
    }
    const QString marvolin = QFile::decodeName(argv[1]);
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "bench_desktop needs an X server (run it under xvfb-run)\n");
        return 2;
    }

    QTemporaryDir dir;
    // Readable by "nobody" too, for VLC.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther);
    const std::vector<Clip> clips = {
        {QStringLiteral("1280x720 H.264"), dir.filePath(QStringLiteral("720p.mp4"))},
        {QStringLiteral("1920x1080 H.264"), dir.filePath(QStringLiteral("1080p.mp4"))},
        {QStringLiteral("3840x2160 H.264"), dir.filePath(QStringLiteral("2160p.mp4"))},
        {QStringLiteral("3840x2160 H.265"), dir.filePath(QStringLiteral("2160p-hevc.mp4"))},
        {QStringLiteral("720x576 MPEG-2 PS"), dir.filePath(QStringLiteral("576.mpg"))},
        {QStringLiteral("DVD folder, no menus"), dir.filePath(QStringLiteral("disc")), true},
    };
    std::fprintf(stderr, "making the clips (%d s each)...\n", kClipSeconds);
    if (!MakeClip(clips[0].file, 1280, 720, Codec::H264) ||
        !MakeClip(clips[1].file, 1920, 1080, Codec::H264) ||
        !MakeClip(clips[2].file, 3840, 2160, Codec::H264) ||
        !MakeClip(clips[3].file, 3840, 2160, Codec::H265) ||
        !MakeClip(clips[4].file, 720, 576, Codec::Mpeg2) ||
        !MakeDisc(clips[4].file, clips[5].file)) {
        std::fprintf(stderr, "could not make the clips\n");
        return 1;
    }
    // Readable by "nobody" too (the disc's folders searchable).
    for (const Clip& clip : clips)
        Run(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("a+rX"), clip.file},
            5000);

    // Our player runs with settings, associations and its instance channel of its own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* folder : {"config", "data", "runtime"}) {
        const QString path = dir.filePath(QString::fromLatin1(folder));
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner);
    }
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("MARVOLIN_AUDIO_SINK"), QStringLiteral("fakesink"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    // VLC refuses root: as "nobody" it needs a home and the X server's authority it can read.
    QProcessEnvironment nobodyEnv = env;
    {
        const QString home = dir.filePath(QStringLiteral("nobody"));
        QDir().mkpath(home);
        Run(QStringLiteral("chown"), {QStringLiteral("nobody"), home}, 5000);
        nobodyEnv.insert(QStringLiteral("HOME"), home);
        const QString authority = env.value(QStringLiteral("XAUTHORITY"));
        const QString copy = dir.filePath(QStringLiteral("Xauthority"));
        if (!authority.isEmpty() && QFile::copy(authority, copy)) {
            QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ReadOther);
            nobodyEnv.insert(QStringLiteral("XAUTHORITY"), copy);
        }
    }

    // Our player opens a DVD folder named on its command line as a disc.
    const auto asItself = [](const QString& folder) { return QStringList{folder}; };
    if (argc > 3) {
        std::vector<Player> builds = {{QStringLiteral("Marvolin"), marvolin, {}, false, asItself}};
        for (int i = 3; i < argc; ++i)
            builds.push_back({QStringLiteral("Marvolin %1").arg(i - 1),
                              QFile::decodeName(argv[i]),
                              {},
                              false,
                              asItself});
        return Report(builds, clips, rounds, env, nobodyEnv, screen);
    }
    std::vector<Player> players = {
        {QStringLiteral("Marvolin"), marvolin, {}, false, asItself},
        {QStringLiteral("gst-play-1.0"),
         QStringLiteral("gst-play-1.0"),
         {QStringLiteral("--videosink=ximagesink"), QStringLiteral("--audiosink=fakesink"),
          QStringLiteral("-q")}},
    };
    if (!QStandardPaths::findExecutable(QStringLiteral("mpv")).isEmpty())
        players.push_back({QStringLiteral("mpv"),
                           QStringLiteral("mpv"),
                           {QStringLiteral("--no-config"), QStringLiteral("--vo=x11"),
                            QStringLiteral("--ao=null"), QStringLiteral("--really-quiet")},
                           false,
                           [](const QString& folder) {
                               return QStringList{QStringLiteral("--dvd-device=") + folder,
                                                  QStringLiteral("dvd://")};
                           }});
    if (!QStandardPaths::findExecutable(QStringLiteral("cvlc")).isEmpty())
        players.push_back(
            {QStringLiteral("VLC"),
             QStringLiteral("cvlc"),
             {QStringLiteral("--no-video-title-show"), QStringLiteral("--vout=xcb_x11"),
              QStringLiteral("--aout=dummy"), QStringLiteral("--quiet")},
             geteuid() == 0,
             [](const QString& folder) { return QStringList{QStringLiteral("dvd://") + folder}; }});

    return Report(players, clips, rounds, env, nobodyEnv, screen);
}
