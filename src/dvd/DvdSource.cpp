#include "dvd/DvdSource.h"

#include "dvd/DvdNavigator.h"
#include "gstreamer/Gst.h"

#include <dvdread/nav_read.h>
#include <dvdread/nav_types.h>
#include <gst/base/gstpushsrc.h>

#include <chrono>
#include <cstring>
#include <mutex>

GST_DEBUG_CATEGORY_STATIC(dvdsrc_debug);
#define GST_CAT_DEFAULT dvdsrc_debug

namespace {
constexpr std::size_t kPack = 2048;
constexpr std::int64_t kTicksPerSecond = 90000;
constexpr std::int64_t kWrap = std::int64_t(1) << 33;
// Where the first pack's clock reference is put, and how far ahead of the running time the
// first data after a jump or a still is placed.
constexpr std::int64_t kFirstScr = kTicksPerSecond / 2;
constexpr std::int64_t kResyncMargin = kTicksPerSecond / 5;
// A still's length that means "until the user ends it".
constexpr int kInfiniteStillSeconds = 255;
// How much sooner than its time the navigator ends a timed still (more than the margin and a
// VOBU's multiplexing lead).
constexpr std::int64_t kStillEarly = std::int64_t(GST_SECOND);
// How often a padding pack moves the clock reference on during a still.
constexpr auto kStillTick = std::chrono::milliseconds(100);
// mpegpsdemux takes a clock reference more than a second from the one before as a break in the
// stream and closes the gap (for good: every later time stamp moves by as much). A larger step
// forward of ours, meant as such (a timed still whose end the clock has not reached yet), goes
// in steps of kBridgeStep carried by padding packs.
constexpr std::int64_t kMaxScrStep = 81000; // 0.9 s at 90 kHz
constexpr std::int64_t kBridgeStep = 45000;

std::uint16_t Be16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

std::int64_t ReadScr(const std::uint8_t* p)
{
    return (std::int64_t(p[0] & 0x38) << 27) | (std::int64_t(p[0] & 0x03) << 28) |
           (std::int64_t(p[1]) << 20) | (std::int64_t(p[2] & 0xF8) << 12) |
           (std::int64_t(p[2] & 0x03) << 13) | (std::int64_t(p[3]) << 5) | (p[4] >> 3);
}
void WriteScr(std::uint8_t* p, std::int64_t scr)
{
    p[0] = static_cast<std::uint8_t>(0x44 | ((scr >> 27) & 0x38) | ((scr >> 28) & 0x03));
    p[1] = static_cast<std::uint8_t>(scr >> 20);
    p[2] = static_cast<std::uint8_t>(((scr >> 12) & 0xF8) | 0x04 | ((scr >> 13) & 0x03));
    p[3] = static_cast<std::uint8_t>(scr >> 5);
    p[4] = static_cast<std::uint8_t>(((scr << 3) & 0xF8) | 0x04 | (p[4] & 0x03));
}
std::int64_t ReadPts(const std::uint8_t* p)
{
    return (std::int64_t((p[0] >> 1) & 0x07) << 30) | (std::int64_t(p[1]) << 22) |
           (std::int64_t(p[2] >> 1) << 15) | (std::int64_t(p[3]) << 7) | (p[4] >> 1);
}
void WritePts(std::uint8_t* p, std::int64_t ts)
{
    p[0] = static_cast<std::uint8_t>((p[0] & 0xF0) | ((ts >> 29) & 0x0E) | 0x01);
    p[1] = static_cast<std::uint8_t>(ts >> 22);
    p[2] = static_cast<std::uint8_t>(((ts >> 14) & 0xFE) | 0x01);
    p[3] = static_cast<std::uint8_t>(ts >> 7);
    p[4] = static_cast<std::uint8_t>(((ts << 1) & 0xFE) | 0x01);
}

bool IsPackHeader(const std::uint8_t* p)
{
    return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == 0xBA && (p[4] & 0xC0) == 0x40;
}

// A navigation pack: pack header, system header, then the PCI packet (private stream 2, sub 0).
bool IsNavPack(const std::uint8_t* p)
{
    return p[0x26] == 0 && p[0x27] == 0 && p[0x28] == 1 && p[0x29] == 0xBF && p[0x2C] == 0;
}

GstEvent* DvdEvent(GstStructure* s)
{
    return gst_event_new_custom(GST_EVENT_CUSTOM_DOWNSTREAM, s);
}

// Which subpicture stream of the VOB goes on (every audio stream does).
struct Selection {
    int subpicture = -1; // 0x20+n (private stream 1)
};

struct State {
    DvdNavigator* nav = nullptr;
    std::mutex lock; // guards `flushing`, set from the application's thread by unlock()
    bool flushing = false;

