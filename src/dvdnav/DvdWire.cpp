/*
 * Turns the navigator's values into a flat run of bytes and back, and moves such runs over a
 * stream socket as length-prefixed frames. Writer and Reader operators come in pairs that list the
 * same fields in the same order; nothing in the bytes names a field, so a field added, moved or
 * resized on one side must change the same way on the other. Reader keeps one failure flag, mOk:
 * once a check clears it, later reads take no bytes, so a caller can run a whole chain and ask
 * Ok() at the end. SendFrame and ReceiveFrame know nothing of the contents, just the length and
 * its limit.
 */
#include "dvdnav/DvdWire.h"

#include <cerrno>
#include <chrono>
#include <cmath>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dvdwire {

// Measures by really writing the two values, so padding inside the structs does not count.
// Swapping two fields of equal size leaves the sum as it was; such a change shows through kVersion
// alone.
std::uint32_t Layout()
{
    Writer w;
    w << DvdSnapshot() << DvdItem();
    return static_cast<std::uint32_t>(w.Bytes().size());
}

// Enumerations travel as 32-bit numbers.
Writer& Writer::operator<<(Op op)
{
    // The cast picks the template for plain numbers; without it this overload would call itself
    // without end.
    return *this << static_cast<std::uint32_t>(op);
}
Writer& Writer::operator<<(DvdResult result)
{
    return *this << static_cast<std::int32_t>(result);
}
Writer& Writer::operator<<(DvdDomain domain)
{
    return *this << static_cast<std::int32_t>(domain);
}
Writer& Writer::operator<<(DvdAudioFormat format)
{
    return *this << static_cast<std::int32_t>(format);
}
Writer& Writer::operator<<(const DvdTimecode& t)
{
    return *this << t.hours << t.minutes << t.seconds << t.frames;
}
Writer& Writer::operator<<(const DvdLocation& l)
{
    return *this << l.domain << l.title << l.chapter << l.time;
}
Writer& Writer::operator<<(const DvdStreamInfo& i)
{
    return *this << i.count << i.current << i.disabled << i.present;
}
Writer& Writer::operator<<(const DvdAudioAttributes& a)
{
    return *this << a.applicationMode << a.format << a.language << a.languageExtension
                 << a.hasMultichannelInfo << a.frequency << a.quantization << a.channels;
}
Writer& Writer::operator<<(const DvdKaraokeAttributes& a)
{
    return *this << a.version << a.masterOfCeremoniesInGuideVocal1 << a.duet << a.channelAssignment
                 << a.channelContents << a.contentsAvailable;
}
Writer& Writer::operator<<(const DvdVideoAttributes& a)
{
    return *this << a.panScanPermitted << a.letterboxPermitted << a.aspectX << a.aspectY
                 << a.frameRate << a.frameHeight << a.compression << a.line21Field1
                 << a.line21Field2 << a.sourceWidth << a.sourceHeight << a.sourceLetterboxed
                 << a.filmMode;
}
Writer& Writer::operator<<(const DvdSubpictureAttributes& a)
{
    return *this << a.type << a.coding << a.language << a.languageExtension;
}
Writer& Writer::operator<<(const DvdSnapshot& s)
{
    *this << s.version << s.location << s.rate << s.totalResult << s.total << s.titleCount
          << s.buttonCount << s.currentButton << s.restrictions << s.audioResult << s.audio
          << s.subpictureResult << s.subpicture << s.anglesResult << s.angles;
    // No count goes ahead of these entries: Reader loops over the size of its own snapshot's
    // container, so both ends must have the same number of slots. Each result comes just before
    // the attributes it belongs to.
    for (std::size_t i = 0; i < s.audioAttributes.size(); ++i)
        *this << s.audioAttributesResult[i] << s.audioAttributes[i];
    for (std::size_t i = 0; i < s.subpictureAttributes.size(); ++i)
        *this << s.subpictureAttributesResult[i] << s.subpictureAttributes[i];
    return *this;
}

