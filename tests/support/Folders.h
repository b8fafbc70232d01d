// Copies of fixture folders for tests that damage or change them.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

// Copies the files of `from` (not its subfolders) into `to`, made if missing; false when
// nothing was there to copy or a copy failed.
inline bool CopyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    const QStringList names = QDir(from).entryList(QDir::Files);
    for (const QString& name : names)
        if (!QFile::copy(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name))
            return false;
    return !names.isEmpty();
}
