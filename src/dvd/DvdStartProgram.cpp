/*
 * Gives the navigator a folder to read in place of the disc's own. StartProgramCopy finds the
 * VIDEO_TS folder, fills a temporary one with links, and passes the two manager files through
 * WithStartProgram, which works purely on bytes in memory. Failure at any step returns null, and
 * the half-made folder goes with its QTemporaryDir.
 */
#include "dvd/DvdStartProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

namespace {
constexpr int kSector = 2048;
constexpr int kMatSize = 0x400;         // the VMGI_MAT
constexpr int kFirstPlayAddress = 0x84; // byte offset of the first-play chain in the IFO
constexpr int kPgcSize = 0xEC;          // a program chain's fixed part
constexpr int kCommandTableOffset = 0xE4;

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
    // The given folder is tested before its children, and without regard to case, since a mounted
    // disc may spell the name in lower case.
    if (info.fileName().compare(QLatin1String("VIDEO_TS"), Qt::CaseInsensitive) == 0)
        return info.absoluteFilePath();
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
    // The chain's byte offset, always a multiple of 2048. An IFO of 5000 bytes gets 1144 zeros, so
    // the chain starts at 6144; one already aligned gets none, thanks to the outer modulo.
    const int at = int(out.size());
    out.append(QByteArray(kSector, '\0'));
    // No programs and no cells; one pre-command: JumpTT 1.
    PutBig16(out, at + kCommandTableOffset, kPgcSize);
    const int table = at + kPgcSize;
    PutBig16(out, table, 1);      // pre-commands
    PutBig16(out, table + 6, 15); // last byte of the table: 8 bytes of header, one command
    const char jumpTitleOne[8] = {0x30, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00};
    out.replace(table + 8, 8, QByteArray(jumpTitleOne, 8));
    // The address counts from the start of the IFO. It replaces whatever the header held there.
    PutBig32(out, kFirstPlayAddress, quint32(at));
    return out;
}

std::unique_ptr<QTemporaryDir> StartProgramCopy(const QString& volume)
{
    const QString source = VideoTsFolder(volume);
    if (source.isEmpty())
        return nullptr;
    auto copy = std::make_unique<QTemporaryDir>();
    const QString target = copy->filePath(QStringLiteral("VIDEO_TS"));
    if (!copy->isValid() || !QDir().mkpath(target))
        return nullptr;
    bool patched = false;
    const QFileInfoList files = QDir(source).entryInfoList(QDir::Files);
    for (const QFileInfo& file : files) {
        const QString name = file.fileName().toUpper();
        // The link keeps the disc's own spelling; the upper-case name serves only for the
        // comparison.
        const QString to = target + QLatin1Char('/') + file.fileName();
        // These two become real files, so the disc's own are left as they were.
        if (name == QLatin1String("VIDEO_TS.IFO") || name == QLatin1String("VIDEO_TS.BUP")) {
            QFile in(file.absoluteFilePath());
            QFile out(to);
            if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
                return nullptr;
            const QByteArray bytes = WithStartProgram(in.readAll());
            if (bytes.isEmpty() || out.write(bytes) != bytes.size())
                return nullptr;
            patched = true;
        } else if (!QFile::link(file.absoluteFilePath(), to)) {
            return nullptr;
        }
    }
    // Null as well when the folder held neither manager file. The caller must keep the returned
    // object for as long as the copy is read, because its destructor removes the folder.
    return patched ? std::move(copy) : nullptr;
}
