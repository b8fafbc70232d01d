/*
 * Holds the file as a list of raw byte lines and edits single lines of it. Lookups find the group,
 * then the key within it, and work on the line's value. Changes stay in memory and set a flag
 * until Save() joins the lines and replaces the file.
 */
#include "assoc/MimeAppsList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {
const QByteArray kGroup = "[Default Applications]";

bool IsGroupLine(const QByteArray& line)
{
    return line.trimmed().startsWith('[');
}

// The value part of a "key=value" line, or a null array.
QByteArray ValuePart(const QByteArray& line)
{
    // The sign must not come first: a line such as "=x" has no key and counts as having no value.
    const int equals = line.indexOf('=');
    return equals > 0 ? line.mid(equals + 1).trimmed() : QByteArray();
}
} // namespace

QString MimeAppsList::DefaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) +
           QStringLiteral("/mimeapps.list");
}

MimeAppsList::MimeAppsList(const QString& path) : mPath(path)
{
    QFile file(path);
    // A file that cannot be opened, such as one that does not exist yet, acts as an empty list.
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    mEndsWithNewline = bytes.isEmpty() || bytes.endsWith('\n');
    mLines = bytes.split('\n');
    // Splitting "a\n" gives "a" and an empty piece after the newline. That piece is not a line and
    // is dropped; Save() puts the newline back.
    if (mEndsWithNewline && !mLines.isEmpty())
        mLines.removeLast();
}

int MimeAppsList::GroupStart() const
{
    for (int i = 0; i < mLines.size(); ++i)
        if (mLines[i].trimmed() == kGroup)
            return i;
    return -1;
}

int MimeAppsList::GroupEnd(int start) const
{
    // Returns the index just past the group, which is the next header or the end of the list.
    int end = start + 1;
    while (end < mLines.size() && !IsGroupLine(mLines[end]))
        ++end;
    return end;
}

int MimeAppsList::FindLine(const QString& mimeType) const
{
    const int start = GroupStart();
    if (start < 0)
        return -1;
    const int end = GroupEnd(start);
    const QByteArray key = mimeType.toUtf8();
    // The first matching line wins. Keys are compared whole and with case, after trimming.
    for (int i = start + 1; i < end; ++i) {
        const QByteArray& line = mLines[i];
        const int equals = line.indexOf('=');
        if (equals > 0 && line.left(equals).trimmed() == key)
            return i;
    }
    return -1;
}

QString MimeAppsList::ValueOf(const QString& mimeType) const
{
    const int line = FindLine(mimeType);
    return line < 0 ? QString() : QString::fromUtf8(ValuePart(mLines[line]));
}

QString MimeAppsList::DefaultFor(const QString& mimeType) const
{
    // Empty parts are skipped, so ";a.desktop;" yields "a.desktop".
    return ValueOf(mimeType).split(QLatin1Char(';'), Qt::SkipEmptyParts).value(0).trimmed();
}

void MimeAppsList::SetDefault(const QString& mimeType, const QString& desktopId)
{
    QStringList ids = ValueOf(mimeType).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& id : ids)
        id = id.trimmed();
    // Removed before being put in front, so the id is not listed twice: "a.desktop;b.desktop;"
    // with b becomes "b.desktop;a.desktop;".
    ids.removeAll(desktopId);
    ids.prepend(desktopId);
    SetValue(mimeType, ids.join(QLatin1Char(';')) + QLatin1Char(';'));
}

void MimeAppsList::SetValue(const QString& mimeType, const QString& value)
{
    if (value.trimmed().isEmpty()) {
        RemoveDefault(mimeType);
        return;
    }
    PutLine(mimeType, mimeType.toUtf8() + '=' + value.toUtf8());
}

void MimeAppsList::PutLine(const QString& mimeType, const QByteArray& entry)
{
    const int line = FindLine(mimeType);
    if (line >= 0) {
        // A line that says the same (spaces aside) is left as it is.
        if (ValuePart(mLines[line]) != ValuePart(entry)) {
            mLines[line] = entry;
            mChanged = true;
        }
        return;
    }
    int start = GroupStart();
    if (start < 0) {
        // A blank line sets the new group off from existing text, unless the last line is blank
        // already.
        if (!mLines.isEmpty() && !mLines.constLast().trimmed().isEmpty())
            mLines.append(QByteArray());
        mLines.append(kGroup);
        start = int(mLines.size()) - 1;
    }
    // After the group's last entry, before any blank lines that separate it from the next.
    int at = GroupEnd(start);
    // With a header at 0, an entry at 1, a blank at 2 and the next header at 3, the new entry goes
    // in at 2. The bound keeps it below its own header.
    while (at > start + 1 && mLines[at - 1].trimmed().isEmpty())
        --at;
    mLines.insert(at, entry);
    mChanged = true;
}

void MimeAppsList::RemoveDefault(const QString& mimeType)
{
    const int line = FindLine(mimeType);
    if (line < 0)
        return;
    mLines.removeAt(line);
    mChanged = true;
}

bool MimeAppsList::Save(QString* error) const
{
    QDir().mkpath(QFileInfo(mPath).path());
    QSaveFile file(mPath);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QByteArray bytes = mLines.join('\n');
    // An unchanged file that lacked a final newline is written back without one.
    if (mEndsWithNewline || mChanged)
        bytes += '\n';
    file.write(bytes);
    // commit() also fails if the write before it did, so this one check covers both.
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
