/*
 * Translates between a disc's two-letter language codes and LCIDs, and finds English names for
 * LCIDs. Both directions of the translation search one table from the top, so its row order
 * decides which code an LCID gives back. Names come from two independent places:
 * SystemLanguageName reduces the LCID to a code and asks QLocale, while LookupLanguageName
 * compares the full LCID with the player's own table. The first therefore ignores the sub-language
 * and the second depends on it.
 */
#include "dvdnav/DvdLanguages.h"

#include <QLocale>

#include <algorithm>
#include <cctype>

namespace {
struct Language {
    // Two letters and the terminating zero of the literal.
    char code[3];
    std::uint16_t primary;
};

// Primary language numbers of the Windows locale scheme, by ISO 639-1 code. Old codes that
// discs still carry ("iw", "in", "ji") are listed beside the current ones.
constexpr Language kLanguages[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06},
    {"de", 0x07}, {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C},
    {"he", 0x0D}, {"iw", 0x0D}, {"hu", 0x0E}, {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11},
    {"ko", 0x12}, {"nl", 0x13}, {"no", 0x14}, {"nb", 0x14}, {"nn", 0x14}, {"pl", 0x15},
    {"pt", 0x16}, {"rm", 0x17}, {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A}, {"sr", 0x1A},
    {"bs", 0x1A}, {"sk", 0x1B}, {"sq", 0x1C}, {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F},
    {"ur", 0x20}, {"id", 0x21}, {"in", 0x21}, {"uk", 0x22}, {"be", 0x23}, {"sl", 0x24},
    {"et", 0x25}, {"lv", 0x26}, {"lt", 0x27}, {"tg", 0x28}, {"fa", 0x29}, {"vi", 0x2A},
    {"hy", 0x2B}, {"az", 0x2C}, {"eu", 0x2D}, {"mk", 0x2F}, {"st", 0x30}, {"ts", 0x31},
    {"tn", 0x32}, {"xh", 0x34}, {"zu", 0x35}, {"af", 0x36}, {"ka", 0x37}, {"fo", 0x38},
    {"hi", 0x39}, {"mt", 0x3A}, {"se", 0x3B}, {"ga", 0x3C}, {"yi", 0x3D}, {"ji", 0x3D},
    {"ms", 0x3E}, {"kk", 0x3F}, {"ky", 0x40}, {"sw", 0x41}, {"tk", 0x42}, {"uz", 0x43},
    {"tt", 0x44}, {"bn", 0x45}, {"pa", 0x46}, {"gu", 0x47}, {"or", 0x48}, {"ta", 0x49},
    {"te", 0x4A}, {"kn", 0x4B}, {"ml", 0x4C}, {"as", 0x4D}, {"mr", 0x4E}, {"sa", 0x4F},
    {"mn", 0x50}, {"bo", 0x51}, {"cy", 0x52}, {"km", 0x53}, {"lo", 0x54}, {"my", 0x55},
    {"gl", 0x56}, {"sd", 0x59}, {"si", 0x5B}, {"iu", 0x5D}, {"am", 0x5E}, {"ks", 0x60},
    {"ne", 0x61}, {"fy", 0x62}, {"ps", 0x63}, {"tl", 0x64}, {"dv", 0x65}, {"ha", 0x68},
    {"yo", 0x6A}, {"qu", 0x6B}, {"ba", 0x6D}, {"lb", 0x6E}, {"kl", 0x6F}, {"ig", 0x70},
    {"ii", 0x78}, {"br", 0x7E}, {"ug", 0x80}, {"mi", 0x81}, {"oc", 0x82}, {"co", 0x83},
    {"rw", 0x87}, {"wo", 0x88}, {"gd", 0x91},
};
} // namespace

// The first letter is in the high byte: 0x656E is "en" and gives 0x0400 | 0x09 = 0x0409.
// Upper-case codes match too, since both letters are lowered before the search.
std::uint32_t LcidFromIso639(std::uint16_t code)
{
    const char first = static_cast<char>(std::tolower((code >> 8) & 0xFF));
    const char second = static_cast<char>(std::tolower(code & 0xFF));
    for (const Language& language : kLanguages) {
        if (language.code[0] == first && language.code[1] == second)
            return 0x0400u | language.primary;
    }
    return 0;
}

