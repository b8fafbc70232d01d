#include "assoc/MimeAppsList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {
const QString kGroup = QStringLiteral("[Default Applications]");

bool IsGroupLine(const QString& line)
{
    return line.trimmed().startsWith(QLatin1Char('['));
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
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString text = QString::fromUtf8(file.readAll());
    mEndsWithNewline = text.isEmpty() || text.endsWith(QLatin1Char('\n'));
    mLines = text.split(QLatin1Char('\n'));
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
    for (int i = start + 1; i < end; ++i) {
        const QString line = mLines[i];
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals > 0 && line.left(equals).trimmed() == mimeType)
            return i;
    }
    return -1;
}

QString MimeAppsList::DefaultFor(const QString& mimeType) const
{
    const int line = FindLine(mimeType);
    if (line < 0)
        return {};
    const QString value = mLines[line].mid(mLines[line].indexOf(QLatin1Char('=')) + 1).trimmed();
    return value.split(QLatin1Char(';'), Qt::SkipEmptyParts).value(0).trimmed();
}

void MimeAppsList::SetDefault(const QString& mimeType, const QString& desktopId)
{
    const QString entry = mimeType + QLatin1Char('=') + desktopId + QLatin1Char(';');
    const int line = FindLine(mimeType);
    if (line >= 0) {
        if (mLines[line] != entry) {
            mLines[line] = entry;
            mChanged = true;
        }
        return;
    }
    int start = GroupStart();
    if (start < 0) {
        if (!mLines.isEmpty() && !mLines.constLast().trimmed().isEmpty())
            mLines.append(QString());
        mLines.append(kGroup);
        start = mLines.size() - 1;
    }
    // After the group's last entry, before any blank lines that separate it from the next.
    int at = GroupEnd(start);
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
    QString text = mLines.join(QLatin1Char('\n'));
    if (mEndsWithNewline || mChanged)
        text += QLatin1Char('\n');
    file.write(text.toUtf8());
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
