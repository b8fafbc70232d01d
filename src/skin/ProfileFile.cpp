#include "skin/ProfileFile.h"

#include "platform/FileRead.h"

#include <QFile>
#include <QLoggingCategory>
#include <QStringDecoder>

Q_LOGGING_CATEGORY(lcProfile, "marvolin.skin.profile")

namespace {
// Skins come from many places: UTF-8 when it decodes cleanly, else the single-byte text of the
// systems they were made on.
QString DecodeText(const QByteArray& bytes)
{
    // Stateless makes a character cut off at the end of the data count as an error instead of
    // being held back for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // This cannot fail: each byte becomes exactly one character.
    return QString::fromLatin1(bytes);
}

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

ProfileFile::ProfileFile(const QString& path) : mPath(path)
{
    // A skin file is a few kB; 16 MiB is far beyond any.
    QByteArray bytes;
    if (!ReadWholeFile(path, qint64(16) << 20, &bytes, &mError)) {
        if (QFile::exists(path))
            qCWarning(lcProfile) << "not read:" << mError;
        return;
    }
    QString text = DecodeText(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    Section* current = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const int close = line.indexOf(QLatin1Char(']'));
            const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            // A section named twice continues the first one.
            current = nullptr;
            for (Section& s : mSections)
                if (SameName(s.name, name))
                    current = &s;
            if (!current) {
                mSections.push_back({name, {}});
                current = &mSections.back();
            }
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        if (!current || equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        if (key.isEmpty())
            continue;
        // A key given twice is listed twice; lookups find its first value.
        current->entries.push_back({key, line.mid(equals + 1).trimmed().left(kMaxValue)});
    }
}

const ProfileFile::Section* ProfileFile::Find(const QString& section) const
{
    for (const Section& s : mSections)
        if (SameName(s.name, section))
            return &s;
    return nullptr;
}

bool ProfileFile::GetKeys(const QString& section, QStringList& keys) const
{
    keys.clear();
    const Section* s = Find(section);
    if (!s)
        return false;
    // The listing holds each name and its terminator, and one final terminator.
    int used = 1;
    // Keys "1" and "2" bring the count from 1 to 3 and then 5; listing stops before the first key
    // that would pass the limit.
    for (const Entry& entry : s->entries) {
        used += entry.key.size() + 1;
        if (used > kMaxKeyList)
            break;
        keys.append(entry.key);
    }
    return !keys.isEmpty();
}

QString ProfileFile::GetString(const QString& section, const QString& key,
                               const QString& fallback) const
{
    const Section* s = Find(section);
    if (!s)
        return fallback;
    // A key present with an empty value returns that empty value, not the fallback.
    for (const Entry& entry : s->entries)
        if (SameName(entry.key, key))
            return entry.value;
    return fallback;
}
