// The user's mimeapps.list as any program may have left it: the player takes a type over and
// gives it back; every line but that type's own is kept byte for byte.
#include "FuzzFile.h"
#include "assoc/MimeAppsList.h"

#include <QFile>

#include <cstdlib>

namespace {
// The file's lines without the type's own line and the group header the player may add.
QList<QByteArray> OtherLines(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    for (const QByteArray& line : bytes.split('\n')) {
        const QByteArray bare = line.trimmed();
        if (bare.startsWith("video/mpeg") || bare == "[Default Applications]" || bare.isEmpty())
            continue;
        lines << line;
    }
    return lines;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = WriteFuzzFile("mimeapps.list", data, size);
    const QByteArray before(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    {
        MimeAppsList list(path);
        const QString previous = list.ValueOf(QStringLiteral("video/mpeg"));
        list.SetDefault(QStringLiteral("video/mpeg"), QStringLiteral("marvolin.desktop"));
        if (list.DefaultFor(QStringLiteral("video/mpeg")) != QLatin1String("marvolin.desktop"))
            std::abort();
        list.SetValue(QStringLiteral("video/mpeg"), previous);
        if (!list.Save(nullptr))
            return 0;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    if (OtherLines(file.readAll()) != OtherLines(before))
        std::abort();
    return 0;
}