// The low ten bits of an LCID are its primary language, so 0x0C07 gives 0x07 and "de", just as
// 0x0407 does. Where codes share a number the earlier row wins: 0x0D gives "he" and not "iw", 0x14
// gives "no", and 0x1A gives "hr", so "sr" does not survive a round trip.
std::uint16_t Iso639FromLcid(std::uint32_t lcid)
{
    const std::uint16_t primary = lcid & 0x3FF;
    for (const Language& language : kLanguages) {
        if (language.primary == primary && primary != 0)
            return static_cast<std::uint16_t>(language.code[0] << 8 | language.code[1]);
    }
    return 0;
}

namespace {
// Row i belongs to row i of kTableNames: index 33 is 0x0807 here and "German (Swiss)" there. A row
// added, moved or removed must change in both arrays, and kSize must follow the count, because a
// list that is too short still compiles and is filled up with zeros. LCIDs made by LcidFromIso639
// carry sub-language 1, so "pt" becomes 0x0416 and finds "Portuguese (Brazilian)", not the plain
// "Portuguese" of 0x0816.
constexpr std::uint32_t kTableLcids[LanguageNameTable::kSize] = {
    0x0407, 0x0409, 0x040A, 0x040C, 0x0411, 0x0412, 0x0413, 0x0816, 0x041D, 0x0804, 0x0401, 0x0801,
    0x0C01, 0x1001, 0x1401, 0x1801, 0x1C01, 0x2001, 0x2401, 0x2801, 0x2C01, 0x3001, 0x3401, 0x3801,
    0x3C01, 0x4001, 0x0402, 0x0403, 0x0404, 0x0C04, 0x1004, 0x0405, 0x0406, 0x0807, 0x0C07, 0x1007,
    0x1407, 0x0408, 0x0809, 0x0C09, 0x1009, 0x1409, 0x1809, 0x1C09, 0x2009, 0x2409, 0x2809, 0x2C09,
    0x080A, 0x0C0A, 0x100A, 0x140A, 0x180A, 0x1C0A, 0x200A, 0x240A, 0x280A, 0x2C0A, 0x300A, 0x340A,
    0x380A, 0x3C0A, 0x400A, 0x440A, 0x480A, 0x4C0A, 0x500A, 0x040B, 0x080C, 0x0C0C, 0x100C, 0x140C,
    0x040D, 0x040E, 0x040F, 0x0410, 0x0810, 0x0812, 0x0813, 0x0414, 0x0814, 0x0415, 0x0416, 0x0418,
    0x0419, 0x041A, 0x081A, 0x0C1A, 0x041B, 0x041C, 0x081D, 0x041E, 0x041F, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0429, 0x042A, 0x042D, 0x0436, 0x0438,
};
// String literals, which live as long as the program, so a LanguageNameTable can hold bare
// pointers to them.
constexpr const char* kTableNames[LanguageNameTable::kSize] = {
    "German",
    "English",
    "Spanish",
    "French",
    "Japanese",
    "Korean",
    "Dutch",
    "Portuguese",
    "Swedish",
    "Chinese",
    "Arabic (Saudi Arabia)",
    "Arabic (Iraq)",
    "Arabic (Egypt)",
    "Arabic (Libya)",
    "Arabic (Algeria)",
    "Arabic (Morocco)",
    "Arabic (Tunisia)",
    "Arabic (Oman)",
    "Arabic (Yemen)",
    "Arabic (Syria)",
    "Arabic (Jordan)",
    "Arabic (Lebanon)",
    "Arabic (Kuwait)",
    "Arabic (U.A.E.)",
    "Arabic (Bahrain)",
    "Arabic (Qatar)",
    "Bulgarian",
    "Catalan",
    "Chinese (Taiwan Region)",
    "Chinese (Hong Kong SAR, PRC)",
    "Chinese (Singapore)",
    "Czech",
    "Danish",
    "German (Swiss)",
    "German (Austrian)",
    "German (Luxembourg)",
    "German (Liechtenstein)",
    "Greek",
    "English (United Kingdom)",
    "English (Australian)",
    "English (Canadian)",
    "English (New Zealand)",
    "English (Ireland)",
    "English (South Africa)",
    "English (Jamaica)",
    "English (Caribbean)",
    "English (Belize)",
    "English (Trinidad)",
    "Spanish (Mexican)",
    "Spanish (Modern Sort)",
    "Spanish (Guatemala)",
    "Spanish (Costa Rica)",
    "Spanish (Panama)",
    "Spanish (Dominican Republic)",
    "Spanish (Venezuela)",
    "Spanish (Colombia)",
    "Spanish (Peru)",
    "Spanish (Argentina)",
    "Spanish (Ecuador)",
    "Spanish (Chile)",
    "Spanish (Uruguay)",
    "Spanish (Paraguay)",
    "Spanish (Bolivia)",
    "Spanish (El Salvador)",
    "Spanish (Honduras)",
    "Spanish (Nicaragua)",
    "Spanish (Puerto Rico)",
    "Finnish",
    "French (Belgian)",
    "French (Canadian)",
    "French (Swiss)",
    "French (Luxembourg)",
    "Hebrew",
    "Hungarian",
    "Icelandic",
    "Italian (Standard)",
    "Italian (Swiss)",
    "Korean (Johab)",
    "Dutch (Belgian)",
    "Norwegian (Bokmal)",
    "Norwegian (Nynorsk)",
    "Polish",
    "Portuguese (Brazilian)",
    "Romanian",
    "Russian",
    "Croatian",
    "Serbian (Latin)",
    "Serbian (Cyrillic)",
    "Slovak",
    "Albanian",
    "Swedish (Finland)",
    "Thai",
    "Turkish",
    "Indonesian",
    "Ukrainian",
    "Belarusian",
    "Slovenian",
    "Estonian",
    "Latvian",
    "Lithuanian",
    "Farsi",
    "Vietnamese",
    "Basque",
    "Afrikaans",
    "Faeroese",
};
} // namespace

