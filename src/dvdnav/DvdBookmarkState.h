// The navigator's saved place, as the bookmark file stores it: which disc, where in which title,
// and the stream choices. Encoded as a small versioned record with a checksum, so that a damaged
// or foreign record is recognised and refused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct DvdBookmarkState {
    std::array<std::uint8_t, 16> discId{}; // libdvdread's disc id (MD5 over the IFO files)
    int title = 0;
    int chapter = 0;
    int cell = 0;
    std::int64_t ticks = 0; // 90 kHz, from the start of the title
    int angle = 1;
    int audio = 0;
    int subpicture = 0;
    bool subpictureShown = false;
};

std::vector<std::uint8_t> EncodeBookmarkState(const DvdBookmarkState& state);
// False (and `out` untouched) for anything that is not a whole, intact record of this kind.
bool DecodeBookmarkState(const std::uint8_t* data, std::size_t size, DvdBookmarkState& out);
