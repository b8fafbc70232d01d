// The files and discs played last, newest first, each with the place to continue it from and
// the sound track and subtitle chosen for it, kept in the settings file (section "Recent") from
// run to run. UI thread.
#pragma once

#include "platform/EngineOwner.h"

#include <QList>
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
    // `file` goes to the front with the place to continue from (0: none), keeping its
    // choices; written at once.
    void Played(const QString& file, std::int64_t placeSeconds);
    // The choices made for a file of the list (none for any other); a new choice for one.
    TrackChoices ChoicesOf(const QString& file) const;
    void KeepChoices(const QString& file, const TrackChoices& choices);
    // The place worth keeping when a clip of `lengthSeconds` is left at `positionSeconds`:
    // none for a short clip (under 3 minutes), for its first 10 s and its last 30 s or 5 %.
    static std::int64_t PlaceToKeep(std::int64_t positionSeconds, std::int64_t lengthSeconds);

private:
    void Write();

    SettingsStore& mStore;
    QStringList mFiles;
    QList<std::int64_t> mPlaces;  // beside mFiles
    QList<TrackChoices> mChoices; // beside mFiles
};