Writer& Writer::operator<<(const std::string& text)
{
    *this << static_cast<std::uint32_t>(text.size());
    // "abc" becomes 7 bytes: the count 3 in four bytes, then the letters with no terminator. A
    // text too long for the 32-bit count is far past kMaxFrame, so SendFrame would refuse the
    // message.
    mBytes.insert(mBytes.end(), text.begin(), text.end());
    return *this;
}

Writer& Writer::operator<<(const std::u16string& text)
{
    *this << static_cast<std::uint32_t>(text.size());
    // The count is in UTF-16 code units, not bytes: two units make 4 + 2 * 2 = 8 bytes.
    for (char16_t c : text)
        *this << c;
    return *this;
}

Writer& Writer::operator<<(const std::vector<std::uint8_t>& bytes)
{
    *this << static_cast<std::uint32_t>(bytes.size());
    mBytes.insert(mBytes.end(), bytes.begin(), bytes.end());
    return *this;
}

Writer& Writer::operator<<(const std::vector<std::pair<int, int>>& pairs)
{
    *this << static_cast<std::uint32_t>(pairs.size());
    for (const auto& [first, second] : pairs)
        *this << first << second;
    return *this;
}

Writer& Writer::operator<<(const DvdItem& item)
{
    *this << static_cast<std::uint32_t>(item.kind) << item.value << item.physical << item.format
          << item.time << item.rate << item.x0 << item.y0 << item.x1 << item.y1 << item.palette
          << item.display << item.user << item.clut << item.data;
    return *this;
}

Writer& Writer::operator<<(const std::vector<DvdTextLanguage>& languages)
{
    *this << static_cast<std::uint32_t>(languages.size());
    // Counts are nested: the number of languages, then for each its two fields and its own number
    // of strings, then those strings. Reader's minimum sizes for Count are worked out from this
    // shape and must follow it.
    for (const DvdTextLanguage& language : languages) {
        *this << language.language << language.characterSet
              << static_cast<std::uint32_t>(language.strings.size());
        for (const DvdTextString& string : language.strings)
            *this << string.type << string.text;
    }
    return *this;
}

// Compares n with what is left before the pointer moves, so the pointer cannot run past the
// message. A refusal consumes nothing and clears mOk, which makes later calls fail too, even for a
// shorter n.
bool Reader::Take(std::size_t n)
{
    if (!mOk || n > mLeft) {
        mOk = false;
        return false;
    }
    // The cursor now stands behind the bytes taken, which is why the number readers copy from
    // mData - sizeof value.
    mData += n;
    mLeft -= n;
    return true;
}

// Bounds a container's size by the bytes really present, before the caller allocates for it. With
// 10 bytes left and pairs of 8 bytes, a count of 1 passes and 2 (16 bytes) is refused.
bool Reader::Count(std::uint32_t& n, std::size_t size)
{
    n = 0;
    *this >> n;
    // The product is made in std::size_t: in 32 bits, 0x40000000 * 8 would wrap to 0 and pass.
    if (mOk && std::size_t(n) * size > mLeft)
        mOk = false;
    if (!mOk)
        n = 0;
    return mOk;
}

Reader& Reader::operator>>(bool& value)
{
    // Goes through an integer because a bool holding any other bit pattern is undefined behaviour.
    // Writer sends a bool through its template as sizeof(bool) bytes, so the single byte read here
    // relies on that being 1.
    std::uint8_t byte = 0;
    *this >> byte;
    if (byte > 1)
        mOk = false;
    value = mOk && byte == 1;
    return *this;
}

Reader& Reader::operator>>(double& value)
{
    double read = 0;
    if (Take(sizeof read))
        std::memcpy(&read, mData - sizeof read, sizeof read);
    // NaN and the infinities fail the whole message, so a sender must not put them in a double
    // field. After a failed Take, read is still 0 and mOk is already false.
    if (!std::isfinite(read))
        mOk = false;
    value = mOk ? read : 0.0;
    return *this;
}

