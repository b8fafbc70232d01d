/*
 * Keeps three parallel lists in step, so one index gives a file, its place and its choices. The
 * constructor fills them from numbered slots in the settings store, and each change to them
 * afterwards goes through Write, which puts the whole table back. Lookups go by exact file name,
 * and a name occurs at most once.
 */
#include "app/RecentFiles.h"

#include "platform/SettingsStore.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcRecent, "marvolin.app.recent")

namespace {
const QString kSection = QStringLiteral("Recent");
} // namespace

RecentFiles::RecentFiles(SettingsStore& store) : mStore(store)
{
    for (int k = 0; k < kMax; ++k) {
        const QString file =
            mStore.ReadString(kSection, QStringLiteral("File%1").arg(k), QString());
        // Skipped slots close up: with File1 empty, File2 lands at index 1, and the next Write
        // renumbers it.
        if (file.isEmpty() || mFiles.contains(file))
            continue;
        mFiles << file;
        mPlaces << std::max(0, mStore.ReadInt(kSection, QStringLiteral("Place%1").arg(k), 0));
        TrackChoices choices;
        choices.audio =
            std::max(-1, mStore.ReadInt(kSection, QStringLiteral("Audio%1").arg(k), -1));
        choices.subtitle =
            std::max(-2, mStore.ReadInt(kSection, QStringLiteral("Subtitle%1").arg(k), -2));
        mChoices << choices;
    }
}

std::int64_t RecentFiles::PlaceOf(const QString& file) const
{
    const qsizetype at = mFiles.indexOf(file);
    return at < 0 ? 0 : mPlaces.at(at);
}

void RecentFiles::Played(const QString& file, std::int64_t placeSeconds)
{
    // An empty name marks an unused slot in the store, so such an entry would be lost on the next
    // load.
    if (file.isEmpty())
        return;
    const qsizetype at = mFiles.indexOf(file);
    TrackChoices choices;
    if (at >= 0) {
        // Copied out before the removals below; a file new to the list gets default choices.
        choices = mChoices.at(at);
        mFiles.removeAt(at);
        mPlaces.removeAt(at);
        mChoices.removeAt(at);
    }
    mFiles.prepend(file);
    mPlaces.prepend(std::max<std::int64_t>(0, placeSeconds));
    mChoices.prepend(choices);
    while (mFiles.size() > kMax) {
        mFiles.removeLast();
        mPlaces.removeLast();
        mChoices.removeLast();
    }
    Write();
}

TrackChoices RecentFiles::ChoicesOf(const QString& file) const
{
    const qsizetype at = mFiles.indexOf(file);
    return at < 0 ? TrackChoices() : mChoices.at(at);
}

void RecentFiles::KeepChoices(const QString& file, const TrackChoices& choices)
{
    const qsizetype at = mFiles.indexOf(file);
    if (at < 0)
        return;
    // The order stays as it is: only Played moves a file to the front.
    mChoices[at] = choices;
    Write();
}

std::int64_t RecentFiles::PlaceToKeep(std::int64_t positionSeconds, std::int64_t lengthSeconds)
{
    constexpr std::int64_t kShortest = 180;
    if (lengthSeconds < kShortest || positionSeconds < 10)
        return 0;
    // The 5 % takes over above 600 s: for 3600 s it is 180, so 3420 is still kept and 3421 gives
    // 0; for 300 s the 30 s apply, and 270 is the last place kept.
    const std::int64_t nearEnd = std::max<std::int64_t>(30, lengthSeconds / 20);
    return positionSeconds > lengthSeconds - nearEnd ? 0 : positionSeconds;
}

void RecentFiles::Write()
{
    bool written = true;
    // Slots past the list's end are blanked too, or entries from an earlier, longer list would
    // come back on loading.
    for (int k = 0; k < kMax; ++k) {
        const bool used = k < mFiles.size();
        // &= does not short-circuit, so the remaining values are still written after one fails.
        written &= mStore.WriteString(kSection, QStringLiteral("File%1").arg(k),
                                      used ? mFiles.at(k) : QString());
        written &= mStore.WriteInt(kSection, QStringLiteral("Place%1").arg(k),
                                   used ? static_cast<int>(mPlaces.at(k)) : 0);
        written &= mStore.WriteInt(kSection, QStringLiteral("Audio%1").arg(k),
                                   used ? mChoices.at(k).audio : -1);
        written &= mStore.WriteInt(kSection, QStringLiteral("Subtitle%1").arg(k),
                                   used ? mChoices.at(k).subtitle : -2);
    }
    if (!written)
        qCWarning(lcRecent) << "could not keep the recent files in" << mStore.FilePath();
}
