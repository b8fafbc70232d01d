// Values the DVD navigator hands out: results, domains, time codes, stream attributes and the
// items of its output stream. Plain data, no library types, so that the engine, the dialogs
// and the tests can use them without libdvdnav's headers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// What a navigator call answered. The engine turns these into the codes it reports.
enum class DvdResult {
    Ok,
    NotOpen,       // no disc is open, or the navigator has shut down
    Inhibited,     // the disc forbids this operation now (user-operation restriction)
    InvalidDomain, // not possible in the current domain (a menu, a still, stopped)
    InvalidArgument,
    Failed,
};

// HRESULT-style codes for the answers above, as the engine and its callers compare them.
constexpr std::uint32_t kDvdOperationInhibitedCode = 0x80040276;
constexpr std::uint32_t kDvdInvalidDomainCode = 0x80040277;
std::uint32_t DvdResultCode(DvdResult result);

// The domain numbers of the domain-change event.
enum class DvdDomain {
    None = 0,
    FirstPlay = 1,
    VideoManagerMenu = 2,
    VideoTitleSetMenu = 3,
    Title = 4,
    Stop = 5,
};

// hours, minutes, seconds, frames: the order of the four bytes of a DVD time code.
struct DvdTimecode {
    std::uint8_t hours = 0;
    std::uint8_t minutes = 0;
    std::uint8_t seconds = 0;
    std::uint8_t frames = 0;
    bool operator==(const DvdTimecode& o) const
    {
        return hours == o.hours && minutes == o.minutes && seconds == o.seconds &&
               frames == o.frames;
    }
};
// 90 kHz ticks <-> time code at the given frame rate (25 or 30).
DvdTimecode TimecodeFromTicks(std::int64_t ticks, int framesPerSecond);
std::int64_t TicksFromTimecode(const DvdTimecode& time, int framesPerSecond);
std::int64_t SecondsOf(const DvdTimecode& time);

// The user operations a disc can forbid, one bit each, in the order of the DVD's UOP field.
enum DvdUserOperation : std::uint32_t {
    UopTitleOrTimePlay = 1u << 0,
    UopChapterSearchOrPlay = 1u << 1,
    UopTitlePlay = 1u << 2,
    UopStop = 1u << 3,
    UopGoUp = 1u << 4,
    UopTimeOrChapterSearch = 1u << 5,
    UopPrevOrTopPgSearch = 1u << 6,
    UopNextPgSearch = 1u << 7,
    UopForwardScan = 1u << 8,
    UopBackwardScan = 1u << 9,
    UopTitleMenuCall = 1u << 10,
    UopRootMenuCall = 1u << 11,
    UopSubpictureMenuCall = 1u << 12,
    UopAudioMenuCall = 1u << 13,
    UopAngleMenuCall = 1u << 14,
    UopChapterMenuCall = 1u << 15,
    UopResume = 1u << 16,
    UopButtonSelectOrActivate = 1u << 17,
    UopStillOff = 1u << 18,
    UopPauseOn = 1u << 19,
    UopAudioStreamChange = 1u << 20,
    UopSubpictureStreamChange = 1u << 21,
    UopAngleChange = 1u << 22,
    UopKaraokeModeChange = 1u << 23,
    UopVideoModeChange = 1u << 24,
};

// Audio format numbers as the information box names them (0 AC-3 ... 8 other).
enum class DvdAudioFormat {
    Ac3 = 0,
    Mpeg1 = 1,
    Mpeg1Drc = 2,
    Mpeg2 = 3,
    Mpeg2Drc = 4,
    Lpcm = 5,
    Dts = 6,
    Sdds = 7,
    Other = 8,
};

struct DvdAudioAttributes {
    int applicationMode = 0; // 0 none, 1 karaoke, 2 surround, 3 other
    DvdAudioFormat format = DvdAudioFormat::Other;
    std::uint32_t language = 0; // LCID, 0 when the disc names none
    int languageExtension = 0;
    bool hasMultichannelInfo = false;
    int frequency = 0;    // Hz
    int quantization = 0; // bits per sample, 0 when the format has none
    int channels = 0;
};

struct DvdKaraokeAttributes {
    int version = 0;
    bool masterOfCeremoniesInGuideVocal1 = false;
    bool duet = false;
    int channelAssignment = 0;
    // One word per channel, bits 0x01 guide vocal 1 ... 0x80 sound effect B.
    std::array<std::uint16_t, 8> channelContents{};
    bool contentsAvailable = false;
};

