/*
 * Recognises media and skin files by extension and collects them from a folder tree. Search checks
 * the root, picks the extension table for the current mode, then works through a queue of folders,
 * appending matches to the caller's list and queueing subfolders as it meets them. Paths stay raw
 * bytes during the walk and become QString only on output. A bad root is reported in a message box
 * and gives 0; a finished walk gives 1, even when nothing matched.
 */
#include "playlist/MediaFinder.h"

#include "platform/PathBytes.h"
#include "platform/Prompts.h"

#include <QFile>

#include <deque>
#include <set>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>

namespace {
// Entries need the leading dot and lower case, since they are compared with an extension already
// lower-cased. IsMediaFile and Search share this table.
const char* const kMediaExtensions[] = {
    ".bmp",
    ".jpg",
    ".jpeg",
    ".gif",
    ".tga",
    ".asf",
    ".wma",
    ".wmv",
    ".avi",
    ".mpg",
    ".mpeg",
    ".m1v",
    ".mp4",
    ".divx",
    ".ogm",
    ".wav",
    ".mpa",
    ".mp2",
    ".mp3",
    ".au",
    ".aif",
    ".aiff",
    ".snd",
    ".mid",
    ".midi",
    ".rmi",
    ".ogg",
    // The kinds people have today.
    ".mkv",
    ".webm",
    ".ts",
    ".m2ts",
    ".m4a",
    ".flac",
    ".opus",
    ".mka",
    ".aifc",
    ".png",
};

// The extension as a path splitter sees it: from the last dot of the name, lower-cased.
QString ExtensionOf(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot in a folder name does not count: "/a.b/c" has its dot at 2 and its last slash at 4, so
    // the result is empty, while "/a/B.MP3" gives ".mp3".
    return dot > slash ? path.mid(dot).toLower() : QString();
}

bool ExtensionIn(const QByteArray& name, const char* const* table, size_t count)
{
    const int dot = name.lastIndexOf('.');
    if (dot < 0)
        return false;
    const QByteArray extension = name.mid(dot).toLower();
    for (size_t i = 0; i < count; ++i)
        if (extension == table[i])
            return true;
    return false;
}
} // namespace

bool MediaFinder::IsMediaFile(const QString& path)
{
    const QString extension = ExtensionOf(path);
    for (const char* media : kMediaExtensions)
        if (extension == QLatin1String(media))
            return true;
    return false;
}

bool MediaFinder::IsSkinFile(const QString& path)
{
    return ExtensionOf(path) == QLatin1String(".ini");
}

int MediaFinder::Search(const QString& folder, QStringList& output)
{
    QString root = folder;
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    const QByteArray rootBytes = BytesFromPath(root);
    struct stat st {};
    // The slash is taken off for stat, which would otherwise fail on a plain file and give the
    // first message instead of the second. "/" alone is kept, as it would become empty.
    const QByteArray bare = rootBytes.size() > 1 ? rootBytes.chopped(1) : rootBytes;
    if (::stat(bare.constData(), &st) != 0) {
        mPrompts.MessageBox(nullptr, root + QStringLiteral(" occurs error!"),
                            QStringLiteral("Marvolin"), MessageBoxFlags::MB_OK);
        return 0;
    }
    if (!S_ISDIR(st.st_mode)) {
        mPrompts.MessageBox(nullptr, root + QStringLiteral(" is not a right directory"),
                            QStringLiteral("Marvolin"), MessageBoxFlags::MB_OK);
        return 0;
    }

    static const char* const kSkin[] = {".ini"};
    const char* const* table = mode == MediaFiles ? kMediaExtensions : kSkin;
    const size_t tableSize = mode == MediaFiles ? std::size(kMediaExtensions) : 1;
    if (mode != MediaFiles && mode != SkinFiles)
        return 1;

    // Every folder is entered once, however many links lead to it: no endless loops.
    std::set<std::pair<dev_t, ino_t>> visited{{st.st_dev, st.st_ino}};
    // Each queued path ends in a slash, so a name can be appended directly. Taking from the front
    // and adding at the back finishes one level before the next; within a folder the order is that
    // of readdir, unsorted.
    std::deque<QByteArray> pending{rootBytes};
    while (!pending.empty()) {
        const QByteArray current = std::move(pending.front());
        pending.pop_front();
        DIR* dir = ::opendir(current.constData());
        if (!dir)
            continue; // unreadable: contributes nothing
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            const QByteArray path = current + name;
            bool isFolder = entry->d_type == DT_DIR;
            // Some file systems leave the type unknown, and a link does not tell what it leads to;
            // stat follows it, so a link to a folder is treated as one.
            if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
                struct stat target {};
                isFolder = ::stat(path.constData(), &target) == 0 && S_ISDIR(target.st_mode);
            }
            if (isFolder) {
                struct stat target {};
                // Device and inode identify the folder behind a path; insert reports false for one
                // already seen, which is then not queued again.
                if (::stat(path.constData(), &target) == 0 &&
                    visited.insert({target.st_dev, target.st_ino}).second)
                    pending.push_back(path + '/');
            } else if (ExtensionIn(name, table, tableSize)) {
                output.append(PathFromBytes(path));
            }
        }
        ::closedir(dir);
    }
    return 1;
}
