/*
 * Converts a DvdBookmarkState to a fixed 44-byte record and back. Encoding appends the magic, the
 * fields and then a checksum over the 42 bytes before it; decoding tests length, magic and
 * checksum before it reads a field, then tests the ranges. Both directions walk the fields in the
 * same order and widths, so a change to one must be made in the other and in the size constants.
 */
#include "dvdnav/DvdBookmarkState.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <cstring>

namespace {
constexpr char kMagic[8] = {'M', 'V', 'D', 'V', 'D', 'B', 'K', '1'};
// magic 8, disc 16, title 2, chapter 2, cell 2, ticks 8, angle 1, audio 1, subpicture 1,
// flags 1, checksum 2
constexpr std::size_t kBodySize = 8 + 16 + 2 + 2 + 2 + 8 + 4;
constexpr std::size_t kRecordSize = kBodySize + 2;

// Writes the low `bytes` bytes, highest first, whatever the machine's byte order: 300 in two bytes
// becomes 01 2C.
void Put(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
// Moves the caller's pointer past what it read, so successive calls walk the record; it checks no
// bounds.
std::uint64_t Get(const std::uint8_t*& p, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | *p++;
    return value;
}
std::uint16_t Checksum(const std::uint8_t* data, std::size_t size)
{
    return qChecksum(QByteArrayView(data, static_cast<qsizetype>(size)));
}
} // namespace

std::vector<std::uint8_t> EncodeBookmarkState(const DvdBookmarkState& state)
{
    std::vector<std::uint8_t> out;
    out.reserve(kRecordSize);
    for (char c : kMagic)
        out.push_back(static_cast<std::uint8_t>(c));
    for (std::uint8_t b : state.discId)
        out.push_back(b);
    Put(out, static_cast<std::uint16_t>(state.title), 2);
    Put(out, static_cast<std::uint16_t>(state.chapter), 2);
    Put(out, static_cast<std::uint16_t>(state.cell), 2);
    Put(out, static_cast<std::uint64_t>(state.ticks), 8);
    Put(out, static_cast<std::uint8_t>(state.angle), 1);
    Put(out, static_cast<std::uint8_t>(state.audio), 1);
    Put(out, static_cast<std::uint8_t>(state.subpicture), 1);
    Put(out, state.subpictureShown ? 1 : 0, 1);
    Put(out, Checksum(out.data(), out.size()), 2);
    return out;
}

bool DecodeBookmarkState(const std::uint8_t* data, std::size_t size, DvdBookmarkState& out)
{
    if (!data || size != kRecordSize || std::memcmp(data, kMagic, sizeof kMagic) != 0)
        return false;
    // The checksum sits at offset 42, after the body it covers.
    const std::uint8_t* p = data + kBodySize;
    if (Get(p, 2) != Checksum(data, kBodySize))
        return false;
    DvdBookmarkState state;
    p = data + sizeof kMagic;
    std::memcpy(state.discId.data(), p, state.discId.size());
    p += state.discId.size();
    state.title = static_cast<int>(Get(p, 2));
    state.chapter = static_cast<int>(Get(p, 2));
    state.cell = static_cast<int>(Get(p, 2));
    state.ticks = static_cast<std::int64_t>(Get(p, 8));
    state.angle = static_cast<int>(Get(p, 1));
    state.audio = static_cast<int>(Get(p, 1));
    state.subpicture = static_cast<int>(Get(p, 1));
    state.subpictureShown = (Get(p, 1) & 1) != 0;
    // Fields come back unsigned, so an audio of -1, stored as 255, fails the upper limit; only the
    // 64-bit ticks can turn negative.
    if (state.title < 1 || state.title > 99 || state.chapter < 1 || state.chapter > 999 ||
        state.ticks < 0 || state.angle < 1 || state.angle > 9 || state.audio > 7 ||
        state.subpicture > 31)
        return false;
    out = state;
    return true;
}
