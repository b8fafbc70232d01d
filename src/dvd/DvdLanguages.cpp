/*
 * Translates between two-letter language codes packed in 16 bits and LCIDs by a linear search of
 * one constant table, read in both directions. Several codes may share a number, so going there
 * and back can change a code: "iw" gives 0x040D, which gives "he".
 */
#include "dvd/DvdLanguages.h"

#include <cctype>

namespace {
struct Language {
    // Two lower-case letters and the literal's terminating null.
    char code[3];
    // Fits the low ten bits of an LCID, below the sub-language.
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

std::uint32_t LcidFromIso639(std::uint16_t code)
{
    // The high byte is the first letter. The mask keeps the argument in the range tolower accepts,
    // and folding case lets "EN" match as "en" does.
    const char first = static_cast<char>(std::tolower((code >> 8) & 0xFF));
    const char second = static_cast<char>(std::tolower(code & 0xFF));
    for (const Language& language : kLanguages) {
        if (language.code[0] == first && language.code[1] == second)
            return 0x0400u | language.primary;
    }
    // Code 0 also ends here, as no entry has null letters.
    return 0;
}

std::uint16_t Iso639FromLcid(std::uint32_t lcid)
{
    // Drops the sub-language, so regional variants agree: 0x0409 and 0x0809 both leave 0x09, "en".
    const std::uint16_t primary = lcid & 0x3FF;
    // The first entry with the number wins, so table order decides: 0x14 gives "no", not "nb" or
    // "nn", and 0x1A gives "hr". Keep the preferred code first when adding entries.
    for (const Language& language : kLanguages) {
        if (language.primary == primary && primary != 0)
            return static_cast<std::uint16_t>(language.code[0] << 8 | language.code[1]);
    }
    return 0;
}