    // Streaming thread only.
    bool mapped = false;
    bool resync = false;
    // After a flush, until the new place's navigation pack: the packs before it are the rest of a
    // VOBU whose mapping onto our timeline is unknown (a new rate reads on mid-VOBU), so they go.
    bool awaitNav = true;
    // After a flush: where the new place starts on our timeline (90 kHz), -1 otherwise.
    std::int64_t flushedAt = -1;
    // The segment downstream: running time = (position - start) / rate + base.
    double rate = 1.0; // the navigator's; negative while scanning backwards
    double segRate = 1.0;
    std::int64_t segStartNs = 0;
    std::int64_t segBaseNs = 0;
    std::int64_t inBase = 0;
    std::int64_t outBase = 0;
    std::int64_t expected = -1; // the start time the next navigation pack should carry
    std::int64_t lastScr = -1;
    std::int64_t lastEnd = kFirstScr;
    std::int64_t packScr = -1; // the clock reference Retime gave the last pack it kept
    // A pack whose clock reference lies too far past lastScr, sent once padding has bridged to it.
    GstBufferPtr held;
    std::int64_t heldScr = -1;
    std::int64_t vobuStart = -1; // where the last navigation pack's VOBU starts on our timeline
    // The running time at which the timed still held ends (-1: none, or not timed), and at
    // which the picture after a timed still that has run out is due (-1: at once).
    std::int64_t stillEndNs = -1;
    std::int64_t resumeAtNs = -1;
    int epoch = 0; // flushes so far: the running time starts again at each
    bool still = false;
    std::chrono::steady_clock::time_point lastPadding{};
    Selection selection;
    // The latest of each, sent again after a flush.
    GstEventPtr clut;
    GstEventPtr highlight;
    GstEventPtr track;
    GstEventPtr langCodes;
    GstEventPtr stillState;
    GstEventPtr scan;
    GstEventPtr domain; // the last place items, posted when shown
    GstEventPtr title;
    GstEventPtr chapter;
    std::function<void(const DvdAudioChoice&)> chooseAudio; // set before streaming
    int audioId = -1;
    int audioSeq = 0;

    static void Keep(GstEventPtr& slot, GstEvent* event) { slot.reset(gst_event_ref(event)); }
};

struct DvdSrc {
    GstPushSrc parent;
    State* state;
};
struct DvdSrcClass {
    GstPushSrcClass parent;
};

GstStaticPadTemplate kSrcTemplate = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("video/mpeg, mpegversion=(int)2, systemstream=(boolean)true"));

GstElementClass* gParentClass = nullptr;

DvdSrc* Self(gpointer p)
{
    return static_cast<DvdSrc*>(p);
}
GstPad* SrcPad(DvdSrc* self)
{
    return GST_BASE_SRC_PAD(&self->parent);
}

std::int64_t Wrapped(std::int64_t ticks)
{
    return ((ticks % kWrap) + kWrap) % kWrap;
}
// The difference a - b of two 33-bit clock values, taking the shorter way round.
std::int64_t Delta(std::int64_t a, std::int64_t b)
{
    std::int64_t d = Wrapped(a - b);
    if (d >= kWrap / 2)
        d -= kWrap;
    return d;
}

// The running time the pipeline is at: the clock's while it plays, where it stopped otherwise;
// -1 before it has a clock. The pipeline decides, not this element, which stays in PLAYING
// while the pipeline prerolls again after a flush.
std::int64_t RunningNs(DvdSrc* self)
{
    GstElement* top = GST_ELEMENT(gst_object_ref(self));
    while (GstObject* parent = gst_object_get_parent(GST_OBJECT(top))) {
        gst_object_unref(top);
        top = GST_ELEMENT(parent);
    }
    GST_OBJECT_LOCK(top);
    const bool playing =
        GST_STATE(top) == GST_STATE_PLAYING && GST_STATE_PENDING(top) == GST_STATE_VOID_PENDING;
    GST_OBJECT_UNLOCK(top);
    const GstClockTime running =
        playing ? gst_element_get_current_running_time(top) : gst_element_get_start_time(top);
    gst_object_unref(top);
    return GST_CLOCK_TIME_IS_VALID(running) ? std::int64_t(running) : -1;
}

