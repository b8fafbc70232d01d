/*
 * Does the arithmetic of playback: sound volume and balance, decoder thread counts, window titles
 * and picture rectangles. Results depend on the arguments and fixed constants alone, so the
 * functions can be called in any order. Numbers out of range are clamped in the sound and thread
 * calculations, but BalanceOfChannel refuses them.
 */
#include "media/MediaMath.h"

#include <algorithm>
#include <cmath>

int VolumeFromLevel(float level)
{
    // As the classic player computes it: the level is compared in double precision, scaled by
    // 10000 in single precision, then shaped in double precision.
    const float scaled = level * 10000;
    double volume;
    // Each range has its own straight line: level 0.25 gives 2500 * 0.3 - 3000 = -2250, level 1
    // gives 0. The float 0.01 lies just below the double 0.01, so it counts as silence.
    if (level < 0.01)
        volume = kSilence;
    else if (level < 0.2)
        volume = scaled * 0.5 - 5000;
    else if (level < 0.5)
        volume = scaled * 0.3 - 3000;
    else
        volume = scaled * 0.2 - 2000;
    int result = static_cast<int>(volume); // truncated towards zero
    if (result >= 0)
        result = 0;
    if (result <= kSilence)
        result = kSilence;
    return result;
}

double LinearFromVolume(int volume)
{
    if (volume <= kSilence)
        return 0.0;
    // Every 2000 units down divide the factor by ten, and 0 gives 1.0. The power alone never
    // reaches 0, hence the test above.
    return std::pow(10.0, volume / 2000.0);
}

double PanoramaFromBalance(int balance)
{
    // Dividing by a double keeps the fraction that integer division would drop.
    return std::clamp(balance, -kBalanceRange, kBalanceRange) / double(kBalanceRange);
}

int DecoderThreads(int width, int height, double fps, int cores)
{
    constexpr double kOneThread = 1920.0 * 1088.0 * 30.0 * 1.001; // pixels a second
    const double pixels = double(std::max(width, 0)) * std::max(height, 0) * std::max(fps, 0.0);
    // 1920x1080 at 60 frames comes to 1.98, so 2 threads. A zero or negative size or rate gives 0,
    // which the clamp raises to 1.
    const int wanted = int(std::ceil(pixels / kOneThread));
    return std::clamp(wanted, 1, std::clamp(cores, 1, 4));
}

QString MediaTitle(const QString& fileName, bool muted, bool paused)
{
    if (fileName.isEmpty())
        return QStringLiteral("Marvolin");
    const int cut =
        std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    return MediaTitleNamed(fileName.mid(cut + 1), muted, paused);
}

QString MediaTitleNamed(const QString& shown, bool muted, bool paused)
{
    // Both spaces stay when a mark is absent, so a paused clip that is not muted has two before
    // "(Paused)".
    return shown + QLatin1Char(' ') + (muted ? QStringLiteral("(Muted)") : QString()) +
           QLatin1Char(' ') + (paused ? QStringLiteral("(Paused)") : QString());
}

QRect FullScreenPlacement(int w, int h, int sx, int sy, bool still)
{
    // Enlarged tenfold, 640x480 overflows a 1920x1080 screen and is fitted by height: x 240, width
    // 1440. A still that fits keeps its own size, centred.
    if (!still) {
        w *= 10;
        h *= 10;
    }
    if (w <= 0 || h <= 0)
        return QRect(0, 0, sx, sy);
    const float a = static_cast<float>(w) / static_cast<float>(h);
    auto fullWidth = [&] {
        const int y = (sy - static_cast<int>(static_cast<float>(sx) / a)) / 2;
        return QRect(0, y, sx, sy - 2 * y);
    };
    auto fullHeight = [&] {
        const int x = (sx - static_cast<int>(static_cast<float>(sy) * a)) / 2;
        return QRect(x, 0, sx - 2 * x, sy);
    };
    if (w <= sx && h <= sy)
        return QRect((sx - w) / 2, (sy - h) / 2, w, h);
    if (w > sx && h <= sy)
        return fullWidth();
    if (w <= sx && h > sy)
        return fullHeight();
    const float byWidth = static_cast<float>(sx) / static_cast<float>(w);
    const float byHeight = static_cast<float>(sy) / static_cast<float>(h);
    return byWidth < byHeight ? fullWidth() : fullHeight();
}

QRect InitialVideoRect(const QRect& workArea, int ownerTop)
{
    const int left = workArea.left() + 100;
    const int top = workArea.top() + 5;
    const int right = workArea.left() + (4 * (ownerTop - top)) / 3;
    const int bottom = ownerTop;
    // QRect's two-point form includes both corners, hence the -1 on each.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

bool BalanceOfChannel(int channel, int* balance)
{
    // On refusal *balance is left untouched.
    if (channel < -1 || channel > 1)
        return false;
    *balance = channel * kBalanceRange;
    return true;
}