template <typename E> Reader& Reader::Enum(E& value, E first, E last)
{
    // Starts at 0 in case the read fails. Zero may lie inside the range, so mOk is asked again
    // before the value is set; on failure the caller's value stays as it was.
    std::int32_t n = 0;
    *this >> n;
    if (n < static_cast<std::int32_t>(first) || n > static_cast<std::int32_t>(last))
        mOk = false;
    if (mOk)
        value = static_cast<E>(n);
    return *this;
}

namespace {
// Every number from Open to kLastOp names one call, once.
constexpr bool OpsNumberedOnce()
{
    // Calls from the table come in through the macro, the others are listed by hand. A new
    // hand-numbered call has to be added here, and kLastOp moved if it is the highest, or Enum
    // would refuse it.
    constexpr Op all[] = {Op::Open,
                          Op::Close,
                          Op::SetRegion,
                          Op::PlayForwards,
                          Op::PlayBackwards,
#define MARVOLIN_DVD_OP(name, number, parameters, arguments) Op::name,
                          MARVOLIN_DVD_CALLS(MARVOLIN_DVD_OP)
#undef MARVOLIN_DVD_OP
                              Op::SelectAudioStream,
                          Op::GetState,
                          Op::SetState,
                          Op::AudioAttributes,
                          Op::KaraokeAttributes,
                          Op::VideoAttributes,
                          Op::SubpictureAttributes,
                          Op::TextLanguages,
                          Op::Crash,
                          Op::PostSelectAtPosition,
                          Op::PostStillShowsIn};
    // Enum checks just the two ends of the range, so a gap would let a number without a name
    // through. A table entry numbered 22 would clash with SelectAudioStream: named becomes 2 and
    // the build stops.
    for (std::uint32_t n = 1; n <= static_cast<std::uint32_t>(kLastOp); ++n) {
        int named = 0;
        for (Op op : all)
            named += static_cast<std::uint32_t>(op) == n ? 1 : 0;
        if (named != 1)
            return false;
    }
    // Catches entries numbered 0 or above kLastOp, which the loop does not look for.
    return std::size(all) == static_cast<std::size_t>(kLastOp);
}
static_assert(OpsNumberedOnce(), "a call number is missing or given twice");
} // namespace