std::int64_t NsToTicks(std::int64_t ns)
{
    return ns * kTicksPerSecond / std::int64_t(GST_SECOND);
}
std::int64_t TicksToNs(std::int64_t ticks)
{
    return ticks * std::int64_t(GST_SECOND) / kTicksPerSecond;
}

// Our timeline position that the pipeline plays now, plus the margin; -1 without a clock.
std::int64_t RunningTarget(DvdSrc* self)
{
    const State& st = *self->state;
    const std::int64_t running = RunningNs(self);
    if (running < 0)
        return -1;
    const double played = double(running - st.segBaseNs) * st.segRate;
    return kFirstScr + NsToTicks(st.segStartNs + std::int64_t(played)) +
           std::int64_t(double(kResyncMargin) * st.segRate);
}

void PushEvent(DvdSrc* self, GstEvent* event)
{
    gst_pad_push_event(SrcPad(self), event);
}

GstStructure* MessageOf(const DvdItem& item)
{
    GstStructure* s = gst_structure_new(kDvdMessageName, "kind", G_TYPE_INT, int(item.kind),
                                        "value", G_TYPE_INT, item.value, nullptr);
    if (item.kind == DvdItem::Time)
        gst_structure_set(s, "hours", G_TYPE_INT, int(item.time.hours), "minutes", G_TYPE_INT,
                          int(item.time.minutes), "seconds", G_TYPE_INT, int(item.time.seconds),
                          "frames", G_TYPE_INT, int(item.time.frames), nullptr);
    if (item.kind == DvdItem::StillOn)
        gst_structure_set(s, "seconds", G_TYPE_INT, item.physical, nullptr);
    return s;
}

void Post(DvdSrc* self, const DvdItem& item)
{
    gst_element_post_message(GST_ELEMENT(self),
                             gst_message_new_element(GST_OBJECT(self), MessageOf(item)));
}

// Where the playback is (domain, title, chapter, time) is told when the picture gets there, not
// when it is read, which is up to the video queue's length earlier: the item goes downstream with
// the pictures and the graph posts it from the video sink's input. The latest of each kind is kept
// for the new place after a flush.
void PostWhenShown(DvdSrc* self, const DvdItem& item)
{
    State& st = *self->state;
    GstEvent* event = gst_event_new_custom(GST_EVENT_CUSTOM_DOWNSTREAM, MessageOf(item));
    if (item.kind == DvdItem::DomainChange)
        State::Keep(st.domain, event);
    else if (item.kind == DvdItem::TitleChange)
        State::Keep(st.title, event);
    else if (item.kind == DvdItem::ChapterStart)
        State::Keep(st.chapter, event);
    PushEvent(self, event);
}

// Tells the demuxer every stream the disc has, once, so that it makes all their pads before data
// comes: the palette and highlight events reach only pads that exist, and the demuxer adds no
// pads after it has announced its last one.
void SendLanguageCodes(DvdSrc* self)
{
    State& st = *self->state;
    if (st.langCodes)
        return;
    GstStructure* s = gst_structure_new("application/x-gst-dvd", "event", G_TYPE_STRING,
                                        "dvd-lang-codes", nullptr);
    int index = 0;
    for (const auto& [format, stream] : st.nav->DiscAudioStreams()) {
        if (index >= 64)
            break;
        gchar* name = g_strdup_printf("audio-%d-format", index);
        gst_structure_set(s, name, G_TYPE_INT, format, nullptr);
        g_free(name);
        name = g_strdup_printf("audio-%d-stream", index);
        gst_structure_set(s, name, G_TYPE_INT, stream, nullptr);
        g_free(name);
        ++index;
    }
    // A menu's highlight lives in subpicture stream 0 even where the domain declares none.
    for (int i = 0; i < std::max(st.nav->DiscSubpictureStreams(), 1); ++i) {
        gchar* name = g_strdup_printf("subpicture-%d-format", i);
        gst_structure_set(s, name, G_TYPE_INT, 0, nullptr);
        g_free(name);
        name = g_strdup_printf("subpicture-%d-stream", i);
        gst_structure_set(s, name, G_TYPE_INT, i, nullptr);
        g_free(name);
    }
    GstEvent* event = DvdEvent(s);
    State::Keep(st.langCodes, event);
    PushEvent(self, event);
}

