#include "platform/PathBytes.h"

#include <QStringDecoder>

namespace {
// Length of the valid UTF-8 sequence starting at `i`, or 0 when it is not one.
int Utf8Length(const QByteArray& bytes, int i)
{
    const auto b = [&](int k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char c = b(i);
    int length = 0;
    unsigned min = 0;
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0) {
        length = 2;
        min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3;
        min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + length > bytes.size())
        return 0;
    unsigned value = c & (0xFF >> (length + 1));
    for (int k = 1; k < length; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (b(i + k) & 0x3F);
    }
    // No overlong forms, no surrogates, nothing past the last code point.
    if (value < min || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        return 0;
    return length;
}
} // namespace

QString PathFromBytes(const QByteArray& bytes)
{
    // A byte-order mark at the start is part of the name, not a mark to drop.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString plain = utf8.decode(bytes);
    if (!utf8.hasError())
        return plain;
    QString out;
    out.reserve(bytes.size());
    int i = 0;
    while (i < bytes.size()) {
        const int length = Utf8Length(bytes, i);
        if (length == 0) {
            out.append(QChar(0xDC00 + static_cast<unsigned char>(bytes[i])));
            ++i;
            continue;
        }
        out.append(utf8.decode(QByteArrayView(bytes.constData() + i, length)));
        i += length;
    }
    return out;
}

QByteArray BytesFromPath(const QString& path)
{
    bool escaped = false;
    for (const QChar c : path)
        escaped = escaped || (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF);
    if (!escaped)
        return path.toUtf8();
    QByteArray out;
    out.reserve(path.size());
    for (int i = 0; i < path.size(); ++i) {
        const char16_t c = path.at(i).unicode();
        if (c >= 0xDC80 && c <= 0xDCFF) {
            // An escaped byte, unless it is the low half of a real surrogate pair.
            if (!(i > 0 && path.at(i - 1).isHighSurrogate())) {
                out.append(static_cast<char>(c - 0xDC00));
                continue;
            }
        }
        if (QChar::isHighSurrogate(c) && i + 1 < path.size() && path.at(i + 1).isLowSurrogate()) {
            out.append(path.mid(i, 2).toUtf8());
            ++i;
            continue;
        }
        out.append(QString(QChar(c)).toUtf8());
    }
    return out;
}
