/*
 * Converts between list files and entries, whose text passes through PathFromBytes when read and
 * BytesFromPath when written, so the two must stay a matching pair.
 */
#include "playlist/M3u.h"

#include "platform/FileRead.h"
#include "platform/PathBytes.h"

#include <QFile>
#include <QSaveFile>

bool IsM3uFile(const QString& path)
{
    return !path.contains(QLatin1String("://")) &&
           (path.endsWith(QLatin1String(".m3u"), Qt::CaseInsensitive) ||
            path.endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive));
}

bool ReadM3u(const QString& path, QStringList& entries, QString* error)
{
    // 64 MiB: a million entries of 64 bytes.
    QByteArray data;
    if (!ReadWholeFile(path, qint64(64) << 20, &data, error))
        return false;
    // A UTF-8 byte-order mark (written by some editors) is not part of the first line.
    qsizetype start = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        const bool last = end < 0;
        if (last)
            end = data.size();
        // A text-mode read: CR LF counts as one line break.
        qsizetype stop = end;
        // For "a\r\nb" the first pass has end 2 and stop 1, giving "a"; the second finds no line
        // feed and takes "b". A carriage return that ends the data without a line feed stays in
        // its entry.
        if (!last && stop > start && data[stop - 1] == '\r')
            --stop;
        const QByteArray line = data.mid(start, stop - start);
        if (!line.startsWith('#'))
            entries.append(PathFromBytes(line));
        start = end + 1;
    }
    return true;
}

bool WriteM3u(const QString& path, const QStringList& entries, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    for (const QString& entry : entries) {
        QByteArray line = BytesFromPath(entry);
        line.append("\r\n");
        // A short write only ends the loop: QSaveFile remembers the error, so commit() below
        // fails, keeps the old file and supplies the message.
        if (file.write(line) != line.size())
            break;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
