/*
 * Turns dropped URLs into play-list entries. CanTakeDrop is the quick test of whether a drop is of
 * use; AppendDropped then sorts each URL in turn as address, folder, list file or plain file, the
 * first match deciding. A folder is tested by DiscIn before the media finder sees it, so that a
 * disc becomes a single entry.
 */
#include "playlist/Drops.h"

#include "playlist/M3u.h"
#include "playlist/MediaFinder.h"
#include "playlist/PlayList.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>

#include <algorithm>

namespace {
// The disc's information file when `folder` is a VIDEO_TS folder or holds one; else empty.
QString DiscIn(const QString& folder)
{
    // For a VIDEO_TS folder itself one of the first two names matches, for its parent one of the
    // last two.
    for (const char* name :
         {"/VIDEO_TS.IFO", "/video_ts.ifo", "/VIDEO_TS/VIDEO_TS.IFO", "/video_ts/video_ts.ifo"}) {
        const QString candidate = folder + QLatin1String(name);
        if (QFileInfo(candidate).isFile())
            return QDir::cleanPath(candidate);
    }
    return {};
}
} // namespace

bool CanTakeDrop(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    // One usable URL is enough, since AppendDropped skips the others.
    return std::any_of(urls.begin(), urls.end(),
                       [](const QUrl& url) { return url.isValid() && !url.isEmpty(); });
}

int AppendDropped(const QList<QUrl>& urls, PlayList& list, Prompts& prompts)
{
    const qsizetype before = list.size();
    for (const QUrl& url : urls) {
        if (!url.isValid() || url.isEmpty())
            continue;
        if (!url.isLocalFile()) {
            list.append(url.toString());
            continue;
        }
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        if (info.isDir()) {
            const QString disc = DiscIn(info.absoluteFilePath());
            if (!disc.isEmpty()) {
                list.append(disc);
                continue;
            }
            QStringList found;
            MediaFinder finder(prompts);
            finder.Search(info.absoluteFilePath(), found);
            list.append(found);
            continue;
        }
        if (IsM3uFile(path)) {
            QStringList entries;
            QString error;
            // A list that cannot be read is taken as a file: opening it says why.
            if (ReadM3u(path, entries, &error)) {
                list.append(entries, info.absolutePath());
                continue;
            }
        }
        list.append(info.absoluteFilePath());
    }
    // Counts entries, not URLs: a folder with 12 media files adds 12, one without any adds 0.
    return static_cast<int>(list.size() - before);
}