// After a flush downstream: the segment and everything dvdspu must know again.
void Resend(DvdSrc* self)
{
    State& st = *self->state;
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    segment.rate = st.segRate;
    segment.start = guint64(st.segStartNs);
    segment.time = guint64(st.segStartNs);
    segment.position = guint64(st.segStartNs);
    segment.base = guint64(st.segBaseNs);
    // Faster than normal: key frames only, which any machine decodes in time.
    if (st.segRate > 1.0)
        segment.flags = GstSegmentFlags(segment.flags | GST_SEGMENT_FLAG_TRICKMODE_KEY_UNITS);
    PushEvent(self, gst_event_new_segment(&segment));
    // dvdspu stays in its still mode until told otherwise: a still-off lost in the flush would
    // freeze the picture.
    for (const GstEventPtr* e : {&st.clut, &st.track, &st.highlight, &st.stillState, &st.scan,
                                 &st.domain, &st.title, &st.chapter})
        if (*e)
            PushEvent(self, gst_event_ref(e->get()));
}

// The running time at which our timeline's `ticks` play, in the current segment.
std::int64_t RunningAt(const State& st, std::int64_t ticks)
{
    const double into = double(TicksToNs(ticks - kFirstScr) - st.segStartNs) / st.segRate;
    return st.segBaseNs + std::max<std::int64_t>(0, std::int64_t(into));
}

// The title time of the VOBU just read, told at once with the running time at which its first
// picture shows ("due", -1 when unknown) and the flush it belongs to ("epoch"): the player's time
// display runs from it with the pipeline's clock, to the frame. (Sent with the pictures, the
// marker would pass the decoders ahead of them by their delay and reorder.)
void PostTime(DvdSrc* self, const DvdItem& item)
{
    const State& st = *self->state;
    GstStructure* s = MessageOf(item);
    gst_structure_set(s, "due", G_TYPE_INT64, st.vobuStart >= 0 ? RunningAt(st, st.vobuStart) : -1,
                      "epoch", G_TYPE_INT, st.epoch, nullptr);
    gst_element_post_message(GST_ELEMENT(self), gst_message_new_element(GST_OBJECT(self), s));
}

// Tells the graph the audio stream in force, to be heard from `dueNs` (running time; -1: now).
void ChooseAudio(DvdSrc* self, std::int64_t dueNs)
{
    State& st = *self->state;
    if (st.audioId >= 0 && st.chooseAudio)
        st.chooseAudio(DvdAudioChoice{st.audioId, ++st.audioSeq, dueNs});
}

// A jump or a new rate: everything downstream goes and the pipeline's running time starts again
// from 0, as after a flushing seek, with the new place in a segment at the current rate
// (backward scans play forward snippets). Our timeline itself goes on from where it was.
void Flush(DvdSrc* self, int number)
{
    State& st = *self->state;
    const std::int64_t at = st.lastEnd;
    GST_DEBUG_OBJECT(self, "flush; new place at %" G_GINT64_FORMAT " ms, rate %f", at / 90,
                     st.rate);
    PushEvent(self, gst_event_new_flush_start());
    PushEvent(self, gst_event_new_flush_stop(TRUE));
    st.segRate = st.rate > 0 ? st.rate : 1.0;
    st.segStartNs = TicksToNs(at - kFirstScr);
    st.segBaseNs = 0;
    Resend(self);
    // After the segment (before it the demuxer does not pass events on). The navigator's flushes
    // are numbered from 1; the source's own (a new rate) carry 0.
    if (number > 0)
        PushEvent(self, gst_event_new_custom(GST_EVENT_CUSTOM_DOWNSTREAM,
                                             gst_structure_new(kDvdFlushedEvent, "number",
                                                               G_TYPE_INT, number, nullptr)));
    st.resync = true;
    st.awaitNav = true;
    st.flushedAt = at;
    st.stillEndNs = -1;
    st.resumeAtNs = -1;
    st.held.reset();
    // The demultiplexer starts afresh too: the new place's first clock reference is no step.
    st.lastScr = -1;
    ++st.epoch;
    st.vobuStart = -1;
    // A choice still waiting for its place was made before the jump: it holds from here on.
    ChooseAudio(self, -1);
}

