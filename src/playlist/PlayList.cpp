/*
 * Works out what to open for an entry from its text and the folder at the same index; an index out
 * of range gives an empty string.
 */
#include "playlist/PlayList.h"

#include <QDir>

QString PlayList::PathOf(qsizetype index) const
{
    if (index < 0 || index >= mTexts.size())
        return {};
    const QString& text = mTexts.at(index);
    const QString& folder = mFolders.at(index);
    if (folder.isEmpty() || text.isEmpty() || QDir::isAbsolutePath(text))
        return text;
    // An address ("http://...", "mms://...") is not a file name.
    if (text.indexOf(QLatin1String("://")) > 1)
        return text;
    return QDir(folder).filePath(text);
}