Reader& Reader::operator>>(Op& op)
{
    // Written as unsigned and read as signed: the same four bytes, and equal for numbers this
    // small.
    return Enum(op, Op::Open, kLastOp);
}
Reader& Reader::operator>>(DvdResult& result)
{
    // The bounds are named by hand here and in the next two readers: an enumerator added after the
    // last one is refused until its bound is moved.
    return Enum(result, DvdResult::Ok, DvdResult::Failed);
}
Reader& Reader::operator>>(DvdDomain& domain)
{
    return Enum(domain, DvdDomain::None, DvdDomain::Stop);
}
Reader& Reader::operator>>(DvdAudioFormat& format)
{
    return Enum(format, DvdAudioFormat::Ac3, DvdAudioFormat::Other);
}
Reader& Reader::operator>>(DvdTimecode& t)
{
    return *this >> t.hours >> t.minutes >> t.seconds >> t.frames;
}
Reader& Reader::operator>>(DvdLocation& l)
{
    return *this >> l.domain >> l.title >> l.chapter >> l.time;
}
Reader& Reader::operator>>(DvdStreamInfo& i)
{
    return *this >> i.count >> i.current >> i.disabled >> i.present;
}
Reader& Reader::operator>>(DvdAudioAttributes& a)
{
    return *this >> a.applicationMode >> a.format >> a.language >> a.languageExtension >>
           a.hasMultichannelInfo >> a.frequency >> a.quantization >> a.channels;
}
Reader& Reader::operator>>(DvdKaraokeAttributes& a)
{
    return *this >> a.version >> a.masterOfCeremoniesInGuideVocal1 >> a.duet >>
           a.channelAssignment >> a.channelContents >> a.contentsAvailable;
}
Reader& Reader::operator>>(DvdVideoAttributes& a)
{
    return *this >> a.panScanPermitted >> a.letterboxPermitted >> a.aspectX >> a.aspectY >>
           a.frameRate >> a.frameHeight >> a.compression >> a.line21Field1 >> a.line21Field2 >>
           a.sourceWidth >> a.sourceHeight >> a.sourceLetterboxed >> a.filmMode;
}
Reader& Reader::operator>>(DvdSubpictureAttributes& a)
{
    return *this >> a.type >> a.coding >> a.language >> a.languageExtension;
}
Reader& Reader::operator>>(DvdSnapshot& s)
{
    *this >> s.version >> s.location >> s.rate >> s.totalResult >> s.total >> s.titleCount >>
        s.buttonCount >> s.currentButton >> s.restrictions >> s.audioResult >> s.audio >>
        s.subpictureResult >> s.subpicture >> s.anglesResult >> s.angles;
    for (std::size_t i = 0; i < s.audioAttributes.size(); ++i)
        *this >> s.audioAttributesResult[i] >> s.audioAttributes[i];
    for (std::size_t i = 0; i < s.subpictureAttributes.size(); ++i)
        *this >> s.subpictureAttributesResult[i] >> s.subpictureAttributes[i];
    return *this;
}

Reader& Reader::operator>>(std::string& text)
{
    std::uint32_t n = 0;
    if (Count(n, 1)) {
        // Count has proved that n bytes lie ahead, and they are copied from mData before Take
        // moves it past them.
        text.assign(reinterpret_cast<const char*>(mData), n);
        Take(n);
    }
    return *this;
}

Reader& Reader::operator>>(std::u16string& text)
{
    std::uint32_t n = 0;
    text.clear();
    if (Count(n, sizeof(char16_t))) {
        text.resize(n);
        for (char16_t& c : text)
            *this >> c;
    }
    return *this;
}

Reader& Reader::operator>>(std::vector<std::uint8_t>& bytes)
{
    std::uint32_t n = 0;
    bytes.clear();
    if (Count(n, 1)) {
        bytes.assign(mData, mData + n);
        Take(n);
    }
    return *this;
}

Reader& Reader::operator>>(std::vector<std::pair<int, int>>& pairs)
{
    std::uint32_t n = 0;
    pairs.clear();
    // The size is what one pair takes on the wire, two ints; after this check the reads in the
    // loop cannot run short.
    if (Count(n, 2 * sizeof(int))) {
        pairs.resize(n);
        for (auto& [first, second] : pairs)
            *this >> first >> second;
    }
    return *this;
}

Reader& Reader::operator>>(DvdItem& item)
{
    std::uint32_t kind = 0;
    *this >> kind >> item.value >> item.physical >> item.format >> item.time >> item.rate >>
        item.x0 >> item.y0 >> item.x1 >> item.y1 >> item.palette >> item.display >> item.user >>
        item.clut >> item.data;
    // Kinds outside the enumeration are not passed on.
    if (kind > DvdItem::Rate)
        mOk = false;
    // A message can fail after the format was read, so both fields are put back to fixed values
    // rather than left as whatever arrived.
    item.kind = mOk ? static_cast<DvdItem::Kind>(kind) : DvdItem::Block;
    if (!mOk)
        item.format = DvdAudioFormat::Other;
    return *this;
}

