// File names are bytes on Linux and need not be valid UTF-8. These two functions turn such
// bytes into a QString and back without losing any: valid UTF-8 decodes as usual, every other
// byte 0x80..0xFF becomes the lone surrogate U+DC80..U+DCFF and turns back into itself.
#pragma once

#include <QByteArray>
#include <QString>

QString PathFromBytes(const QByteArray& bytes);
QByteArray BytesFromPath(const QString& path);
