#include "assoc/Associations.h"

#include "assoc/MimeAppsList.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QSet>

#include <algorithm>

const AssociationRow kAssociationTable[kAssociationRows] = {
    {".wmv", "Video file", "Marvolin video"},
    {".mpg", "Video file", "Marvolin video"},
    {".mpeg", "Video file", "Marvolin video"},
    {".m1v", "Video file", "Marvolin video"},
    {".dat", "Video file", "Marvolin video"},
    {".aaaa", "Video file", "Marvolin video"},
    {".aaaa", "Video file", "Marvolin video"},
    {".asf", "Video file", "Marvolin video"},
    {".m2v", "Video file", "Marvolin video"},
    {".ifo", "Video file", "Marvolin video"},
    {".avi", "Video file", "Marvolin video"},
    {".divx", "Video file", "Marvolin video"},
    {".mp4", "Video file", "Marvolin video"},
    {".mp3", "Audio file", "Marvolin audio"},
    {".mp2", "Audio file", "Marvolin audio"},
    {".mpa", "Audio file", "Marvolin audio"},
    {".wav", "Audio file", "Marvolin audio"},
    {".wma", "Audio file", "Marvolin audio"},
    {".au", "Audio file", "Marvolin audio"},
    {".aif", "Audio file", "Marvolin audio"},
    {".aiff", "Audio file", "Marvolin audio"},
    {".snd", "Audio file", "Marvolin audio"},
    {".mid", "Audio file", "Marvolin audio"},
    {".midi", "Audio file", "Marvolin audio"},
    {".rmi", "Audio file", "Marvolin audio"},
    {".ogg", "Audio file", "Marvolin audio"},
    {".aaaa", "Image file", "Marvolin image"},
    {".aaaa", "Image file", "Marvolin image"},
    {".aaaa", "Image file", "Marvolin image"},
    {".aaaa", "Image file", "Marvolin image"},
    {".aaaa", "Image file", "Marvolin image"},
    {".ogm", "Video file", "Marvolin video"},
    // The kinds people have today.
    {".mkv", "Video file", "Marvolin video"},
    {".webm", "Video file", "Marvolin video"},
    {".ts", "Video file", "Marvolin video"},
    {".m2ts", "Video file", "Marvolin video"},
    {".m4a", "Audio file", "Marvolin audio"},
    {".flac", "Audio file", "Marvolin audio"},
    {".opus", "Audio file", "Marvolin audio"},
    {".mka", "Audio file", "Marvolin audio"},
    {".jpg", "Image file", "Marvolin image"},
    {".jpeg", "Image file", "Marvolin image"},
    {".png", "Image file", "Marvolin image"},
    {".bmp", "Image file", "Marvolin image"},
    {".gif", "Image file", "Marvolin image"},
};

namespace {
// Disc kinds the desktop offers to a player when a disc goes in.
const char* const kDiscTypes[] = {"x-content/video-dvd", "x-content/video-vcd",
                                  "x-content/video-svcd"};

// A desktop-entry Exec argument: as it is when it holds none of the characters the format
// reserves (tools that read Exec lines simply, xdg-open's among them, cannot take a quoted
// program), else quoted with those escaped. A percent sign is always doubled.
QString QuoteExecArgument(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    const bool plain =
        !argument.isEmpty() && std::none_of(argument.begin(), argument.end(),
                                            [](QChar c) { return reserved.contains(c); });
    if (plain) {
        QString out = argument;
        return out.replace(QLatin1Char('%'), QStringLiteral("%%"));
    }
    QString out;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    out.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // The file itself unescapes backslashes once more.
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('"') + out + QLatin1Char('"');
}
} // namespace

QString MimeTypeForExtension(const QString& extension)
{
    // Only the name is matched, so a made-up file such as "x.mp4" is enough and nothing has to
    // exist on disk.
    static const QMimeDatabase database;
    const QList<QMimeType> types = database.mimeTypesForFileName(QStringLiteral("x") + extension);
    if (types.isEmpty() || types.constFirst().isDefault())
        return {};
    return types.constFirst().name();
}

AssociationStore::AssociationStore(SettingsStore& settings, const QString& executable,
                                   const QString& applications, const QString& mimeApps)
    : mSettings(settings), mExecutable(executable), mApplications(applications), mMimeApps(mimeApps)
{
}

AssociationBoxes AssociationStore::FirstRunBoxes()
{
    AssociationBoxes boxes;
    boxes.fill(true);
    boxes[1071 - kFirstAssociationBox] = false;
    boxes[1072 - kFirstAssociationBox] = false;
    boxes[1073 - kFirstAssociationBox] = false;
    // Pictures stay with the desktop's picture viewer unless the user hands them over.
    for (int k = 0; k < kAssociationRows; ++k)
        if (k >= 32 && qstrcmp(kAssociationTable[k].contentType, "Image file") == 0)
            boxes[static_cast<size_t>(k)] = false;
    return boxes;
}

QString AssociationStore::DesktopFilePath() const
{
    return QDir(mApplications).filePath(QString::fromLatin1(kDesktopId));
}

QString AssociationStore::BackupKey(const QString& mimeType) const
{
    // The slash is replaced, so "video/mpeg" is stored as "video|mpeg". Backups are written and
    // read through this one mapping; changing it would leave existing backups unfound.
    QString key = mimeType;
    key.replace(QLatin1Char('/'), QLatin1Char('|'));
    return key;
}

