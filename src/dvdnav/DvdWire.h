// What the player and its navigator helper (marvolin-dvdnav) say to each other.
//
// Two stream sockets join them: on the call socket the player sends one request (its number, an
// operation and its arguments) and waits for its answer, which starts with that number, then the
// number of the flush the call made (a jump: the data read before it is gone), or 0; an answer
// of another number loses the helper. On the item socket the player's
// playback source asks for the next items of the navigator's output and gets up to a batch of them.
// Each message is a frame: its length (32 bits) and its bytes. Numbers travel in the machine's
// own layout (both ends are built together from one tree); every other value field by field, and
// the player reads each one with bounds and range checks: the helper is the process that reads
// hostile discs, so no byte of it reaches a bool, an enumeration or a count unchecked. The open's
// answer starts with the wire's version and layout, so that a helper from another build (a
// package upgrade under a running player) is refused.
#pragma once

#include "dvdnav/DvdCalls.h"
#include "dvdnav/DvdTypes.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace dvdwire {

// File descriptors the helper finds its two sockets on.
constexpr int kCallFd = 3;
constexpr int kItemFd = 4;
// The largest frame either side accepts (a disc text table is at most 1 MiB).
constexpr std::uint32_t kMaxFrame = 8u << 20;
// Items the helper sends in one answer at most. One: with larger batches the player held data
// the navigator counted as taken, and backward scans stalled now and then (seen under the
// sanitizers); a batch's saving in CPU is small beside that.
constexpr std::uint32_t kItemBatch = 1;
// Changed with any change of what a call or answer carries.
constexpr std::uint32_t kVersion = 3;
// The bytes of a default snapshot and item as written here: another layout on the other side
// shows as another number.
std::uint32_t Layout();

// Each call's number; those of the plain calls come from their table (DvdCalls.h).
enum class Op : std::uint32_t {
    Open = 1,
    Close = 2,
    SetRegion = 3,
    PlayForwards = 4,
    PlayBackwards = 5,
#define MARVOLIN_DVD_OP(name, number, parameters, arguments) name = number,
    MARVOLIN_DVD_CALLS(MARVOLIN_DVD_OP)
#undef MARVOLIN_DVD_OP
        SelectAudioStream = 22,
    GetState = 28,
    SetState = 29,
    AudioAttributes = 30,
    KaraokeAttributes = 31,
    VideoAttributes = 32,
    SubpictureAttributes = 33,
    TextLanguages = 34,
    // Only for tests of the helper's end: the helper stops at once, as a crash would.
    Crash = 35,
    // SelectAtPosition without an answer: the pointer's moves are not waited for.
    PostSelectAtPosition = 36,
    // When the still held shows (no answer): a timed still's time runs from then.
    PostStillShowsIn = 37,
};
constexpr Op kLastOp = Op::PostStillShowsIn;

class Writer {
public:
    template <typename T> Writer& operator<<(const T& value)
    {
        static_assert(std::is_arithmetic_v<T>, "numbers only: other values have their own");
        const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
        mBytes.insert(mBytes.end(), p, p + sizeof value);
        return *this;
    }
    template <typename T, std::size_t N> Writer& operator<<(const std::array<T, N>& values)
    {
        for (const T& value : values)
            *this << value;
        return *this;
    }
    Writer& operator<<(Op op);
    Writer& operator<<(DvdResult result);
    Writer& operator<<(DvdDomain domain);
    Writer& operator<<(DvdAudioFormat format);
    Writer& operator<<(const DvdTimecode& time);
    Writer& operator<<(const DvdLocation& location);
    Writer& operator<<(const DvdStreamInfo& info);
    Writer& operator<<(const DvdAudioAttributes& a);
    Writer& operator<<(const DvdKaraokeAttributes& a);
    Writer& operator<<(const DvdVideoAttributes& a);
    Writer& operator<<(const DvdSubpictureAttributes& a);
    Writer& operator<<(const DvdSnapshot& s);
    Writer& operator<<(const std::string& text);
    Writer& operator<<(const std::u16string& text);
    Writer& operator<<(const std::vector<std::uint8_t>& bytes);
    Writer& operator<<(const std::vector<std::pair<int, int>>& pairs);
    Writer& operator<<(const DvdItem& item);
    Writer& operator<<(const std::vector<DvdTextLanguage>& languages);
    const std::vector<std::uint8_t>& Bytes() const { return mBytes; }
    void Append(const Writer& other)
    {
        mBytes.insert(mBytes.end(), other.mBytes.begin(), other.mBytes.end());
    }

private:
    std::vector<std::uint8_t> mBytes;
};

// Reads what a Writer wrote. A short or malformed message, or a value outside its type's range
// (a bool other than 0 or 1, an enumeration's unknown number, a count past the message's end),
// leaves Ok() false and the values read from then on at their defaults.
class Reader {
public:
    explicit Reader(const std::vector<std::uint8_t>& bytes)
        : mData(bytes.data()), mLeft(bytes.size())
    {
    }
    template <typename T> Reader& operator>>(T& value)
    {
        static_assert(std::is_arithmetic_v<T>, "numbers only: other values have their own");
        if (Take(sizeof value))
            std::memcpy(&value, mData - sizeof value, sizeof value);
        return *this;
    }
    template <typename T, std::size_t N> Reader& operator>>(std::array<T, N>& values)
    {
        for (T& value : values)
            *this >> value;
        return *this;
    }
    Reader& operator>>(bool& value);
    Reader& operator>>(double& value);
    Reader& operator>>(Op& op);
    Reader& operator>>(DvdResult& result);
    Reader& operator>>(DvdDomain& domain);
    Reader& operator>>(DvdAudioFormat& format);
    Reader& operator>>(DvdTimecode& time);
    Reader& operator>>(DvdLocation& location);
    Reader& operator>>(DvdStreamInfo& info);
    Reader& operator>>(DvdAudioAttributes& a);
    Reader& operator>>(DvdKaraokeAttributes& a);
    Reader& operator>>(DvdVideoAttributes& a);
    Reader& operator>>(DvdSubpictureAttributes& a);
    Reader& operator>>(DvdSnapshot& s);
    Reader& operator>>(std::string& text);
    Reader& operator>>(std::u16string& text);
    Reader& operator>>(std::vector<std::uint8_t>& bytes);
    Reader& operator>>(std::vector<std::pair<int, int>>& pairs);
    Reader& operator>>(DvdItem& item);
    Reader& operator>>(std::vector<DvdTextLanguage>& languages);
    bool Ok() const { return mOk; }
    bool AtEnd() const { return mLeft == 0; }
    std::size_t Left() const { return mLeft; }

private:
    bool Take(std::size_t n);
    // A count of elements of at least `size` bytes each that the rest of the message can hold.
    bool Count(std::uint32_t& n, std::size_t size);
    // An enumeration's number, refused outside [first, last].
    template <typename E> Reader& Enum(E& value, E first, E last);
    const std::uint8_t* mData;
    std::size_t mLeft;
    bool mOk = true;
};

// Sends one frame; false when the peer has gone.
bool SendFrame(int fd, const std::vector<std::uint8_t>& bytes);

enum class Received { Frame, Closed, TimedOut };
// Waits up to `timeoutMs` (negative: for ever) for one whole frame.
Received ReceiveFrame(int fd, std::vector<std::uint8_t>& bytes, int timeoutMs);

} // namespace dvdwire