struct DvdVideoAttributes {
    bool panScanPermitted = false;
    bool letterboxPermitted = false;
    int aspectX = 4;
    int aspectY = 3;
    int frameRate = 25;
    int frameHeight = 576;
    int compression = 2; // 0 other, 1 MPEG-1, 2 MPEG-2
    bool line21Field1 = false;
    bool line21Field2 = false;
    int sourceWidth = 720;
    int sourceHeight = 576;
    bool sourceLetterboxed = false;
    bool filmMode = false;
};

struct DvdSubpictureAttributes {
    int type = 0;   // 0 not specified, 1 language, 2 other
    int coding = 0; // 0 run length, 1 extended, 2 other
    std::uint32_t language = 0;
    int languageExtension = 0;
};

// One language of the disc's text data and its strings in disc order.
struct DvdTextString {
    int type = 0; // 0x01..0x20 structure markers, 0x30 and above texts
    std::u16string text;
};
struct DvdTextLanguage {
    std::uint32_t language = 0; // LCID
    int characterSet = 0;
    std::vector<DvdTextString> strings;
};

struct DvdStreamInfo {
    int count = 0;
    int current = 0;
    bool disabled = false; // subpictures only: switched off
    // The streams the playing title's program chain marks present, bit 0 for stream 0; a
    // stream it leaves out cannot be heard or shown there. All set outside titles.
    std::uint32_t present = 0xFFFFFFFFu;
};

struct DvdLocation {
    DvdDomain domain = DvdDomain::None;
    int title = 0;
    int chapter = 0;
    DvdTimecode time;
};

// What the player's display, pointer handling and menus read of the navigator: published by the
// navigator thread after each call it carries out and each marker it reads, so that the reader
// never waits for the navigator (which may be inside a slow read). Plain values only: it crosses
// to the player as it stands.
struct DvdSnapshot {
    static constexpr int kAudioStreams = 8;
    static constexpr int kSubpictureStreams = 32;

    std::uint32_t version = 0; // grows with each publication; 0: none yet
    DvdLocation location;
    double rate = 1.0;
    DvdResult totalResult = DvdResult::NotOpen;
    DvdTimecode total; // the current title's length
    int titleCount = 0;
    int buttonCount = 0;
    int currentButton = 0;
    std::uint32_t restrictions = 0; // user operations the disc forbids now
    DvdResult audioResult = DvdResult::NotOpen;
    DvdStreamInfo audio;
    DvdResult subpictureResult = DvdResult::NotOpen;
    DvdStreamInfo subpicture;
    DvdResult anglesResult = DvdResult::NotOpen;
    DvdStreamInfo angles;
    // Each stream of the current domain: the attributes call's answer.
    std::array<DvdResult, kAudioStreams> audioAttributesResult{};
    std::array<DvdAudioAttributes, kAudioStreams> audioAttributes{};
    std::array<DvdResult, kSubpictureStreams> subpictureAttributesResult{};
    std::array<DvdSubpictureAttributes, kSubpictureStreams> subpictureAttributes{};
};

// What the navigator's output stream carries, in the order the disc's program produced it.
// Blocks are 2048-byte MPEG program stream packs; everything else is a marker for the player.
struct DvdItem {
    enum Kind {
        Block,            // data: one pack
        Flush,            // a jump: what was queued before is gone; value: its number
        DomainChange,     // value: DvdDomain
        TitleChange,      // value: title number
        ChapterStart,     // value: chapter number
        StillOn,          // value: 1 when the still is infinite (waits for the user), else 0
        StillOff,         // value: 1 when a timed still has run out (it ended early, see DvdSource)
        Highlight,        // value: button (0: none); rect, palette
        Clut,             // clut: the 16 YCrCb entries of the subpicture palette
        AudioStream,      // value: logical stream, physical: stream number in the VOB, format
        SubpictureStream, // value: logical stream, physical: stream in the VOB (0x80: hidden)
        Time,             // time: the title time, once a second; value: frames per second
        Error,            // value: error number of the error event (1 unexpected, 4 region)
        Warning,          // value: warning number (4: a file could not be opened)
        NoFirstPlay,      // the disc has no first-play program chain
        VideoChange,      // aspect/size of the video may have changed (new VTS or domain)
        Rate,             // rate: the playback rate from here on (negative: scanning backwards)
    };
    DvdItem() = default;
    DvdItem(Kind k, int v = 0) : kind(k), value(v) {} // NOLINT: items are made from their kind
    Kind kind = Block;
    int value = 0;
    int physical = 0;
    DvdAudioFormat format = DvdAudioFormat::Other;
    DvdTimecode time;
    double rate = 1.0;
    // Highlight: button rectangle in video coordinates (end exclusive) and its 4+4 colours.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::uint32_t palette = 0;
    bool display = false;
    // AudioStream: the user asked for this change just now.
    bool user = false;
    std::array<std::uint32_t, 16> clut{};
    std::vector<std::uint8_t> data;
};
