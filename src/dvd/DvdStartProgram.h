// libdvdnav cannot start a disc that has neither a first-play program chain nor VMG menus: it
// has nowhere to begin and uses the missing tables (a crash in its first read or title jump). A
// disc player plays title 1 then. For a disc in a folder the navigator reads a copy of its
// VIDEO_TS whose VIDEO_TS.IFO and .BUP carry a first-play chain that jumps to title 1; the
// other files are links to the disc's own.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QTemporaryDir;

// `ifo` with a first-play program chain "jump to title 1" in a sector added at its end; empty
// when `ifo` is too short to be a VIDEO_TS.IFO.
QByteArray WithStartProgram(const QByteArray& ifo);

// A folder that reads as the disc in `volume` (its VIDEO_TS folder or the folder holding it)
// with that chain added; null when the disc is not a folder or the copy cannot be made.
std::unique_ptr<QTemporaryDir> StartProgramCopy(const QString& volume);