// A timed still's time runs from when its last picture has been on screen for its frame, that is
// the read-ahead from now, and is counted in running time (a pause holds it too). The navigator
// is told to end it kStillEarly before that time runs out, so that the place after it is read
// and placed in time: its first picture is then due at the still's end, not later by the
// source's margin and the VOBU's multiplexing lead.
void TellStillShows(DvdSrc* self, int seconds)
{
    State& st = *self->state;
    const std::int64_t now = RunningNs(self);
    const std::int64_t due = RunningAt(st, st.lastEnd);
    const std::int64_t ahead = std::max<std::int64_t>(0, now >= 0 ? due - now : due);
    GST_DEBUG_OBJECT(self, "the still shows in %" G_GINT64_FORMAT " ms", ahead / GST_MSECOND);
    if (seconds >= kInfiniteStillSeconds) {
        st.stillEndNs = -1;
        return;
    }
    st.stillEndNs = due + seconds * std::int64_t(GST_SECOND);
    st.nav->PostStillShowsIn(int((ahead - kStillEarly) / GST_MSECOND));
}

// Our timeline's place that plays at `runningNs` in the current segment (0: none when -1).
std::int64_t TicksAtRunning(const State& st, std::int64_t runningNs)
{
    if (runningNs < 0)
        return 0;
    const double played = double(runningNs - st.segBaseNs) * st.segRate;
    return kFirstScr + NsToTicks(st.segStartNs + std::int64_t(played));
}

void SetStill(DvdSrc* self, bool on)
{
    State& st = *self->state;
    GST_DEBUG_OBJECT(self, "still %s", on ? "on" : "off");
    st.still = on;
    st.lastPadding = std::chrono::steady_clock::now();
    if (!on)
        st.resync = true; // the still lasted: the next data goes to the current time
    GstEvent* event =
        DvdEvent(gst_structure_new("application/x-gst-dvd", "event", G_TYPE_STRING, "dvd-still",
                                   "still-state", G_TYPE_BOOLEAN, on ? TRUE : FALSE, nullptr));
    State::Keep(st.stillState, event);
    PushEvent(self, event);
}

// A pack with only padding and the clock reference `scr`.
GstBuffer* PaddingPackAt(DvdSrc* self, std::int64_t scr)
{
    State& st = *self->state;
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, kPack, nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    std::uint8_t* p = map.data;
    std::memset(p, 0xFF, kPack);
    const std::uint8_t header[14] = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0x01, 0x89, 0xC3, 0xF8};
    std::memcpy(p, header, sizeof header);
    WriteScr(p + 4, Wrapped(scr));
    const std::uint8_t padding[6] = {0, 0, 1, 0xBE, (kPack - 20) >> 8, (kPack - 20) & 0xFF};
    std::memcpy(p + 14, padding, sizeof padding);
    gst_buffer_unmap(buffer, &map);
    st.lastScr = scr;
    st.lastEnd = std::max(st.lastEnd, scr);
    return buffer;
}

// A pack with only padding whose clock reference is the running time now.
GstBuffer* PaddingPack(DvdSrc* self)
{
    State& st = *self->state;
    const std::int64_t target = RunningTarget(self);
    if (target < 0 || target - kResyncMargin <= st.lastScr)
        return nullptr;
    return PaddingPackAt(self, target - kResyncMargin);
}

