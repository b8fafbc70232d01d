// What files, folders, lists and addresses dropped on the player's windows add to a play list.
#pragma once

#include <QList>
#include <QUrl>

class PlayList;
class Prompts;
class QMimeData;

// True when `data` carries something a play list can take (file or address URLs).
bool CanTakeDrop(const QMimeData* data);

// Appends what `urls` name to `list`, in their order: a file as it is; an M3U list's entries
// (relative ones from the list's folder); a folder's disc when it is, or holds, a VIDEO_TS
// folder, else its media files (the media finder, which reports an unreadable folder); an
// address as it is. Returns how many entries were appended.
int AppendDropped(const QList<QUrl>& urls, PlayList& list, Prompts& prompts);
