// The files and discs played last, newest first, each with the place to continue it from,
// kept in the settings file (section "Recent") from run to run. UI thread.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

class SettingsStore;

class RecentFiles {
public:
    static constexpr int kMax = 10;
    explicit RecentFiles(SettingsStore& store);

    QStringList Files() const { return mFiles; }
    // Seconds into the file to continue from; 0: from its start.
    std::int64_t PlaceOf(const QString& file) const;
    // `file` goes to the front with the place to continue from (0: none); written at once.
    void Played(const QString& file, std::int64_t placeSeconds);
    // The place worth keeping when a clip of `lengthSeconds` is left at `positionSeconds`:
    // none for a short clip (under 3 minutes), for its first 10 s and its last 30 s or 5 %.
    static std::int64_t PlaceToKeep(std::int64_t positionSeconds, std::int64_t lengthSeconds);

private:
    void Write();

    SettingsStore& mStore;
    QStringList mFiles;
    QList<std::int64_t> mPlaces; // beside mFiles
};