// Drops packs of unselected streams and rewrites the time stamps of the others. False: drop.
bool Retime(DvdSrc* self, std::uint8_t* p)
{
    State& st = *self->state;
    if (!IsPackHeader(p))
        return false;
    const std::int64_t scr = ReadScr(p + 4);
    if (IsNavPack(p)) {
        pci_t pci;
        navRead_PCI(&pci, p + 0x2D);
        const std::int64_t start = pci.pci_gi.vobu_s_ptm;
        const std::int64_t end = pci.pci_gi.vobu_e_ptm;
        if (!st.mapped || st.resync || start != st.expected) {
            // A new piece of timeline: its first picture follows what was sent before, or the
            // running time after a jump or a still. After a flush the first picture is due at
            // the segment's start, that is at once: its packs' clock references fall before it
            // (nothing downstream waits on them), not the VOBU's multiplexing lead after it.
            std::int64_t at = st.mapped ? st.lastEnd : kFirstScr + Delta(start, scr);
            if (st.flushedAt >= 0)
                at = st.flushedAt;
            else if (st.resync)
                at = std::max({at, RunningTarget(self) + Delta(start, scr),
                               TicksAtRunning(st, st.resumeAtNs)});
            st.resumeAtNs = -1;
            st.flushedAt = -1;
            st.inBase = scr;
            st.outBase = at - Delta(start, scr);
            if (!st.mapped)
                st.outBase = kFirstScr;
            GST_DEBUG_OBJECT(self,
                             "new timeline piece: VOBU %" G_GINT64_FORMAT
                             " (expected %" G_GINT64_FORMAT ", resync %d) at %" G_GINT64_FORMAT
                             " ms, last end %" G_GINT64_FORMAT " ms",
                             start, st.expected, st.resync ? 1 : 0,
                             (st.outBase + Delta(start, scr)) / 90, st.lastEnd / 90);
            st.mapped = true;
            st.resync = false;
        }
        st.awaitNav = false;
        st.expected = end;
        st.vobuStart = st.outBase + Delta(start, st.inBase);
        st.lastEnd = std::max(st.lastEnd, st.outBase + Delta(end, st.inBase));
    }
    // Stamped with the last mapping, they would jump the stream's clock by the distance between
    // the two places; mpegpsdemux corrects such a jump by an offset it keeps across flushes, and
    // every later picture would then be clipped.
    if (!st.mapped || st.awaitNav)
        return false;
    auto map = [&](std::int64_t t) { return Wrapped(st.outBase + Delta(t, st.inBase)); };
    const std::int64_t newScr = st.outBase + Delta(scr, st.inBase);
    WriteScr(p + 4, Wrapped(newScr));
    st.packScr = newScr;

    std::size_t at = 14 + (p[13] & 0x07);
    while (at + 6 <= kPack) {
        std::uint8_t* pes = p + at;
        if (pes[0] != 0 || pes[1] != 0 || pes[2] != 1)
            break;
        const int id = pes[3];
        const std::size_t length = Be16(pes + 4);
        const bool timed = id == 0xBD || (id >= 0xC0 && id <= 0xEF);
        if (timed && at + 9 <= kPack && (pes[6] & 0xC0) == 0x80) {
            const int flags = pes[7] >> 6;
            const std::size_t headerLength = pes[8];
            if (id == 0xBD && at + 9 + headerLength < kPack) {
                const int sub = pes[9 + headerLength];
                const bool spu = (sub >= 0x20 && sub <= 0x3F);
                if (spu && sub != st.selection.subpicture)
                    return false;
            }
            if ((flags & 0x2) && at + 14 <= kPack)
                WritePts(pes + 9, map(ReadPts(pes + 9)));
            if (flags == 0x3 && at + 19 <= kPack)
                WritePts(pes + 14, map(ReadPts(pes + 14)));
        }
        at += 6 + length;
    }
    return true;
}

// ---------------------------------------------------------------- GstBaseSrc methods