void AssociationStore::ShowAssociations(AssociationBoxes& boxes) const
{
    // The list is read afresh on each call, so changes other programs made since the last one are
    // seen. Because undecided boxes keep their value, the caller has to fill the array beforehand.
    const MimeAppsList list(mMimeApps);
    for (int k = 0; k < kAssociationRows; ++k) {
        const QString mime =
            MimeTypeForExtension(QString::fromLatin1(kAssociationTable[k].extension));
        if (mime.isEmpty())
            continue;
        const QString current = list.DefaultFor(mime);
        if (!current.isEmpty())
            boxes[static_cast<size_t>(k)] = current == QLatin1String(kDesktopId);
    }
}

QString AssociationStore::DesktopEntry(const QString& icon) const
{
    QStringList types;
    for (const AssociationRow& row : kAssociationTable) {
        // Several extensions can resolve to one type, as .mid and .midi do, and a type is listed
        // just once.
        const QString mime = MimeTypeForExtension(QString::fromLatin1(row.extension));
        if (!mime.isEmpty() && !types.contains(mime))
            types << mime;
    }
    for (const char* disc : kDiscTypes)
        types << QString::fromLatin1(disc);
    // All three values go in with one arg() call. Chained calls would search the text already
    // inserted, and a percent sign followed by a digit in the program's path could be taken for a
    // place marker.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Marvolin\n"
                          "GenericName=Media Player\n"
                          "Comment=Play audio, video, pictures, Video CDs and DVDs\n"
                          "Exec=%1 -- %U\n"
                          "Icon=%2\n"
                          "Terminal=false\n"
                          "Categories=AudioVideo;Audio;Video;Player;\n"
                          "MimeType=%3;\n")
        .arg(QuoteExecArgument(mExecutable), icon, types.join(QLatin1Char(';')));
}

bool AssociationStore::WriteDesktopFile(QString* error) const
{
    // The icon stays what it was when the file was made; the command follows the program.
    QString icon = QStringLiteral("marvolin");
    // Reads the icon out of the present file, if there is one; if several lines start with
    // "Icon=", the last wins. The 5 below is the length of that prefix.
    QFile existing(DesktopFilePath());
    if (existing.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : existing.readAll().split('\n'))
            if (line.startsWith("Icon="))
                icon = QString::fromUtf8(line.mid(5));
        existing.close();
    }
    const QByteArray wanted = DesktopEntry(icon).toUtf8();
    // Opened a second time to compare from the first byte. When the contents already match,
    // nothing is written and the file keeps its time stamp.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == wanted)
        return true;
    existing.close();
    QDir().mkpath(mApplications);
    // QSaveFile replaces the old file only on commit(), so a failed or short write leaves the
    // previous desktop file in place.
    QSaveFile file(DesktopFilePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(wanted) != wanted.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool AssociationStore::ApplyAssociations(const AssociationBoxes& boxes, QString* error)
{
    // The desktop file comes first: if it cannot be written, mimeapps.list is not touched and does
    // not come to name an entry that was never created.
    if (!WriteDesktopFile(error))
        return false;
    // Rows that share a type act together: the type is wanted when any of its boxes is checked.
    QStringList order;
    // With .mid checked and .midi clear, their shared type is still wanted. It loses our default
    // only when both are clear.
    QSet<QString> wanted;
    for (int k = 0; k < kAssociationRows; ++k) {
        const QString mime =
            MimeTypeForExtension(QString::fromLatin1(kAssociationTable[k].extension));
        if (mime.isEmpty())
            continue; // no type of its own: nothing to change
        if (!order.contains(mime))
            order << mime;
        if (boxes[static_cast<size_t>(k)])
            wanted.insert(mime);
    }
    const QString ours = QString::fromLatin1(kDesktopId);
    const QString section = QStringLiteral("Associations");
    MimeAppsList list(mMimeApps);
    for (const QString& mime : order) {
        const QString current = list.DefaultFor(mime);
        if (wanted.contains(mime)) {
            // Skipping here also protects the backup: saving the value again now would replace the
            // earlier owner's entry with one that starts with our own id.
            if (current == ours)
                continue;
            // The whole value is kept, to be given back as it was; the other applications
            // stay named after ours.
            const QString value = list.ValueOf(mime);
            if (!value.isEmpty())
                mSettings.WriteString(section, BackupKey(mime), value);
            list.SetDefault(mime, ours);
        } else if (current == ours) {
            // Give the type back to whoever had it, as it was; a type we created keeps no
            // default. (A backup from an older version holds one name: it is a value too.)
            const QString backup = mSettings.ReadString(section, BackupKey(mime), QString());
            // A backup "a.desktop" is restored as "a.desktop;". One that begins with our own id
            // would leave us the default although the box is clear, so the line is removed
            // instead.
            if (!backup.isEmpty() && backup.split(QLatin1Char(';')).value(0).trimmed() != ours)
                list.SetValue(mime, backup.endsWith(QLatin1Char(';')) ? backup
                                                                      : backup + QLatin1Char(';'));
            else
                list.RemoveDefault(mime);
        }
        // A type another program owns now is left to it.
    }
    // Applying unchanged boxes ends here without rewriting the user's file.
    if (!list.Changed())
        return true;
    return list.Save(error);
}
