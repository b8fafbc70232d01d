// Language codes of a disc (two-letter ISO 639) and the locale identifiers (LCIDs) the player
// names languages by: a language's LCID is its primary language number with the default
// sub-language (0x0400 | primary), so "en" is 0x0409 and "de" is 0x0407.
#pragma once

#include <cstdint>

// The disc's 16-bit code ('e' << 8 | 'n'); 0 for an unknown or unset language.
std::uint32_t LcidFromIso639(std::uint16_t code);
// The other way; 0 when the LCID's primary language has no two-letter code here.
std::uint16_t Iso639FromLcid(std::uint32_t lcid);

#include <QString>

// The player's own names of languages by LCID, for streams the system cannot name. Two parallel
// arrays, in a fixed order that lookups rely on (the first fitting row wins).
class LanguageNameTable {
public:
    static constexpr int kSize = 105;
    LanguageNameTable();
    const std::uint32_t* Lcids() const { return mLcids; }
    const char* const* Names() const { return mNames; }

private:
    std::uint32_t mLcids[kSize];
    const char* mNames[kSize];
};

// The table's name of `lcid` into `out` when it is shorter than `size` characters: true. Else
// "Unknown" (when that fits) and false.
bool LookupLanguageName(const LanguageNameTable& table, std::uint32_t lcid, QString* out, int size);
// The system's English name of the language of `lcid`; empty when it has none.
QString SystemLanguageName(std::uint32_t lcid);