GstFlowReturn Create(GstPushSrc* src, GstBuffer** out)
{
    DvdSrc* self = Self(src);
    State& st = *self->state;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(st.lock);
            if (st.flushing)
                return GST_FLOW_FLUSHING;
        }
        if (st.held) {
            if (st.heldScr - st.lastScr > kMaxScrStep) {
                *out = PaddingPackAt(self, st.lastScr + kBridgeStep);
                return GST_FLOW_OK;
            }
            st.lastScr = std::max(st.lastScr, st.heldScr);
            *out = st.held.release();
            return GST_FLOW_OK;
        }
        DvdItem item;
        if (!st.nav->NextItem(item, 50)) {
            if (!st.nav->IsOpen())
                return GST_FLOW_EOS;
            if (st.still && std::chrono::steady_clock::now() - st.lastPadding >= kStillTick) {
                st.lastPadding = std::chrono::steady_clock::now();
                if (GstBuffer* padding = PaddingPack(self)) {
                    *out = padding;
                    return GST_FLOW_OK;
                }
            }
            continue;
        }
        switch (item.kind) {
        case DvdItem::Block: {
            if (item.data.size() != kPack || !Retime(self, item.data.data()))
                continue;
            GstBuffer* buffer = gst_buffer_new_allocate(nullptr, kPack, nullptr);
            gst_buffer_fill(buffer, 0, item.data.data(), kPack);
            if (st.lastScr >= 0 && st.packScr - st.lastScr > kMaxScrStep) {
                GST_DEBUG_OBJECT(
                    self, "clock reference %" G_GINT64_FORMAT " ms ahead: bridged with padding",
                    (st.packScr - st.lastScr) / 90);
                st.held.reset(buffer);
                st.heldScr = st.packScr;
                continue;
            }
            st.lastScr = std::max(st.lastScr, st.packScr);
            *out = buffer;
            return GST_FLOW_OK;
        }
        case DvdItem::Flush:
            Flush(self, item.value);
            break;
        case DvdItem::Rate: {
            st.rate = item.rate;
            // The sound keeps flowing, so that its sink can always preroll, but is not heard.
            GstEvent* event =
                gst_event_new_custom(GST_EVENT_CUSTOM_DOWNSTREAM,
                                     gst_structure_new(kDvdScanEvent, "scanning", G_TYPE_BOOLEAN,
                                                       st.rate != 1.0 ? TRUE : FALSE, nullptr));
            State::Keep(st.scan, event);
            gst_event_unref(event);
            Flush(self, 0);
            break;
        }
        case DvdItem::VideoChange:
            SendLanguageCodes(self);
            break;
        case DvdItem::Clut: {
            GstStructure* s = gst_structure_new("application/x-gst-dvd", "event", G_TYPE_STRING,
                                                "dvd-spu-clut-change", nullptr);
            for (int i = 0; i < 16; ++i) {
                gchar* name = g_strdup_printf("clut%02d", i);
                gst_structure_set(s, name, G_TYPE_INT, static_cast<int>(item.clut[i]), nullptr);
                g_free(name);
            }
            GstEvent* event = DvdEvent(s);
            State::Keep(st.clut, event);
            PushEvent(self, event);
            break;
        }
        case DvdItem::Highlight: {
            GstStructure* s =
                item.value > 0
                    ? gst_structure_new("application/x-gst-dvd", "event", G_TYPE_STRING,
                                        "dvd-spu-highlight", "button", G_TYPE_INT, item.value,
                                        "palette", G_TYPE_INT, static_cast<int>(item.palette), "sx",
                                        G_TYPE_INT, item.x0, "sy", G_TYPE_INT, item.y0, "ex",
                                        G_TYPE_INT, item.x1, "ey", G_TYPE_INT, item.y1, nullptr)
                    : gst_structure_new("application/x-gst-dvd", "event", G_TYPE_STRING,
                                        "dvd-spu-reset-highlight", nullptr);
            GstEvent* event = DvdEvent(s);
            State::Keep(st.highlight, event);
            PushEvent(self, event);
            Post(self, item);
            break;
        }
        case DvdItem::AudioStream: {
            int base = 0x80;
            switch (item.format) {
            case DvdAudioFormat::Dts:
                base = 0x88;
                break;
            case DvdAudioFormat::Lpcm:
                base = 0xA0;
                break;
            case DvdAudioFormat::Mpeg1:
            case DvdAudioFormat::Mpeg1Drc:
            case DvdAudioFormat::Mpeg2:
            case DvdAudioFormat::Mpeg2Drc:
                base = 0xC0;
                break;
            default:
                break;
            }
            const int id = item.physical >= 0 ? base + (item.physical & 0x07) : -1;
            if (id >= 0) {
                st.audioId = id;
                // The disc's own change is heard where it is in the stream: after what was read
                // before it has been played. The user hears a choice of theirs at once.
                ChooseAudio(self, item.user ? -1 : RunningAt(st, st.lastEnd));
            }
            Post(self, item);
            break;
        }
        case DvdItem::SubpictureStream: {
            st.selection.subpicture = 0x20 + (item.physical & 0x1F);
            const bool forcedOnly = (item.physical & 0x80) != 0;
            GstEvent* event = DvdEvent(gst_structure_new(
                "application/x-gst-dvd", "event", G_TYPE_STRING, "dvd-set-subpicture-track",
                "forced-only", G_TYPE_BOOLEAN, forcedOnly ? TRUE : FALSE, nullptr));
            State::Keep(st.track, event);
            PushEvent(self, event);
            Post(self, item);
            break;
        }
        case DvdItem::StillOn:
            TellStillShows(self, item.physical);
            SetStill(self, true);
            Post(self, item);
            break;
        case DvdItem::StillOff:
            // A still the user ends goes on at once; one that has run out at its end.
            st.resumeAtNs = item.value == 1 ? st.stillEndNs : -1;
            st.stillEndNs = -1;
            SetStill(self, false);
            Post(self, item);
            break;
        case DvdItem::DomainChange:
            // The end of the disc's program comes with no picture after it (the video decoder
            // would hold the item for good): it is told now, and the player stops once what was
            // read before it has played.
            if (item.value == int(DvdDomain::Stop)) {
                Post(self, item);
                break;
            }
            PostWhenShown(self, item);
            break;
        case DvdItem::TitleChange:
        case DvdItem::ChapterStart:
            PostWhenShown(self, item);
            break;
        case DvdItem::Time:
            PostTime(self, item);
            break;
        default:
            Post(self, item);
            break;
        }
    }
}