// Each object gets its own arrays, but the names they point to are shared.
LanguageNameTable::LanguageNameTable()
{
    std::copy(std::begin(kTableLcids), std::end(kTableLcids), mLcids);
    std::copy(std::begin(kTableNames), std::end(kTableNames), mNames);
}

// The LCID must match exactly, sub-language included; there is no fallback to the primary
// language. `size` counts a terminator's place as well: "German" has 6 characters and needs a size
// of at least 7.
bool LookupLanguageName(const LanguageNameTable& table, std::uint32_t lcid, QString* out, int size)
{
    if (!out)
        return false;
    for (int i = 0; i < LanguageNameTable::kSize; ++i) {
        const QString name = QString::fromLatin1(table.Names()[i]);
        // A matching name that is too long is passed over, not cut; as no LCID occurs twice in the
        // table, such a search ends at "Unknown".
        if (table.Lcids()[i] == lcid && name.size() < size) {
            *out = name;
            return true;
        }
    }
    const QString unknown = QStringLiteral("Unknown");
    // "Unknown" needs a size of at least 8. Below that `*out` keeps what it held before, so
    // callers must go by the return value.
    if (unknown.size() < size)
        *out = unknown;
    return false;
}

// The sub-language is lost on the way through the two-letter code: 0x0407 and 0x0C07 both come out
// as "German".
QString SystemLanguageName(std::uint32_t lcid)
{
    const std::uint16_t code = Iso639FromLcid(lcid);
    if (code == 0)
        return {};
    // Takes the code apart again, high byte first; the closing zero is needed because fromLatin1
    // is given no length.
    const char iso[3] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF), 0};
    const QLocale::Language language = QLocale(QString::fromLatin1(iso)).language();
    // QLocale falls back to the C locale for a name it does not know. Without this test the caller
    // would get that locale's name instead of an empty string.
    if (language == QLocale::AnyLanguage || language == QLocale::C)
        return {};
    return QLocale::languageToString(language);
}
