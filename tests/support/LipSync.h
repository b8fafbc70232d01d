// Lip sync as a viewer meets it: the probe (lipsync_probe.cpp, a process of its own, like a
// viewer's tools) polls one pixel of the screen every 2 ms, where the picture flashes white, and
// records the sound server's monitor, where the sound beeps, on one clock. The lip-sync discs and
// clips of tests/dvd/make-dvd.sh flash and beep at the same moments.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace lipsync {
inline QString Xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    tool.waitForFinished(5000);
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
}

// The real player (`program`), started on `paths`, with the ordinary audio sink.
class Player {
public:
    Player(const QString& program, const QStringList& paths)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("MARVOLIN_AUDIO_SINK"));
        mProcess.setProcessEnvironment(environment);
        mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mProcess.start(program, paths);
    }
    ~Player()
    {
        mProcess.terminate();
        if (!mProcess.waitForFinished(5000))
            mProcess.kill();
        mProcess.waitForFinished(2000);
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // The centre of the video window (the largest window shown other than the player's),
    // found within 15 s; false when none shows.
    bool VideoCentre(int* x, int* y)
    {
        const auto value = [](const QString& shell, const char* name) {
            const QRegularExpression field(QStringLiteral("%1=(\\d+)").arg(QLatin1String(name)));
            return field.match(shell).captured(1).toInt();
        };
        int area = 0;
        return QTest::qWaitFor(
            [&] {
                const QStringList ids =
                    Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--name"), QStringLiteral(".")})
                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                for (const QString& id : ids) {
                    if (Xdotool({QStringLiteral("getwindowname"), id}) == QLatin1String("Marvolin"))
                        continue;
                    const QString shell = Xdotool(
                        {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
                    const int w = value(shell, "WIDTH");
                    const int h = value(shell, "HEIGHT");
                    if (w * h > area) {
                        area = w * h;
                        *x = value(shell, "X") + w / 2;
                        *y = value(shell, "Y") + h / 2;
                    }
                }
                return area > 0;
            },
            15000);
    }
    // Presses keys on the player window, as the user does.
    void Keys(const QStringList& keys)
    {
        if (mWindow.isEmpty())
            mWindow = Xdotool({QStringLiteral("search"), QStringLiteral("--name"),
                               QStringLiteral("^Marvolin$")})
                          .section(QLatin1Char('\n'), 0, 0);
        Xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--window"), mWindow} + keys);
    }
    // Presses keys in the dialog captioned `caption`, once it shows.
    bool DialogKeys(const QString& caption, const QStringList& keys)
    {
        QString dialog;
        if (!QTest::qWaitFor(
                [&] {
                    dialog = Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                      QStringLiteral("--name"), caption})
                                 .section(QLatin1Char('\n'), 0, 0);
                    return !dialog.isEmpty();
                },
                5000))
            return false;
        QTest::qWait(300);
        Xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--window"), dialog} + keys);
        return true;
    }
    bool Running() const { return mProcess.state() == QProcess::Running; }

private:
    QProcess mProcess;
    QString mWindow;
};

// The probe, run for a while; its times are given on `clock` (started by the caller).
class Probe {
public:
    explicit Probe(const QElapsedTimer& clock) : mClock(clock) {}
    ~Probe()
    {
        mProcess.kill();
        mProcess.waitForFinished(2000);
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // Starts watching (x, y) for `seconds`; false when the probe does not get going.
    bool Start(const QString& program, int x, int y, double seconds)
    {
        mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mProcess.start(program, {QString::number(x), QString::number(y), QString::number(seconds)});
        if (!mProcess.waitForStarted(5000))
            return false;
        while (!mProcess.canReadLine())
            if (!mProcess.waitForReadyRead(5000))
                return false;
        mReadyMs = mClock.elapsed();
        return mProcess.readLine().trimmed() == "ready";
    }
    // Waits for the end; the flashes' and beeps' onsets (ms on the clock) and each beep's pitch.
    bool Finish(std::vector<qint64>* flashes, std::vector<qint64>* beeps,
                std::vector<double>* hertz)
    {
        if (!mProcess.waitForFinished(120000) || mProcess.exitCode() != 0)
            return false;
        const QStringList lines =
            QString::fromLatin1(mProcess.readAllStandardOutput()).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            const QString name = line.section(QLatin1Char(':'), 0, 0);
            const QStringList values =
                line.section(QLatin1Char(':'), 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (const QString& value : values) {
                if (name == QLatin1String("flashes"))
                    flashes->push_back(mReadyMs + value.toLongLong());
                else if (name == QLatin1String("beeps"))
                    beeps->push_back(mReadyMs + value.toLongLong());
                else if (name == QLatin1String("hertz"))
                    hertz->push_back(value.toDouble());
                else if (name == QLatin1String("colours"))
                    mColours.push_back(
                        {mReadyMs + value.section(QLatin1Char('='), 0, 0).toLongLong(),
                         value.section(QLatin1Char('='), 1).toUInt(nullptr, 16)});
            }
        }
        return true;
    }

    // Each change of the pixel's colour after Finish: when (ms on the clock) and to what
    // (0xRRGGBB).
    struct Colour {
        qint64 atMs;
        unsigned rgb;
    };
    const std::vector<Colour>& Colours() const { return mColours; }

private:
    const QElapsedTimer& mClock;
    std::vector<Colour> mColours;
    QProcess mProcess;
    qint64 mReadyMs = 0;
};

// Each flash in [fromMs, toMs) and how long after it its beep started (negative: before); a
// beep belongs to a flash when it starts within `window` ms of it. Flashes without a beep count
// in `unheard`, beeps without a flash in `unseen`.
struct Pairs {
    std::vector<qint64> flashes;
    std::vector<qint64> offsets;
    int unheard = 0;
    int unseen = 0;
    QString Describe(qint64 origin) const
    {
        QString text;
        for (std::size_t i = 0; i < flashes.size(); ++i)
            text += QStringLiteral("%1:%2 ").arg(flashes[i] - origin).arg(offsets[i]);
        return text + QStringLiteral("(%1 flashes without sound, %2 beeps without picture)")
                          .arg(unheard)
                          .arg(unseen);
    }
    qint64 Median() const
    {
        if (offsets.empty())
            return 0;
        std::vector<qint64> sorted = offsets;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
    qint64 Worst() const
    {
        qint64 worst = 0;
        for (qint64 o : offsets)
            worst = std::max(worst, std::abs(o));
        return worst;
    }
};
inline Pairs Pair(const std::vector<qint64>& flashes, const std::vector<qint64>& beeps,
                  qint64 fromMs, qint64 toMs, qint64 window = 300)
{
    Pairs pairs;
    std::vector<bool> used(beeps.size(), false);
    for (qint64 flash : flashes) {
        if (flash < fromMs || flash >= toMs)
            continue;
        std::size_t best = beeps.size();
        for (std::size_t i = 0; i < beeps.size(); ++i)
            if (!used[i] && std::abs(beeps[i] - flash) <= window &&
                (best == beeps.size() ||
                 std::abs(beeps[i] - flash) < std::abs(beeps[best] - flash)))
                best = i;
        if (best == beeps.size()) {
            ++pairs.unheard;
            continue;
        }
        used[best] = true;
        pairs.flashes.push_back(flash);
        pairs.offsets.push_back(beeps[best] - flash);
    }
    for (std::size_t i = 0; i < beeps.size(); ++i)
        if (!used[i] && beeps[i] >= fromMs + window && beeps[i] < toMs - window)
            ++pairs.unseen;
    return pairs;
}
} // namespace lipsync
