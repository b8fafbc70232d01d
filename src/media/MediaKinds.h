// What kind of clip a path names, decided from the path alone.
#pragma once

#include <QString>
#include <QStringList>

// ".asf", ".ASF", ".wma", ".WMA", ".wmv" or ".WMV" anywhere in the path (exactly these forms).
bool IsWindowsMediaFile(const QString& path);
// ".mpg", ".mpeg", ".dat", ".m1v" or ".m2v" anywhere in the lower-cased path.
bool IsMpegFile(const QString& path);
// ".avi", ".divx", ".mp4" or ".wmv" anywhere in the lower-cased path.
bool IsAviFamilyFile(const QString& path);
// The extension is ".bmp", ".jpg", ".jpeg", ".gif" or ".tga", in any case.
bool IsStillImage(const QString& path);
// Formats whose demuxers really play backwards; the others refuse, ignore or garble it.
bool CanPlayBackwards(const QString& path);
// ".mid", ".midi" or ".rmi" at the end of the path, in any case.
bool IsMidiFile(const QString& path);
// A disc image: ".iso" at the end of the path, in any case (a DVD-Video image plays as the disc).
bool IsDiscImage(const QString& path);
// Everything the media engine decides from a clip's path, decided once when it opens.
struct ClipKind {
    bool still = false;          // a picture, shown until the user moves on
    bool midi = false;           // played with a sound font
    bool windowsMedia = false;   // our own ASF reader first
    bool aviFamily = false;      // full screen waits until the window has settled
    bool playsBackwards = false; // its demuxer really plays backwards
};
ClipKind KindOfClip(const QString& path);
// The first General MIDI sound font under the data folders' "sounds" (XDG_DATA_DIRS); empty
// when there is none.
QString FindSoundFont();
// The open dialog's filters, in Qt's form: each is shown by the description before its last
// brackets, and matches the patterns inside them.
QStringList OpenMediaFilters();
