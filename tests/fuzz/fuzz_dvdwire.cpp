// The player's side of the wire to the disc's reader: every answer kind the player reads, from
// bytes a reader that a hostile disc has taken over could send. The first byte picks the kind.
// An answer that is taken writes back to exactly the bytes read (every value has one encoding).
#include "dvdnav/DvdWire.h"

#include <cstdlib>

namespace {
template <typename... T> void Check(const std::vector<std::uint8_t>& bytes, T&... values)
{
    dvdwire::Reader in(bytes);
    (in >> ... >> values);
    if (!in.Ok())
        return;
    dvdwire::Writer back;
    (back << ... << values);
    const std::vector<std::uint8_t> read(bytes.begin(),
                                         bytes.end() - static_cast<std::ptrdiff_t>(in.Left()));
    if (back.Bytes() != read)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::vector<std::uint8_t> bytes(data + 1, data + size);
    switch (data[0] % 9) {
    case 0: {
        // Every answer's head: the flush, then a snapshot when one is carried.
        int flush = 0;
        bool carried = false;
        DvdSnapshot snapshot;
        Check(bytes, flush, carried, snapshot);
        break;
    }
    case 1: {
        std::uint32_t count = 0;
        bool open = false;
        DvdItem item;
        Check(bytes, count, open, item);
        break;
    }
    case 2: {
        std::uint32_t version = 0, layout = 0;
        bool ok = false;
        std::string message, directory;
        int regions = 0, subpictures = 0;
        std::vector<std::pair<int, int>> audio, chapters;
        Check(bytes, version, layout, ok, message, directory, regions, audio, subpictures,
              chapters);
        break;
    }
    case 3: {
        DvdResult result{};
        DvdAudioAttributes a;
        Check(bytes, result, a);
        break;
    }
    case 4: {
        DvdResult result{};
        DvdKaraokeAttributes a;
        Check(bytes, result, a);
        break;
    }
    case 5: {
        DvdResult result{};
        DvdVideoAttributes a;
        DvdSubpictureAttributes s;
        Check(bytes, result, a, s);
        break;
    }
    case 6: {
        std::vector<DvdTextLanguage> languages;
        Check(bytes, languages);
        break;
    }
    case 7: {
        DvdResult result{};
        std::vector<std::uint8_t> state;
        Check(bytes, result, state);
        break;
    }
    default: {
        // What the reader's side reads of the player's calls.
        dvdwire::Op op{};
        int a = 0, b = 0;
        double rate = 0;
        std::int64_t ticks = 0;
        DvdTimecode time;
        Check(bytes, op, a, b, rate, ticks, time);
        break;
    }
    }
    return 0;
}
