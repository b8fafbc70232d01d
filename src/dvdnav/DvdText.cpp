#include "dvdnav/DvdText.h"

#include "dvdnav/DvdLanguages.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <map>

namespace {
constexpr std::size_t kHeaderSize = 0x14;
constexpr std::size_t kLanguagePointerSize = 8;
constexpr std::size_t kUnitHeaderSize = 8;
constexpr std::size_t kItemPointerSize = 4;
constexpr std::size_t kMaxLanguages = 100;
// No disc needs more texts than this; a table that claims more is read up to here.
constexpr std::size_t kMaxStrings = 65536;

std::uint16_t Be16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
std::uint32_t Be32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

std::u16string Decode(const std::uint8_t* text, std::size_t size, int characterSet)
{
    std::size_t length = 0;
    if (characterSet == 0x00) {
        while (length + 1 < size && (text[length] || text[length + 1]))
            length += 2;
        std::u16string out;
        for (std::size_t i = 0; i < length; i += 2)
            out.push_back(static_cast<char16_t>(Be16(text + i)));
        return out;
    }
    while (length < size && text[length])
        ++length;
    const QByteArray bytes(reinterpret_cast<const char*>(text), static_cast<int>(length));
    QString decoded;
    const char* name = characterSet == 0x10   ? "ISO-2022-JP"
                       : characterSet == 0x12 ? "Shift_JIS"
                                              : nullptr;
    if (name) {
        QStringDecoder decoder(name);
        if (decoder.isValid())
            decoded = decoder.decode(bytes);
    }
    if (decoded.isNull())
        decoded = QString::fromLatin1(bytes);
    return decoded.toStdU16String();
}

bool ParseUnit(const std::uint8_t* unit, std::size_t available, DvdTextLanguage& language)
{
    if (available < kUnitHeaderSize)
        return false;
    const std::size_t items = Be16(unit);
    const std::size_t end = std::size_t(Be32(unit + 4)) + 1;
    if (end > available || kUnitHeaderSize + items * kItemPointerSize > end)
        return false;
    std::vector<std::size_t> starts;
    starts.reserve(items);
    for (std::size_t i = 0; i < items; ++i) {
        const std::uint8_t* pointer = unit + kUnitHeaderSize + i * kItemPointerSize;
        const std::size_t start = Be16(pointer + 2);
        if (start > end)
            return false;
        starts.push_back(start);
    }
    // Where each text may end: the next start after it, found in the sorted starts (a disc
    // may list tens of thousands of items).
    std::vector<std::size_t> sorted = starts;
    std::sort(sorted.begin(), sorted.end());
    language.strings.reserve(items);
    for (std::size_t i = 0; i < items; ++i) {
        const std::uint8_t* pointer = unit + kUnitHeaderSize + i * kItemPointerSize;
        // A text runs at most up to the next item that starts after it, or the unit's end.
        const auto next = std::upper_bound(sorted.begin(), sorted.end(), starts[i]);
        const std::size_t stop = next == sorted.end() ? end : *next;
        DvdTextString string;
        string.type = pointer[1];
        string.text = Decode(unit + starts[i], stop - starts[i], language.characterSet);
        language.strings.push_back(std::move(string));
    }
    return true;
}
} // namespace

std::vector<DvdTextLanguage> ParseDvdText(const std::uint8_t* data, std::size_t size)
{
    std::vector<DvdTextLanguage> languages;
    if (!data || size < kHeaderSize)
        return languages;
    // Languages beyond the hundred a disc could name are not looked at.
    const std::size_t count = std::min<std::size_t>(Be16(data + 0x0E), kMaxLanguages);
    const std::size_t end = std::min<std::size_t>(std::size_t(Be32(data + 0x10)) + 1, size);
    // Several languages may point at the same unit: it is read once.
    std::map<std::size_t, std::size_t> parsedAt; // unit start -> index in `languages`
    std::size_t total = 0;                       // strings kept, all languages
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kHeaderSize + i * kLanguagePointerSize;
        if (at + kLanguagePointerSize > end)
            break;
        const std::uint8_t* pointer = data + at;
        const std::size_t start = Be32(pointer + 4);
        if (start < kHeaderSize || start >= end)
            break;
        DvdTextLanguage language;
        language.language = LcidFromIso639(Be16(pointer));
        language.characterSet = pointer[3];
        if (total >= kMaxStrings)
            break;
        const auto seen = parsedAt.find(start);
        if (seen != parsedAt.end() &&
            languages[seen->second].characterSet == language.characterSet) {
            language.strings = languages[seen->second].strings;
        } else if (!ParseUnit(data + start, end - start, language)) {
            break;
        }
        parsedAt.emplace(start, languages.size());
        total += language.strings.size();
        languages.push_back(std::move(language));
    }
    return languages;
}
