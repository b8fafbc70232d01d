// Our GStreamer source element over a DvdNavigator ("marvolindvdsrc", registered inside the
// program). It takes the navigator's items on its streaming thread and turns them into an MPEG
// program stream that mpegpsdemux can follow across cells, jumps and stills:
//
// - Timeline: every pack's SCR and every PES header's PTS/DTS are rewritten so that time only
//   moves forward, without the jumps a disc has between cells and after jumps (mpegpsdemux
//   re-bases silently on jumps of more than a second).
// - Streams: packs of subpicture streams other than the selected one are dropped here, in stream
//   order, so a selection takes effect where it was made in the stream. Every audio stream goes
//   on; the audio choice goes to the graph with the running time it is due at.
// - Jumps: a Flush item becomes a flush downstream, then the segment, palette, highlight and
//   subpicture track again; the new place is timed from the pipeline's running time.
// - Stills: while the navigator holds a still, padding packs keep the clock reference moving, so
//   the demuxer sends gap events on every stream and every sink prerolls.
// - Palette, highlight and subpicture track go to dvdspu as in-stream events.
// - Scans: a segment at the rate; the sound goes on (every sink must be able to preroll) with
//   kDvdScanEvent asking the graph to mute it.
// - Navigator markers (domain, title, chapter, time, still, errors) are posted on the bus as
//   element messages named "marvolin-dvd", at the place in the stream where they happened.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <functional>

class DvdNavigator;

// Registers the element type once; false when GStreamer is missing pieces.
bool RegisterDvdSource();
// A new source element reading from `navigator`, which must outlive the element's streaming.
GstElement* MakeDvdSource(DvdNavigator* navigator, const char* name);

// The fields of a "marvolin-dvd" message: "kind" (int, DvdItem::Kind), "value" (int), and for
// Time items "hours", "minutes", "seconds", "frames" (int); StillOn adds "seconds" (255: until
// the user acts).
constexpr const char* kDvdMessageName = "marvolin-dvd";
// Domain, title, chapter and time items come as in-stream events with the same structure, to be
// posted when the picture reaches them (DvdGraph does, at the video sink).

// An audio stream choice: `id` is the stream's id in the program stream (0x80+n AC-3, 0x88+n
// DTS, 0xA0+n LPCM, 0xC0+n MPEG); `seq` grows with each choice; `dueNs` is the running time from
// which it is heard, -1 for at once (the user's choices, and after jumps).
struct DvdAudioChoice {
    int id = -1;
    int seq = 0;
    std::int64_t dueNs = -1;
};
// Called on the source's streaming thread with every audio stream choice it reads, and again after
// each flush. Set before the element streams.
void SetDvdSourceAudioChoice(GstElement* source, std::function<void(const DvdAudioChoice&)> choose);
// In-stream event on every rate change and after flushes: "scanning" (boolean), while the sound
// is to be muted.
constexpr const char* kDvdScanEvent = "marvolin/dvd-scan";
// In-stream event right after each flush: "number" (int), the navigator's number of that flush.
constexpr const char* kDvdFlushedEvent = "marvolin/dvd-flushed";
