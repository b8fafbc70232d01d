// For fuzz targets whose parser reads a file: the input is written to one file in a private
// folder, rewritten for every input.
#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

inline QString FuzzFolder()
{
    static QTemporaryDir folder;
    return folder.path();
}

inline QString WriteFuzzFile(const char* name, const std::uint8_t* data, std::size_t size)
{
    const QString path = FuzzFolder() + QLatin1Char('/') + QLatin1String(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    return path;
}
