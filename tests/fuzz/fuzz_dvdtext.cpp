// A disc's text table (the video manager's TXTDT), as any disc may carry it.
#include "dvdnav/DvdText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)ParseDvdText(data, size);
    return 0;
}
