/*
 * Loads a file into memory through a POSIX descriptor, opening first and checking the type and
 * size on that descriptor, so what was checked is what gets read. The picture loader builds on
 * this and decodes from the bytes in memory. A separate check looks at a path with stat alone.
 * Failures come back as a false or null result, with a phrase in the error string if the caller
 * gave one.
 */
#include "platform/FileRead.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    return QStringLiteral("not a file");
}
} // namespace

bool ReadWholeFile(const QString& path, qint64 maxBytes, QByteArray* data, QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // O_NONBLOCK: opening a named pipe would otherwise wait for a writer for good.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat info {};
    if (fd < 0) {
        // Turned into text before the stat below, which may overwrite errno.
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        // A socket cannot be opened at all: say what it is.
        if (::stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode))
            return fail(QStringLiteral("it is %1, not a file").arg(KindOf(info.st_mode)));
        return fail(why);
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const QString kind = KindOf(info.st_mode);
        ::close(fd);
        return fail(QStringLiteral("it is %1, not a file").arg(kind));
    }
    const QString tooLarge =
        QStringLiteral("it is too large (more than %1 MiB)").arg(maxBytes >> 20);
    if (info.st_size > maxBytes) {
        ::close(fd);
        return fail(tooLarge);
    }
    QByteArray bytes;
    // The spare byte lets a file of unchanged size reach its end without growing the buffer: 100
    // bytes are read into 101, and the next read returns 0.
    bytes.resize(qsizetype(info.st_size) + 1);
    qint64 got = 0;
    for (;;) {
        if (got == bytes.size()) {
            // Grown since it was looked at: read on up to the bound.
            if (bytes.size() > maxBytes) {
                ::close(fd);
                return fail(tooLarge);
            }
            // Doubles plus 4096, so a reported size of 0 goes from 1 byte to 4098, but stops one
            // past the bound: a full buffer of maxBytes + 1 proves the file too large.
            bytes.resize(qsizetype(std::min<qint64>(maxBytes + 1, bytes.size() * 2 + 4096)));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, std::size_t(bytes.size() - got));
        // A signal cut the read short before any data came; nothing is lost by asking again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const QString why = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return fail(why);
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    if (got > maxBytes)
        return fail(tooLarge);
    // Cuts off the unused tail. The caller's array is written from here on, so a failed read
    // leaves it as it was.
    bytes.resize(qsizetype(got));
    *data = bytes;
    return true;
}

QImage ReadImageFile(const QString& path, qint64 maxBytes, QString* error)
{
    QByteArray bytes;
    if (!ReadWholeFile(path, maxBytes, &bytes, error))
        return {};
    // The buffer reads from `bytes` without owning it, so `bytes` must outlive both buffer and
    // reader.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull() && error)
        *error = reader.errorString();
    return image;
}

// True when something is there and is not a regular file; false for a regular file and for a path
// stat cannot reach. stat follows symbolic links, so a link to a regular file counts as one.
bool ThereButNotAFile(const QString& path, QString* why)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || S_ISREG(info.st_mode))
        return false;
    if (why)
        *why = QStringLiteral("it is %1, not a file").arg(KindOf(info.st_mode));
    return true;
}
