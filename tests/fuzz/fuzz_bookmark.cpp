// The DVD bookmark: the compound file and the record inside it, both from a file anyone may
// have replaced. A record that decodes encodes back to the same bytes.
#include "FuzzFile.h"
#include "dvd/DvdBookmarkFile.h"
#include "dvdnav/DvdBookmarkState.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    DvdBookmarkState state;
    if (DecodeBookmarkState(data, size, state)) {
        const std::vector<std::uint8_t> again = EncodeBookmarkState(state);
        DvdBookmarkState second;
        if (!DecodeBookmarkState(again.data(), again.size(), second) ||
            EncodeBookmarkState(second) != again)
            std::abort();
    }
    std::vector<std::uint8_t> record;
    if (ReadBookmarkFile(WriteFuzzFile("DVDBookMark.bmk", data, size), &record))
        (void)DecodeBookmarkState(record.data(), record.size(), state);
    return 0;
}
