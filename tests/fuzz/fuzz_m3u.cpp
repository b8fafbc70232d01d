// A play list as it comes from anywhere: read, written back and read again unchanged.
#include "FuzzFile.h"
#include "playlist/M3u.h"

#include <QDebug>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QStringList entries;
    if (!ReadM3u(WriteFuzzFile("list.m3u", data, size), entries, nullptr))
        return 0;
    // A first entry that starts with a byte-order mark cannot come back as it was: the reader
    // takes the mark at the start of a file for the file's own.
    if (!entries.isEmpty() && entries.constFirst().startsWith(QChar(0xFEFF)))
        return 0;
    const QString again = FuzzFolder() + QStringLiteral("/again.m3u");
    QStringList second;
    if (!WriteM3u(again, entries, nullptr) || !ReadM3u(again, second, nullptr) ||
        second != entries) {
        qWarning() << "read:" << entries << "again:" << second;
        std::abort();
    }
    return 0;
}
