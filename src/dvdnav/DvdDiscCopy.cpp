/*
 * Checks the information files of a DVD folder and builds a temporary VIDEO_TS folder that stands
 * in for the disc's own. CheckDiscFiles runs InfoFileDamage over the .IFO files and, for a damaged
 * one, over its .BUP; the names it gathers in `fromBackup` have the upper-case form that
 * MendedDiscCopy compares against. MendedDiscCopy links the files into the new folder, taking a
 * backup's content where asked, and writes real files only for the manager pair that
 * WithStartProgram extends. The disc's own files are only read.
 */
#include "dvdnav/DvdDiscCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <iterator>

namespace {
constexpr int kSector = 2048;
constexpr int kMatSize = 0x400;         // the VMGI_MAT
constexpr int kFirstPlayAddress = 0x84; // byte offset of the first-play chain in the IFO
constexpr int kPgcSize = 0xEC;          // a program chain's fixed part
constexpr int kCommandTableOffset = 0xE4;

// Numbers in an IFO are big-endian. The caller makes sure that `at` and the bytes after it lie
// inside `bytes`, since nothing here grows the array.
void PutBig32(QByteArray& bytes, int at, quint32 value)
{
    qToBigEndian(value, bytes.data() + at);
}

void PutBig16(QByteArray& bytes, int at, quint16 value)
{
    qToBigEndian(value, bytes.data() + at);
}

QString VideoTsFolder(const QString& volume)
{
    const QFileInfo info(volume);
    if (!info.isDir())
        return {};
    if (info.fileName().compare(QLatin1String("VIDEO_TS"), Qt::CaseInsensitive) == 0)
        return info.absoluteFilePath();
    // The folder is listed, not probed under one spelling, so "video_ts" is found on a
    // case-sensitive file system too, and the path returned keeps the disc's spelling.
    const QStringList inside = QDir(volume).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : inside)
        if (name.compare(QLatin1String("VIDEO_TS"), Qt::CaseInsensitive) == 0)
            return QDir(volume).filePath(name);
    return {};
}
} // namespace

QByteArray WithStartProgram(const QByteArray& ifo)
{
    if (ifo.size() < kMatSize)
        return {};
    QByteArray out = ifo;
    // Whole sectors, then one more for the chain.
    out.append(QByteArray((kSector - out.size() % kSector) % kSector, '\0'));
    // Taken after the padding, so the chain starts on a sector boundary: 5000 bytes get 1144 more,
    // the chain begins at 6144 and the result is 8192 bytes long.
    const int at = int(out.size());
    out.append(QByteArray(kSector, '\0'));
    // No programs and no cells; one pre-command: JumpTT 1.
    PutBig16(out, at + kCommandTableOffset, kPgcSize);
    // The command table follows the chain's fixed part directly. The offset stored in the chain
    // counts from the chain's start, whereas `table` counts from the start of the file.
    const int table = at + kPgcSize;
    PutBig16(out, table, 1);      // pre-commands
    PutBig16(out, table + 6, 15); // last byte of the table: 8 bytes of header, one command
    const char jumpTitleOne[8] = {0x30, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00};
    out.replace(table + 8, 8, QByteArray(jumpTitleOne, 8));
    PutBig32(out, kFirstPlayAddress, quint32(at));
    return out;
}

// The caller owns the folder and must keep the pointer for as long as the copy is read:
// QTemporaryDir removes the folder when it is destroyed. The same removal clears a half-made copy
// on the early returns.
std::unique_ptr<QTemporaryDir> MendedDiscCopy(const QString& volume, bool addStartProgram,
                                              const QStringList& fromBackup)
{
    const QString source = VideoTsFolder(volume);
    if (source.isEmpty())
        return nullptr;
    auto copy = std::make_unique<QTemporaryDir>();
    const QString target = copy->filePath(QStringLiteral("VIDEO_TS"));
    if (!copy->isValid() || !QDir().mkpath(target))
        return nullptr;
    const QFileInfoList files = QDir(source).entryInfoList(QDir::Files);
    for (const QFileInfo& file : files) {
        const QString name = file.fileName().toUpper();
        const QString to = target + QLatin1Char('/') + file.fileName();
        QString from = file.absoluteFilePath();
        if (fromBackup.contains(name)) {
            // The backup, under the information file's name.
            const QString backup = name.left(name.size() - 3) + QStringLiteral("BUP");
            // "VTS_01_0.IFO" looks for "VTS_01_0.BUP" in any letter case. If the folder has none,
            // `from` stays the information file itself.
            for (const QFileInfo& other : files)
                if (other.fileName().toUpper() == backup)
                    from = other.absoluteFilePath();
        }
        // The backup gets the chain as well, so both manager files offer the same start.
        const bool manager =
            name == QLatin1String("VIDEO_TS.IFO") || name == QLatin1String("VIDEO_TS.BUP");
        if (addStartProgram && manager) {
            QFile in(from);
            QFile out(to);
            if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
                return nullptr;
            // An empty result means the manager file is shorter than its fixed header; the whole
            // copy is then given up.
            const QByteArray bytes = WithStartProgram(in.readAll());
            if (bytes.isEmpty() || out.write(bytes) != bytes.size())
                return nullptr;
        } else if (!QFile::link(from, to)) {
            return nullptr;
        }
    }
    return copy;
}

