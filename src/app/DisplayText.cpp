/*
 * Turns engine numbers and paths into the short texts of a status display, and converts between
 * clip positions and a slider of 600 steps. The functions keep no state, so they can be called in
 * any order; DisplayNameOf relies on FolderOf to find a disc's folder.
 */
#include "app/DisplayText.h"

#include <cmath>

QString TimeLine(std::int64_t elapsed, std::int64_t total)
{
    // Zero-pads each field to two digits: 3725 seconds gives 01:02:05. Hours are not wrapped into
    // days, so 360000 seconds widens the field to 100:00:00.
    auto part = [](std::int64_t seconds) {
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
            .arg((seconds % 3600) / 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    };
    return part(std::max<std::int64_t>(0, elapsed)) + QStringLiteral("     ") +
           part(std::max<std::int64_t>(0, total));
}

QString MediaStatusWord(int state)
{
    switch (state) {
    case 0:
        return QStringLiteral("STOP");
    case 1:
        return QStringLiteral("PAUSE");
    case 2:
        return QStringLiteral("PLAY");
    case 4:
        return QStringLiteral("SCAN");
    default:
        return QStringLiteral("OPEN");
    }
}

QString DisplayNameOf(const QString& path)
{
    if (path.isEmpty())
        return {};
    // A scheme of three or four letters and a colon: an address, shown whole.
    if ((path.size() > 3 && path.at(3) == QLatin1Char(':')) ||
        (path.size() > 4 && path.at(4) == QLatin1Char(':')))
        return path;
    if (path.contains(QLatin1String(".ifo"), Qt::CaseInsensitive)) {
        // The disc's folder: the one holding VIDEO_TS.
        QString folder = FolderOf(path);
        // The 9 is the length of "VIDEO_TS/": /media/disc/VIDEO_TS/VIDEO_TS.IFO is shown as
        // /media/disc/. A relative path can leave nothing, which is shown as "/".
        if (folder.endsWith(QLatin1String("VIDEO_TS/"), Qt::CaseInsensitive))
            folder.chop(9);
        return folder.isEmpty() ? QStringLiteral("/") : folder;
    }
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

int SliderPositionOf(std::int64_t current, std::int64_t stop)
{
    if (stop == 0)
        return 0;
    // Floating point keeps the fraction that integer division would lose: 1,500,000,000 of
    // 6,000,000,000 gives 150. The result is not clamped, so it stays within 0..600 only while
    // current lies within 0..stop.
    return static_cast<int>(static_cast<double>(current) / static_cast<double>(stop) * 600.0);
}

std::int64_t SeekTargetOf(std::int64_t stop, int sliderPosition)
{
    // The inverse of SliderPositionOf, but only to the nearest step: in a clip of 6,000,000,000
    // units (ten minutes) one step is one second.
    return static_cast<std::int64_t>(static_cast<double>(stop) * sliderPosition * (1.0 / 600.0));
}

QString FolderOf(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

QString DvdStatusWord(int state)
{
    // These numbers are not those of MediaStatusWord: 2 means STOP here but PLAY there, and 4
    // means PLAY here but SCAN there.
    switch (state) {
    case 1:
    case 5:
        return QStringLiteral("PAUSE");
    case 2:
    case 3:
        return QStringLiteral("STOP");
    case 4:
        return QStringLiteral("PLAY");
    case 7:
        return QStringLiteral("SCAN");
    default:
        return QStringLiteral("OPEN"); // no graph yet, or a state of no word of its own
    }
}

QString DvdPositionText(unsigned title, unsigned chapter, bool prohibited)
{
    // Padding the title to three characters keeps CHAPTER in the same place for titles up to 999:
    // title 5, chapter 12 gives "TITLE: 5  CHAPTER: 12".
    return QStringLiteral("DVD") +
           QStringLiteral("            TITLE: %1CHAPTER: %2")
               .arg(QString::number(title).leftJustified(3, QLatin1Char(' ')))
               .arg(chapter) +
           (prohibited ? QStringLiteral(" PROHIBITED") : QString());
}