Reader& Reader::operator>>(std::vector<DvdTextLanguage>& languages)
{
    std::uint32_t n = 0;
    languages.clear();
    // A language takes at least 12 bytes: its two fields and a string count. That keeps the resize
    // below 700,000 entries even for a frame of kMaxFrame bytes.
    if (!Count(n, 3 * sizeof(std::uint32_t)))
        return *this;
    languages.resize(n);
    for (DvdTextLanguage& language : languages) {
        std::uint32_t strings = 0;
        *this >> language.language >> language.characterSet;
        // A string takes at least its type and an empty text's count, 8 bytes with a 4-byte int. A
        // text that failed in the previous language also ends the loop here, as mOk is already
        // false.
        if (!Count(strings, sizeof(int) + sizeof(std::uint32_t)))
            break;
        language.strings.resize(strings);
        for (DvdTextString& string : language.strings)
            *this >> string.type >> string.text;
    }
    return *this;
}

bool SendFrame(int fd, const std::vector<std::uint8_t>& bytes)
{
    // Refused before a byte goes out, so the stream stays in step, though the caller gets the same
    // false as for a peer that has gone.
    if (bytes.size() > kMaxFrame)
        return false;
    const auto length = static_cast<std::uint32_t>(bytes.size());
    std::vector<std::uint8_t> frame(sizeof length + bytes.size());
    std::memcpy(frame.data(), &length, sizeof length);
    std::memcpy(frame.data() + sizeof length, bytes.data(), bytes.size());
    std::size_t sent = 0;
    // send may take just part of the frame, so the rest is sent from where it stopped. Threads
    // sharing a socket need their own lock, or their frames could mix. The socket is expected to
    // block when full: EAGAIN ends the send as a failure.
    while (sent < frame.size()) {
        // MSG_NOSIGNAL: a peer that has gone is an answer, not a SIGPIPE.
        const ssize_t n = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += std::size_t(n);
    }
    return true;
}

namespace {

// Reads exactly `size` bytes by `deadline`.
Received ReadFully(int fd, std::uint8_t* out, std::size_t size,
                   std::chrono::steady_clock::time_point deadline, bool forever)
{
    std::size_t got = 0;
    // A size of 0 gives Frame at once, even past the deadline, which is how an empty frame's body
    // is read.
    while (got < size) {
        int wait = -1;
        if (!forever) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // The cast drops fractions, so 0.4 ms left counts as none. This test also keeps a
            // negative number from poll, which would take it as waiting for ever.
            if (left.count() <= 0)
                return Received::TimedOut;
            wait = int(left.count());
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, wait);
        // A signal does not lengthen the wait: the next round works out the time left anew.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return Received::Closed;
        if (ready == 0)
            continue; // the deadline is checked above
        // Whatever event woke poll, recv sorts it out: bytes still queued are read first, then 0
        // or an error tells that the connection has ended.
        const ssize_t n = ::recv(fd, out + got, size - got, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return Received::Closed;
        got += std::size_t(n);
    }
    return Received::Frame;
}

} // namespace

Received ReceiveFrame(int fd, std::vector<std::uint8_t>& bytes, int timeoutMs)
{
    const bool forever = timeoutMs < 0;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
    std::uint32_t length = 0;
    Received r =
        ReadFully(fd, reinterpret_cast<std::uint8_t*>(&length), sizeof length, deadline, forever);
    // After TimedOut, part of the length may already have been taken from the socket, so a later
    // call would not start at a frame's beginning.
    if (r != Received::Frame)
        return r;
    // Checked before the resize, so a wrong length cannot ask for up to 4 GiB. The body stays
    // unread and the next frame cannot be found, hence Closed although the socket may still be
    // open.
    if (length > kMaxFrame)
        return Received::Closed;
    // The buffer has its full size before the body arrives, so its contents count just when the
    // result is Frame. With a timeout of 500 ms the body may take until 2500 ms after the call
    // began.
    bytes.resize(length);
    // A frame once begun is read to its end: its sender has already written it.
    r = ReadFully(fd, bytes.data(), length, deadline + std::chrono::seconds(2), forever);
    return r;
}

} // namespace dvdwire