QString InfoFileDamage(const QByteArray& ifo, bool manager)
{
    // The fixed offsets read below all lie under 0x400, so this test must come before them.
    if (ifo.size() < kMatSize)
        return QStringLiteral("it is only %1 bytes long").arg(ifo.size());
    const auto* bytes = reinterpret_cast<const uchar*>(ifo.constData());
    const quint32 lastSector = qFromBigEndian<quint32>(bytes + 0x1C);
    // Sectors count from 0: a last sector of 9 needs 10 * 2048 = 20480 bytes. The sum is done in
    // 64 bits because adding 1 to 0xFFFFFFFF would wrap to 0 in 32.
    if ((qint64(lastSector) + 1) * kSector > ifo.size())
        return QStringLiteral("it is %1 bytes long, its tables say %2")
            .arg(ifo.size())
            .arg((qint64(lastSector) + 1) * kSector);
    // The sectors of its tables (0: absent).
    const int managerTables[] = {0xC4, 0xC8, 0xCC, 0xD0, 0xD4, 0xD8, 0xDC};
    const int titleSetTables[] = {0xC8, 0xCC, 0xD0, 0xD4, 0xD8, 0xDC, 0xE0, 0xE4};
    const int* begin = manager ? std::begin(managerTables) : std::begin(titleSetTables);
    const int* end = manager ? std::end(managerTables) : std::end(titleSetTables);
    for (const int* at = begin; at != end; ++at) {
        const quint32 sector = qFromBigEndian<quint32>(bytes + *at);
        // At least the table's first sector must fit: sector 5 needs 6 * 2048 = 12288 bytes.
        if (sector && (qint64(sector) + 1) * kSector > ifo.size())
            return QStringLiteral("a table at sector %1 lies outside it").arg(sector);
    }
    return {};
}

DiscFileCheck CheckDiscFiles(const QString& volume)
{
    DiscFileCheck check;
    const QString source = VideoTsFolder(volume);
    if (source.isEmpty())
        return check;
    const QFileInfoList files = QDir(source).entryInfoList(QDir::Files);
    // Gives the reason a file cannot be used, or an empty string when it looks sound. A missing or
    // unreadable file counts as damaged, so an absent .BUP cannot stand in for its .IFO.
    auto damage = [&](const QString& upperName, bool manager) -> QString {
        for (const QFileInfo& file : files) {
            if (file.fileName().toUpper() != upperName)
                continue;
            QFile in(file.absoluteFilePath());
            if (!in.open(QIODevice::ReadOnly))
                return QStringLiteral("it cannot be read");
            return InfoFileDamage(in.read(64 << 20), manager);
        }
        return QStringLiteral("it is missing");
    };
    for (const QFileInfo& file : files) {
        const QString name = file.fileName().toUpper();
        // Backups are examined only when their .IFO has failed.
        if (!name.endsWith(QLatin1String(".IFO")))
            continue;
        const bool manager = name == QLatin1String("VIDEO_TS.IFO");
        const QString reason = damage(name, manager);
        if (reason.isEmpty())
            continue;
        const QString backup = name.left(name.size() - 3) + QStringLiteral("BUP");
        if (damage(backup, manager).isEmpty()) {
            check.fromBackup << name;
        } else {
            check.unusable = QStringLiteral("%1 is damaged (%2), and so is its backup %3")
                                 .arg(file.fileName(), reason, backup);
            // The first file with no usable copy ends the check; `fromBackup` then holds just the
            // names found before it.
            return check;
        }
    }
    return check;
}
