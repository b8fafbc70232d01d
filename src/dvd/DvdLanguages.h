// Language codes of a disc (two-letter ISO 639) and the locale identifiers (LCIDs) the player
// names languages by: a language's LCID is its primary language number with the default
// sub-language (0x0400 | primary), so "en" is 0x0409 and "de" is 0x0407.
#pragma once

#include <cstdint>

// The disc's 16-bit code ('e' << 8 | 'n'); 0 for an unknown or unset language.
std::uint32_t LcidFromIso639(std::uint16_t code);
// The other way; 0 when the LCID's primary language has no two-letter code here.
std::uint16_t Iso639FromLcid(std::uint32_t lcid);
