// The arithmetic of the media engine, kept apart from the pipeline so it can be checked alone.
#pragma once

#include <QRect>
#include <QString>

#include <cstdint>

// Volumes are in hundredths of a decibel: this is silence, 0 is full.
constexpr int kSilence = -10000;
// Balance from all left (-kBalanceRange) to all right (kBalanceRange).
constexpr int kBalanceRange = 10000;
// Clip positions and lengths are in 100-ns units.
constexpr std::int64_t kUnitsPerSecond = 10000000;

// Volume in hundredths of a decibel (-10000 silence .. 0 full) for a slider level 0.0 .. 1.0,
// along the player's piecewise curve.
int VolumeFromLevel(float level);
// Linear amplitude of a volume in hundredths of a decibel; 0 for silence.
double LinearFromVolume(int volume);
// The balance of a channel choice: -1 left only (-10000), 0 both (0), 1 right only (10000);
// false for any other choice.
bool BalanceOfChannel(int channel, int* balance);
// Balance -10000 (left) .. 10000 (right) as a panorama position -1 .. 1.
double PanoramaFromBalance(int balance);

// The threads a libav video decoder gets for pictures of `width` x `height` at `fps`: one for
// each 1080p at 30 frames a second of pixels, at most one per core of `cores` and at most 4.
// Each frame thread keeps pictures of its own in flight; left automatic the decoder ran 16
// threads for 2160p on 3 cores, 937 MB where 4 threads need 400 MB, and its first picture came
// 100 ms later.
int DecoderThreads(int width, int height, double fps, int cores);

// The video window's title: the bare file name, then "(Muted)" and "(Paused)" or nothing.
QString MediaTitle(const QString& fileName, bool muted, bool paused);
// The same with the name to show given whole (a clip's title from its tags).
QString MediaTitleNamed(const QString& shown, bool muted, bool paused);

// Where a picture of w x h goes on a screen of sx x sy in full screen. A video's size is taken
// ten times over (so only a tiny one stays unscaled); a still image's as it is.
QRect FullScreenPlacement(int w, int h, int sx, int sy, bool still);

// The video window's first rectangle: from the work area's left + 100 and top + 5 down to the
// player window's top, four thirds as wide as it is high.
QRect InitialVideoRect(const QRect& workArea, int ownerTop);

// Nanoseconds to the 100-nanosecond units positions are kept in, and back.
inline std::int64_t ToMediaTime(std::int64_t ns)
{
    return ns / 100;
}
inline std::int64_t FromMediaTime(std::int64_t units)
{
    return units * 100;
}
