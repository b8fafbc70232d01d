// Discs that libdvdread or libdvdnav would crash on, read through a copy of their folder that
// mends what is known to be fatal:
// - an information file cut shorter than its tables (libdvdread frees memory twice) is read
//   from its sound backup;
// - a disc with neither a first-play program chain nor VMG menus (libdvdnav has nowhere to
//   begin) gets a first-play chain that jumps to title 1, as a disc player plays it.
// The copy's other files are links to the disc's own.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class QTemporaryDir;

// `ifo` with a first-play program chain "jump to title 1" in a sector added at its end; empty
// when `ifo` is too short to be a VIDEO_TS.IFO.
QByteArray WithStartProgram(const QByteArray& ifo);

// A folder that reads as the disc in `volume` (its VIDEO_TS folder or the folder holding it),
// with the chain added when `addStartProgram`, and each information file named in
// `fromBackup` (e.g. "VTS_01_0.IFO") read from its .BUP; null when the disc is not a folder or
// the copy cannot be made.
std::unique_ptr<QTemporaryDir> MendedDiscCopy(const QString& volume, bool addStartProgram,
                                              const QStringList& fromBackup);

// What is wrong with an information file's layout (VIDEO_TS.IFO when `manager`, else a
// VTS_nn_0.IFO): shorter than its tables say, or a table outside it. Empty when it looks sound.
// libdvdread frees memory twice or reads outside the file on such files.
QString InfoFileDamage(const QByteArray& ifo, bool manager);

struct DiscFileCheck {
    QStringList fromBackup; // damaged .IFO files whose .BUP is sound
    QString unusable;       // a file whose .IFO and .BUP are both damaged (with the reason)
};
// Checks every information file of the disc in `volume` (a folder; other discs pass).
DiscFileCheck CheckDiscFiles(const QString& volume);
