// The disc's text data (the TXTDT table of the video manager information), read by us because
// libdvdread keeps only its header. Layout, every number big-endian:
//
//   text manager table   0x00 12 identifier, 0x0C 2 reserved, 0x0E 2 number of languages n,
//                        0x10 4 end (last byte, from the table's start),
//                        0x14 n x 8: language code 2, reserved 1, character set 1,
//                                    start of the language unit 4 (from the table's start)
//   language unit        0x00 2 number of items m, 0x02 2 reserved,
//                        0x04 4 end (last byte, from the unit's start),
//                        0x08 m x 4: reserved 1, item type 1, start of the text 2 (from the
//                                    unit's start)
//   item text            the characters up to a zero (two zero bytes in Unicode) or the next
//                        item; structure markers (types up to 0x20) may have none.
//
// Character sets: 0x00 Unicode (UTF-16BE), 0x01 ISO 646, 0x10 JIS, 0x11 ISO 8859-1,
// 0x12 Shift JIS.
#pragma once

#include "dvdnav/DvdTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Reads the table; a damaged table gives the languages read before the damage (or none).
std::vector<DvdTextLanguage> ParseDvdText(const std::uint8_t* data, std::size_t size);