gboolean Unlock(GstBaseSrc* src)
{
    State& st = *Self(src)->state;
    std::lock_guard<std::mutex> lock(st.lock);
    st.flushing = true;
    return TRUE;
}

gboolean UnlockStop(GstBaseSrc* src)
{
    State& st = *Self(src)->state;
    std::lock_guard<std::mutex> lock(st.lock);
    st.flushing = false;
    return TRUE;
}

gboolean IsSeekable(GstBaseSrc*)
{
    return FALSE;
}

void Finalize(GObject* object)
{
    delete Self(object)->state;
    G_OBJECT_CLASS(gParentClass)->finalize(object);
}

void ClassInit(gpointer klass, gpointer)
{
    gParentClass = static_cast<GstElementClass*>(g_type_class_peek_parent(klass));
    G_OBJECT_CLASS(klass)->finalize = Finalize;
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element, "DVD navigator source", "Source/File/DVD",
                                          "Plays a DVD-Video volume through the player's navigator",
                                          "Marvolin");
    gst_element_class_add_static_pad_template(element, &kSrcTemplate);
    GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
    base->unlock = Unlock;
    base->unlock_stop = UnlockStop;
    base->is_seekable = IsSeekable;
    GST_PUSH_SRC_CLASS(klass)->create = Create;
}

void InstanceInit(GTypeInstance* instance, gpointer)
{
    DvdSrc* self = Self(instance);
    self->state = new State;
    gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_TIME);
    gst_base_src_set_live(GST_BASE_SRC(self), FALSE);
}

GType SourceType()
{
    static GType type = [] {
        const GTypeInfo info = {
            sizeof(DvdSrcClass), nullptr, nullptr,      ClassInit, nullptr, nullptr,
            sizeof(DvdSrc),      0,       InstanceInit, nullptr};
        return g_type_register_static(GST_TYPE_PUSH_SRC, "MarvolinDvdSrc", &info, GTypeFlags(0));
    }();
    return type;
}
} // namespace

bool RegisterDvdSource()
{
    GST_DEBUG_CATEGORY_INIT(dvdsrc_debug, "marvolindvdsrc", 0, "DVD navigator source");
    static const bool registered =
        gst_element_register(nullptr, "marvolindvdsrc", GST_RANK_NONE, SourceType());
    return registered;
}

void SetDvdSourceAudioChoice(GstElement* source, std::function<void(const DvdAudioChoice&)> choose)
{
    if (source && G_TYPE_CHECK_INSTANCE_TYPE(source, SourceType()))
        Self(source)->state->chooseAudio = std::move(choose);
}

GstElement* MakeDvdSource(DvdNavigator* navigator, const char* name)
{
    if (!navigator || !RegisterDvdSource())
        return nullptr;
    GstElement* element = gst_element_factory_make("marvolindvdsrc", name);
    if (element)
        Self(element)->state->nav = navigator;
    return element;
}
