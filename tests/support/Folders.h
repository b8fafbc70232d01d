// Copies of fixture folders for tests that damage or change them, and images of discs.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

// Copies the files of `from` (not its subfolders) into `to`, made if missing; false when
// nothing was there to copy or a copy failed.
inline bool CopyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    const QStringList names = QDir(from).entryList(QDir::Files);
    // A file another test made there for a moment may be gone by the time it is copied.
    for (const QString& name : names)
        if (!QFile::copy(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name) &&
            QFile::exists(from + QLatin1Char('/') + name))
            return false;
    return !names.isEmpty();
}

// Writes a DVD-Video image of the disc folder `disc` (the one holding VIDEO_TS) to `image`, as
// a user's disc-burning program would; empty on success, else what went wrong.
inline QString MakeDiscImage(const QString& disc, const QString& image)
{
    QProcess make;
    make.start(QStringLiteral("genisoimage"),
               {QStringLiteral("-quiet"), QStringLiteral("-dvd-video"), QStringLiteral("-V"),
                QStringLiteral("MARVOLIN"), QStringLiteral("-o"), image, disc});
    if (!make.waitForFinished(60000) || make.exitStatus() != QProcess::NormalExit ||
        make.exitCode() != 0)
        return QStringLiteral("genisoimage failed: ") +
               QString::fromLocal8Bit(make.readAllStandardError()) + make.errorString();
    return QString();
}
