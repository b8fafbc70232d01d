#include "dvd/DvdGraph.h"

#include "dvd/DvdNavigator.h"
#include "dvd/DvdSource.h"

#include <gst/audio/gstaudiobasesink.h>
#include <gst/base/gstbasesink.h>
#include <gst/video/video-anc.h>

#include <algorithm>
#include <chrono>

namespace {
// Elements are owned here until a bin takes them: one that is not used goes with its pointer.
GstElementPtr Make(const char* factory, const char* name, QStringList* missing)
{
    GstElementPtr element = MakeElement(factory, name);
    if (!element && missing)
        missing->append(QString::fromLatin1(factory));
    return element;
}

// The decoder of highest rank that takes `caps` (so that decoders registered by the player
// come first); nullptr when there is none.
GstElementPtr MakeDecoder(const char* caps, const char* name)
{
    GList* all =
        gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODER, GST_RANK_MARGINAL);
    GstCapsPtr wanted(gst_caps_from_string(caps));
    GList* fitting = gst_element_factory_list_filter(all, wanted.get(), GST_PAD_SINK, FALSE);
    fitting = g_list_sort(fitting, gst_plugin_feature_rank_compare_func);
    GstElement* element = nullptr;
    for (GList* f = fitting; f && !element; f = f->next)
        element = gst_element_factory_create(GST_ELEMENT_FACTORY(f->data), name);
    gst_plugin_feature_list_free(fitting);
    gst_plugin_feature_list_free(all);
    return AdoptElement(element);
}

// liba52 (a52dec) reads past its input on some cut frames, as a jump's flush makes them; where
// libav's AC-3 decoder is there it is taken instead. A decoder of the player's own still wins.
GstElementPtr MakeAc3Decoder(const char* caps)
{
    GstElementPtr decoder = MakeDecoder(caps, nullptr);
    GstElementFactory* factory = decoder ? gst_element_get_factory(decoder.get()) : nullptr;
    if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "a52dec") == 0) {
        if (GstElementPtr safer = MakeElement("avdec_ac3", nullptr))
            return safer;
    }
    return decoder;
}

constexpr const char* kMpeg2Video = "video/mpeg, mpegversion=(int)2, systemstream=(boolean)false";
constexpr const char* kAc3 = "audio/x-ac3";
constexpr const char* kDts = "audio/x-dts";
// DVD-Video carries MPEG audio as layer II.
constexpr const char* kMpegAudio =
    "audio/mpeg, mpegversion=(int)1, layer=(int)2, parsed=(boolean)true";
constexpr const char* kLpcm = "audio/x-lpcm";
// How far the demuxer reads ahead of the picture being shown.
constexpr gint64 kVideoReadAhead = 1500 * GST_MSECOND;
constexpr gint64 kScanReadAhead = 400 * GST_MSECOND;
// What every audio branch gives the selector (DVD-Video audio is 48 or 96 kHz).
constexpr const char* kCommonAudio =
    "audio/x-raw, format=(string)F32LE, layout=(string)interleaved, rate=(int)48000";

bool LinkPads(GstPad* from, GstElement* to, const char* sinkName)
{
    GstPadPtr sink(gst_element_get_static_pad(to, sinkName));
    return sink && gst_pad_link(from, sink.get()) == GST_PAD_LINK_OK;
}

} // namespace

DvdGraph::~DvdGraph()
{
    Release();
}

void DvdGraph::Release()
{
    if (mPipeline) {
        // Inactive audio streams may be waiting on the audio sink's clock, which stops with the
        // sink: wake them before the state change takes their stream locks.
        std::vector<GstPadPtr> inputs;
        {
            std::lock_guard<std::mutex> lock(mLock);
            for (const auto& entry : mSelectorPads)
                inputs.emplace_back(GST_PAD(gst_object_ref(entry.input.get())));
        }
        for (const GstPadPtr& input : inputs)
            gst_pad_send_event(input.get(), gst_event_new_flush_start());
        gst_element_set_state(mPipeline.get(), GST_STATE_NULL);
    }
    if (mNavigator)
        mNavigator->SetRoomHandler(nullptr);
    mNavigator = nullptr;
    mSignals.DisconnectAll();
    mPipeline.reset();
    mVideoQueue = mSubpictureFunnel = mAudioSelector = mVolume = mPanorama = mColour = nullptr;
    mCaptions = nullptr;
    std::lock_guard<std::mutex> lock(mLock);
    mAudioBranches.clear();
    mSelectorPads.clear();
    mAudioDevice.reset();
    mPaceOffset = 0;
    mAudioSeq = -1;
    mPending = {};
    mActiveInput = nullptr;
    mHeardUntil = -1;
    mCatchingUp = false;
    mAudioOut = nullptr;
    mStaleBaseTime = GST_CLOCK_TIME_NONE;
    mSoundFlushing = false;
    mVideoBound = 0;
    mFlushAtQueue = 0;
    mRoomFor = 0;
    mRoomForChoice = false;
}

DvdGraph::BuildResult DvdGraph::Build(DvdNavigator& navigator, GstElement* videoSink,
                                      GstElement* audioSink, QStringList* missing)
{
    Release();
    QStringList absent;
    mPipeline = AdoptElement(gst_pipeline_new("DVD Graph"));
    // The graph runs on the system clock, always, and the audio sink follows it
    // (FollowSystemClock). Left to itself a pipeline picks the device's clock or not by whether
    // the device's buffer is ready at the first start of play, and the device's clock is no good
    // as the graph's: it stood still for the first 1.6 s of play on an idle sound server, and for
    // good after some pauses and backward scans.
    {
        GstClock* system = gst_system_clock_obtain();
        gst_pipeline_use_clock(GST_PIPELINE(mPipeline.get()), system);
        gst_object_unref(system);
    }
    mSignals.Connect(mPipeline.get(), "deep-element-added", G_CALLBACK(&DvdGraph::OnElementAdded),
                     this);
    GstBin* bin = GST_BIN(mPipeline.get());

    GstElementPtr source = AdoptElement(MakeDvdSource(&navigator, "DVD Navigator"));
    if (source)
        SetDvdSourceAudioChoice(source.get(), [this](const DvdAudioChoice& c) { ChooseAudio(c); });
    GstElementPtr demux = Make("mpegpsdemux", "MPEG-2 Demultiplexer", &absent);
    GstElementPtr videoDecoder = MakeDecoder(kMpeg2Video, "Video Decoder");
    if (!source || !demux) {
        if (missing)
            *missing = absent;
        mPipeline.reset();
        return BuildResult::MissingElements;
    }
    gst_bin_add_many(bin, source.get(), demux.get(), nullptr);
    gst_element_link(source.get(), demux.get());
    if (!videoDecoder) {
        // Without an MPEG-2 decoder nothing of a DVD can be seen.
        if (missing)
            *missing = QStringList{QStringLiteral("avdec_mpeg2video")};
        mPipeline.reset();
        return BuildResult::NoVideoDecoder;
    }

    // Video and subpictures.
    GstElementPtr videoQueue = Make("queue", "Video Queue", &absent);
    GstElementPtr parse = Make("mpegvideoparse", "MPEG-2 Video Parser", &absent);
    GstElementPtr spu = Make("dvdspu", "Subpicture Decoder", &absent);
    GstElementPtr spuFunnel = Make("funnel", "Subpicture Streams", &absent);
    GstElementPtr spuQueue = Make("queue", "Subpicture Queue", &absent);
    GstElementPtr convert = Make("videoconvert", "Color Space Converter", &absent);
    // Brightness and colour of the picture; without it the picture plays as decoded.
    GstElementPtr colour = MakeElement("videobalance", "Colour Controls");
    // Line 21 captions drawn over the picture, off until asked for; without it there are none.
    GstElementPtr captions = MakeElement("textoverlay", "Closed Captions");
    // One thread decodes a disc's pictures (720 x 576 at most) in real time many times over;
    // left automatic, libav starts one per core, each with pictures of its own in flight.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(videoDecoder.get()), "max-threads"))
        g_object_set(videoDecoder.get(), "max-threads", 1, nullptr);
    gst_bin_add(bin, videoDecoder.get());
    // A disc multiplexes its pictures up to a second ahead of the sound that plays with them, so
    // the demuxer must read that far ahead of the picture for the sound to come in time. The
    // queue is bounded by time alone: a picture comes in many small packets, and a count of them
    // would stop the demuxer half a second short.
    if (videoQueue) {
        g_object_set(videoQueue.get(), "max-size-time", guint64(kVideoReadAhead),
                     "max-size-buffers", 0u, "max-size-bytes", 0u, nullptr);
        // Scans are silent and measured in running time: they read less far ahead.
        GstPadPtr input(gst_element_get_static_pad(videoQueue.get(), "sink"));
        gst_pad_add_probe(
            input.get(),
            GstPadProbeType(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_BUFFER),
            &DvdGraph::OnVideoQueueInput, this, nullptr);
        mVideoBound = kVideoReadAhead;
    }
    if (videoQueue && parse && convert && videoSink) {
        // The bin takes its own reference of each; the sinks stay their owners' too.
        gst_bin_add_many(bin, videoQueue.get(), parse.get(), convert.get(), videoSink, nullptr);
        gst_element_link_many(videoQueue.get(), parse.get(), videoDecoder.get(), nullptr);
        // The decoder hands each picture's caption data on with it: read where the overlay
        // takes the picture, so the text set is drawn on that very picture.
        GstElement* pictures = videoDecoder.get();
        if (captions) {
            g_object_set(captions.get(), "silent", TRUE, "font-desc", "Monospace Bold 20",
                         "shaded-background", TRUE, "halignment", 1 /* center */, "valignment",
                         1 /* bottom */, "line-alignment", 0 /* left */, "wait-text", FALSE,
                         nullptr);
            gst_bin_add(bin, captions.get());
            gst_element_link(videoDecoder.get(), captions.get());
            GstPadPtr input(gst_element_get_static_pad(captions.get(), "video_sink"));
            gst_pad_add_probe(
                input.get(),
                GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                &DvdGraph::OnCaptionInput, this, nullptr);
            mCaptions = captions.get();
            pictures = captions.get();
        }
        if (spu && spuFunnel && spuQueue) {
            gst_bin_add_many(bin, spu.get(), spuFunnel.get(), spuQueue.get(), nullptr);
            GstPadPtr decoded(gst_element_get_static_pad(pictures, "src"));
            LinkPads(decoded.get(), spu.get(), "video");
            // dvdspu hands some of its subpicture input on to the picture's sink pad, which the
            // picture's thread holds while it waits in preroll. From the demuxer's thread that
            // wait would stop the sound that the preroll waits for; the queue gives the
            // subpictures a thread of their own, without bounds (the video queue bounds what
            // the demuxer reads).
            g_object_set(spuQueue.get(), "max-size-time", guint64(0), "max-size-buffers", 0u,
                         "max-size-bytes", 0u, nullptr);
            GstPadPtr merged(gst_element_get_static_pad(spuFunnel.get(), "src"));
            LinkPads(merged.get(), spuQueue.get(), "sink");
            GstPadPtr queued(gst_element_get_static_pad(spuQueue.get(), "src"));
            LinkPads(queued.get(), spu.get(), "subpicture");
            gst_element_link(spu.get(), convert.get());
            mSubpictureFunnel = spuFunnel.get();
        } else {
            // No subpictures and no menu highlights, but the picture still plays.
            gst_element_link(pictures, convert.get());
        }
        if (colour) {
            gst_bin_add(bin, colour.get());
            gst_element_link_many(convert.get(), colour.get(), videoSink, nullptr);
            mColour = colour.get();
        } else {
            gst_element_link(convert.get(), videoSink);
        }
        mVideoQueue = videoQueue.get();
        mNavigator = &navigator;
        navigator.SetRoomHandler([this](int flush) { MakeRoom(flush); });
        // The source's place items are posted as their picture is shown.
        GstPadPtr shown(gst_element_get_static_pad(videoSink, "sink"));
        if (shown)
            gst_pad_add_probe(shown.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
                              &DvdGraph::OnShownEvent, nullptr, nullptr);
    }

    // Audio: the branches come with the demuxer's streams; this is their common end. Every
    // stream is decoded and each branch lets its sound out when it is due, so the selector
    // passes the chosen one and a switch goes on at the place being played.
    GstElementPtr audioSelector = Make("input-selector", "Audio Streams", &absent);
    if (audioSelector)
        g_object_set(audioSelector.get(), "sync-streams", FALSE, nullptr);
    GstElementPtr audioConvert = Make("audioconvert", "Audio Converter", &absent);
    GstElementPtr volume = Make("volume", "Volume", &absent);
    GstElementPtr panorama = Make("audiopanorama", "Balance", &absent);
    if (audioSelector && audioConvert && volume && panorama && audioSink) {
        g_object_set(panorama.get(), "method", 1 /* simple */, nullptr);
        // The picture decides when the graph has prerolled. Sound can lie behind a full video
        // queue (a backward scan reads snippets that end before their sound; a menu may have
        // none), and waiting for it there would never end.
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(audioSink), "async"))
            g_object_set(audioSink, "async", FALSE, nullptr);
        gst_bin_add_many(bin, audioSelector.get(), audioConvert.get(), volume.get(), panorama.get(),
                         audioSink, nullptr);
        gst_element_link_many(audioSelector.get(), audioConvert.get(), volume.get(), panorama.get(),
                              audioSink, nullptr);
        mAudioSelector = audioSelector.get();
        mVolume = volume.get();
        // Scans are not heard: the source says when, in the stream.
        GstPadPtr volumeInput(gst_element_get_static_pad(volume.get(), "sink"));
        gst_pad_add_probe(volumeInput.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
                          &DvdGraph::OnScanEvent, volume.get(), nullptr);
        mPanorama = panorama.get();
        mAudioOut = audioSink;
        GstPadPtr soundOut(gst_element_get_static_pad(panorama.get(), "src"));
        gst_pad_add_probe(
            soundOut.get(),
            GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
            &DvdGraph::OnSoundOut, this, nullptr);
    }
    // The decoders the audio branches will need, checked now so that a missing one is known.
    for (const char* caps : {kAc3, kMpegAudio, kLpcm, kDts}) {
        if (!MakeDecoder(caps, nullptr))
            absent.append(QStringLiteral("decoder for %1").arg(QString::fromLatin1(caps)));
    }

    mSignals.Connect(demux.get(), "pad-added", G_CALLBACK(OnPadAdded), this);
    if (missing)
        *missing = absent;
    return absent.isEmpty() ? BuildResult::Ok : BuildResult::MissingElements;
}

void DvdGraph::OnPadAdded(GstElement*, GstPad* pad, gpointer self)
{
    static_cast<DvdGraph*>(self)->LinkPad(pad);
}

// Demuxer thread.
void DvdGraph::LinkPad(GstPad* pad)
{
    GCharPtr rawName(gst_pad_get_name(pad));
    const QString name = QString::fromLatin1(rawName.get());
    if (name.startsWith(QLatin1String("video")) && mVideoQueue) {
        LinkPads(pad, mVideoQueue, "sink");
    } else if (name.startsWith(QLatin1String("subpicture")) && mSubpictureFunnel) {
        // The demuxer hands the source's place items to every stream. The subpicture overlay
        // passes on what comes on its subpicture input at once, ahead of the queued pictures
        // (a title change reached the sink 1.6 s early): only the picture's copy may post them.
        gst_pad_add_probe(
            pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
            +[](GstPad*, GstPadProbeInfo* info, gpointer) {
                GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
                const GstStructure* s = event ? gst_event_get_structure(event) : nullptr;
                return s && gst_structure_has_name(s, kDvdMessageName) ? GST_PAD_PROBE_DROP
                                                                       : GST_PAD_PROBE_OK;
            },
            nullptr, nullptr);
        GstPad* sink = gst_element_request_pad_simple(mSubpictureFunnel, "sink_%u");
        if (sink) {
            gst_pad_link(pad, sink);
            gst_object_unref(sink);
        }
    } else if (name.startsWith(QLatin1String("audio")) && mAudioSelector) {
        GstElement* branch = MakeAudioBranch(name);
        if (!branch)
            return;
        GstPadPtr sink(gst_element_get_static_pad(branch, "sink"));
        if (gst_pad_link(pad, sink.get()) == GST_PAD_LINK_OK) {
            std::lock_guard<std::mutex> lock(mLock);
            mAudioBranches.append(name);
        }
    }
}

// queue ! decoder chain ! audioconvert ! audioresample ! capsfilter ! clocksync, as a bin linked
// into the audio selector.
GstElement* DvdGraph::MakeAudioBranch(const QString& padName)
{
    bool ok = false;
    const int id = padName.section(QLatin1Char('_'), 1).toInt(&ok, 16);
    if (!ok)
        return nullptr;
    std::vector<GstElementPtr> chain;
    // Audio packets run up to a second or more ahead of the video they play with (a large
    // picture spans many packs), so an audio queue holds several seconds; a full one would stop
    // the demuxer before the first picture is decoded and the pipeline could never preroll.
    // Audio is small: 3 s of LPCM is under 600 kB.
    chain.push_back(MakeElement("queue", nullptr));
    if (chain.back())
        g_object_set(chain.back().get(), "max-size-time", guint64(3 * GST_SECOND),
                     "max-size-buffers", 0u, "max-size-bytes", 0u, nullptr);
    if (id >= 0x80 && id <= 0x87) {
        chain.push_back(MakeElement("ac3parse", nullptr));
        chain.push_back(MakeAc3Decoder(kAc3));
    } else if (id >= 0x88 && id <= 0x9F) {
        chain.push_back(MakeElement("dcaparse", nullptr));
        chain.push_back(MakeDecoder(kDts, nullptr));
    } else if (id >= 0xA0 && id <= 0xAF) {
        chain.push_back(MakeDecoder(kLpcm, nullptr));
    } else if (id >= 0xC0 && id <= 0xDF) {
        chain.push_back(MakeElement("mpegaudioparse", nullptr));
        chain.push_back(MakeDecoder(kMpegAudio, nullptr));
    } else {
        return nullptr;
    }
    chain.push_back(MakeElement("audioconvert", nullptr));
    chain.push_back(MakeElement("audioresample", nullptr));
    // Every branch hands the selector the same sample format, so that a switch between streams
    // (or a branch's event passing through) does not make the audio sink renegotiate and restart
    // its ring buffer, which is heard as a gap.
    GstElementPtr format = MakeElement("capsfilter", nullptr);
    if (format) {
        GstCapsPtr common(gst_caps_from_string(kCommonAudio));
        g_object_set(format.get(), "caps", common.get(), nullptr);
    }
    chain.push_back(std::move(format));
    // The streams not heard let their sound go when it is due, so that all are at the place
    // being played and a switch of the selector goes on from there. The stream heard is paced by
    // the audio sink itself, which needs its sound ahead of time to fill the device's buffer:
    // sound that comes after its time is played that much late for as long as the stream goes
    // on. SetActiveLocked turns pacing off for it; the first stream chosen is not paced at all.
    chain.push_back(MakeElement("clocksync", nullptr));
    GstElement* pace = chain.back().get();
    if (pace) {
        std::lock_guard<std::mutex> lock(mLock);
        g_object_set(pace, "sync", gboolean(mActiveInput || id != mPending.id), nullptr);
    }
    if (std::any_of(chain.begin(), chain.end(), [](const GstElementPtr& e) { return !e; }))
        return nullptr;
    const QByteArray binName = QStringLiteral("Audio %1").arg(padName).toLatin1();
    // The pipeline owns the branch once added; the pointer here is borrowed from then on.
    GstElement* branch = gst_bin_new(binName.constData());
    for (const GstElementPtr& e : chain)
        gst_bin_add(GST_BIN(branch), e.get());
    for (std::size_t i = 0; i + 1 < chain.size(); ++i)
        gst_element_link(chain[i].get(), chain[i + 1].get());
    GstPadPtr first(gst_element_get_static_pad(chain.front().get(), "sink"));
    gst_element_add_pad(branch, gst_ghost_pad_new("sink", first.get()));
    GstPadPtr last(gst_element_get_static_pad(chain.back().get(), "src"));
    gst_element_add_pad(branch, gst_ghost_pad_new("src", last.get()));
    gst_bin_add(GST_BIN(mPipeline.get()), branch);
    GstPadPtr output(gst_element_get_static_pad(branch, "src"));
    GstPad* input = gst_element_request_pad_simple(mAudioSelector, "sink_%u");
    if (input) {
        gst_pad_link(output.get(), input);
        std::lock_guard<std::mutex> lock(mLock);
        mSelectorPads.push_back(
            {id, GstPadPtr(input), GstElementPtr(GST_ELEMENT(gst_object_ref(pace)))});
        g_object_set(pace, "ts-offset", gint64(mPaceOffset), nullptr);
    }
    gst_pad_add_probe(output.get(),
                      GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                      &DvdGraph::OnBranchBuffer, new BranchTag{this, id, input},
                      [](gpointer tag) { delete static_cast<BranchTag*>(tag); });
    gst_element_sync_state_with_parent(branch);
    return branch;
}

// A branch's streaming thread, with sound about to go into the selector (its branch lets it go
// when it is due, the stream heard goes ahead): a choice of stream waiting for its place is made
// when the place comes, in the stream heard until then or in the chosen one. A stream just
// chosen starts where the one before it stopped: the sink already has that one's sound ahead.
GstPadProbeReturn DvdGraph::OnBranchBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer tag)
{
    const auto* branch = static_cast<const BranchTag*>(tag);
    DvdGraph* self = branch->graph;
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_FLUSH) {
        // Running times start again after a flush.
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (event && GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
            std::lock_guard<std::mutex> lock(self->mLock);
            self->mHeardUntil = -1;
        }
        return GST_PAD_PROBE_OK;
    }
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    std::int64_t running = -1;
    if (buffer && GST_BUFFER_PTS_IS_VALID(buffer)) {
        if (GstEvent* event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0)) {
            const GstSegment* segment = nullptr;
            gst_event_parse_segment(event, &segment);
            const GstClockTime time =
                gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
            if (GST_CLOCK_TIME_IS_VALID(time))
                running = std::int64_t(time);
            gst_event_unref(event);
        }
    }
    std::lock_guard<std::mutex> lock(self->mLock);
    // Until a stream has been chosen, no other one is heard; the first one chosen is heard from
    // its first sound.
    if (!self->mActiveInput && branch->id != self->mPending.id)
        return GST_PAD_PROBE_DROP;
    const bool first = !self->mActiveInput && branch->id == self->mPending.id;
    if (self->mPending.id >= 0 && running >= 0 &&
        (first || (running >= self->mPending.dueNs &&
                   (branch->id == self->mPending.id || branch->input == self->mActiveInput)))) {
        const int wanted = self->mPending.id;
        self->mPending = {};
        GST_DEBUG_OBJECT(self->mAudioSelector,
                         "audio choice %#x due, in branch %#x at %" G_GINT64_FORMAT, wanted,
                         branch->id, running);
        self->SetActiveLocked(wanted);
    }
    if (branch->input != self->mActiveInput || running < 0)
        return GST_PAD_PROBE_OK;
    self->PaceLocked();
    const std::int64_t end =
        running + (GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 0);
    if (self->mCatchingUp) {
        if (self->mHeardUntil >= 0 && end <= self->mHeardUntil)
            return GST_PAD_PROBE_DROP;
        self->mCatchingUp = false;
    }
    self->mHeardUntil = std::max(self->mHeardUntil, end);
    return GST_PAD_PROBE_OK;
}

// The source's streaming thread. A choice older than the last one counts for nothing.
void DvdGraph::ChooseAudio(const DvdAudioChoice& choice)
{
    std::lock_guard<std::mutex> lock(mLock);
    if (choice.seq <= mAudioSeq || !mAudioSelector)
        return;
    mAudioSeq = choice.seq;
    mPending = choice;
    GST_DEBUG_OBJECT(mAudioSelector, "audio choice %#x seq %d due %" G_GINT64_FORMAT, choice.id,
                     choice.seq, choice.dueNs);
    // At once, unless it is still to come (the first choice always is: nothing else is heard);
    // a stream without a branch yet takes the place when its first sound comes.
    if ((choice.dueNs < 0 || !mActiveInput) && SetActiveLocked(choice.id))
        mPending = {};
}

// With mLock held: makes the stream `id` the one heard; false when it has no branch.
bool DvdGraph::SetActiveLocked(int id)
{
    auto chosen = std::find_if(mSelectorPads.begin(), mSelectorPads.end(),
                               [id](const SelectorInput& entry) { return entry.id == id; });
    if (chosen == mSelectorPads.end())
        return false;
    if (mActiveInput != chosen->input.get()) {
        mActiveInput = chosen->input.get();
        mCatchingUp = true;
        for (const SelectorInput& entry : mSelectorPads)
            g_object_set(entry.pace.get(), "sync", gboolean(&entry != &*chosen), nullptr);
        g_object_set(mAudioSelector, "active-pad", chosen->input.get(), nullptr);
    }
    return true;
}

// Any thread that adds an element (the audio sink makes its device's sink when it opens).
// autoaudiosink has no "async" of its own: the device's sink it makes is told here not to wait for
// preroll, or a pause while the video queue holds the sound back never completes.
void DvdGraph::OnElementAdded(GstBin*, GstBin*, GstElement* element, gpointer graph)
{
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(element), "slave-method"))
        return;
    if (GST_IS_BASE_SINK(element)) {
        g_object_set(element, "async", FALSE, nullptr);
        if (GST_IS_AUDIO_BASE_SINK(element)) {
            gst_audio_base_sink_set_custom_slaving_callback(
                GST_AUDIO_BASE_SINK(element), &DvdGraph::FollowSystemClock, new SkewAverage,
                [](gpointer average) { delete static_cast<SkewAverage*>(average); });
            g_object_set(element, "slave-method", GST_AUDIO_BASE_SINK_SLAVE_CUSTOM, nullptr);
        }
        auto* self = static_cast<DvdGraph*>(graph);
        std::lock_guard<std::mutex> lock(self->mLock);
        self->mAudioDevice.reset(GST_ELEMENT(gst_object_ref(element)));
    }
}

// The audio sink's streaming thread, at each buffer it renders: `etime` is the graph's clock,
// `itime` the sound device's (calibrated to it). Once their difference, averaged over a few
// buffers, passes kSkewBound, the sound is moved by all of it (the sink's own correction moves it
// in steps of its buffer's length and leaves up to 20 ms; after a slow start of the sound server
// it took seconds to come within that).
void DvdGraph::FollowSystemClock(GstAudioBaseSink* sink, GstClockTime etime, GstClockTime itime,
                                 GstClockTimeDiff* requestedSkew,
                                 GstAudioBaseSinkDiscontReason reason, gpointer data)
{
    auto* average = static_cast<SkewAverage*>(data);
    if (reason != GST_AUDIO_BASE_SINK_DISCONT_REASON_NO_DISCONT || !requestedSkew ||
        !GST_CLOCK_TIME_IS_VALID(etime) || !GST_CLOCK_TIME_IS_VALID(itime)) {
        average->readings = 0;
        return;
    }
    const double skew = double(GstClockTimeDiff(etime - itime));
    // The device's clock read while its stream restarts after a flush can be off by hours;
    // such a reading is not a drift (a sound server's slow start is under 2 s).
    if (std::abs(skew) > double(kSkewLimit)) {
        GST_DEBUG_OBJECT(sink, "device clock %" GST_STIME_FORMAT " off, not followed",
                         GST_STIME_ARGS(GstClockTimeDiff(etime - itime)));
        average->readings = 0;
        return;
    }
    average->ns = average->readings == 0 ? skew : average->ns + (skew - average->ns) / 4;
    ++average->readings;
    *requestedSkew = 0;
    if (average->readings >= 4 && std::abs(average->ns) > double(kSkewBound)) {
        *requestedSkew = -GstClockTimeDiff(average->ns);
        GST_INFO_OBJECT(sink, "the sound moved by %" GST_STIME_FORMAT " to the graph's clock",
                        GST_STIME_ARGS(*requestedSkew));
        average->readings = 0;
    }
}

// With mLock held: the streams not heard are let go as the sink plays their time, which is the
// pipeline's latency after it is due. (Let go when due, they ran ahead of the sound heard by that
// latency less what the sink holds, and a switch skipped as much of the new stream.)
void DvdGraph::PaceLocked()
{
    if (!mAudioDevice)
        return;
    const std::int64_t latency =
        std::int64_t(gst_base_sink_get_latency(GST_BASE_SINK(mAudioDevice.get())));
    if (latency == mPaceOffset)
        return;
    mPaceOffset = latency;
    for (const SelectorInput& entry : mSelectorPads)
        g_object_set(entry.pace.get(), "ts-offset", gint64(latency), nullptr);
}

// The picture's streaming thread: each picture's line 21 data goes through the decoder, and
// the overlay's text follows what is on screen. A flush starts with a blank screen.
GstPadProbeReturn DvdGraph::OnCaptionInput(GstPad*, GstPadProbeInfo* info, gpointer graph)
{
    auto* self = static_cast<DvdGraph*>(graph);
    bool changed = false;
    if (info->type & GST_PAD_PROBE_TYPE_EVENT_FLUSH) {
        if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_FLUSH_STOP) {
            changed = !self->mLineCaptions.Text().isEmpty();
            self->mLineCaptions.Reset();
        }
    } else if (GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info)) {
        gpointer state = nullptr;
        while (GstMeta* meta = gst_buffer_iterate_meta_filtered(buffer, &state,
                                                                GST_VIDEO_CAPTION_META_API_TYPE)) {
            const auto* cc = reinterpret_cast<GstVideoCaptionMeta*>(meta);
            if (cc->caption_type == GST_VIDEO_CAPTION_TYPE_CEA708_RAW)
                changed |= self->mLineCaptions.FeedCcData(cc->data, cc->size);
            else if (cc->caption_type == GST_VIDEO_CAPTION_TYPE_CEA608_RAW)
                for (gsize i = 0; i + 2 <= cc->size; i += 2)
                    changed |= self->mLineCaptions.Feed(cc->data[i], cc->data[i + 1]);
        }
    }
    if (changed) {
        const QString text = self->mLineCaptions.Text();
        GCharPtr markup(g_markup_escape_text(text.toUtf8().constData(), -1));
        // Captions high on the screen stay there; the rest sit at the bottom.
        const int top = self->mLineCaptions.TopRow();
        g_object_set(self->mCaptions, "text", markup.get(), "valignment",
                     top >= 0 && top < LineCaptions::kRows / 2 ? 2 /* top */ : 1 /* bottom */,
                     nullptr);
    }
    return GST_PAD_PROBE_OK;
}

void DvdGraph::ShowCaptions(bool on)
{
    if (mCaptions)
        g_object_set(mCaptions, "silent", on ? FALSE : TRUE, nullptr);
}

// Video sink's streaming thread: the pictures before a place item have been shown.
GstPadProbeReturn DvdGraph::OnShownEvent(GstPad* pad, GstPadProbeInfo* info, gpointer)
{
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    const GstStructure* s = event ? gst_event_get_structure(event) : nullptr;
    if (!s || !gst_structure_has_name(s, kDvdMessageName))
        return GST_PAD_PROBE_OK;
    if (GstElement* sink = gst_pad_get_parent_element(pad)) {
        gst_element_post_message(sink,
                                 gst_message_new_element(GST_OBJECT(sink), gst_structure_copy(s)));
        gst_object_unref(sink);
    }
    return GST_PAD_PROBE_DROP;
}

// Demuxer's thread: the video queue holds less while the disc is scanned; after the flush or the
// choice the bound was lifted for, it holds again.
GstPadProbeReturn DvdGraph::OnVideoQueueInput(GstPad*, GstPadProbeInfo* info, gpointer graph)
{
    auto* self = static_cast<DvdGraph*>(graph);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
        // The push that waited for room has gone through: the source takes the choice next.
        if (self->mRoomForChoice) {
            std::lock_guard<std::mutex> lock(self->mLock);
            self->mRoomForChoice = false;
            self->BoundVideoLocked();
        }
        return GST_PAD_PROBE_OK;
    }
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    const GstStructure* s = event ? gst_event_get_structure(event) : nullptr;
    gboolean scanning = FALSE;
    int number = 0;
    std::lock_guard<std::mutex> lock(self->mLock);
    if (s && gst_structure_has_name(s, kDvdScanEvent) &&
        gst_structure_get_boolean(s, "scanning", &scanning)) {
        self->mVideoBound = guint64(scanning ? kScanReadAhead : kVideoReadAhead);
        self->BoundVideoLocked();
    } else if (s && gst_structure_has_name(s, kDvdFlushedEvent) &&
               gst_structure_get_int(s, "number", &number)) {
        self->mFlushAtQueue = std::max(self->mFlushAtQueue, number);
        if (self->mRoomFor && number >= self->mRoomFor) {
            self->mRoomFor = 0;
            self->BoundVideoLocked();
        }
    }
    return GST_PAD_PROBE_OK;
}

// The caller's thread, after a call that made the reader flush (`flush`, its number) or chose an
// audio stream (0). The source, whose thread also runs the demuxer, may be waiting for room in
// the full picture queue, which frees room only as a picture carrying a time stamp leaves it: on
// many discs only a group's first, once every half second. The bound is lifted until the flush
// has reached the queue, or for a choice (which the source takes first) until the waiting push
// has gone through, so that the source takes either at once (it took a jump, a new rate or a
// stream switch 0.4 s late). What comes in between is the little the source had taken already.
void DvdGraph::MakeRoom(int flush)
{
    std::lock_guard<std::mutex> lock(mLock);
    if (!mVideoQueue)
        return;
    if (flush == 0) {
        mRoomForChoice = true;
    } else {
        if (flush <= mFlushAtQueue || flush <= mRoomFor)
            return;
        mRoomFor = flush;
    }
    g_object_set(mVideoQueue, "max-size-time", guint64(0), nullptr);
}

// With mLock held: the picture queue holds its read-ahead again, unless a jump or a choice is
// still to come through.
void DvdGraph::BoundVideoLocked()
{
    if (mVideoQueue && !mRoomFor && !mRoomForChoice)
        g_object_set(mVideoQueue, "max-size-time", mVideoBound, nullptr);
}

// Audio thread: mutes the volume element while the disc is scanned.
GstPadProbeReturn DvdGraph::OnScanEvent(GstPad*, GstPadProbeInfo* info, gpointer volume)
{
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    const GstStructure* s = event ? gst_event_get_structure(event) : nullptr;
    gboolean scanning = FALSE;
    // Place items are the picture's to post.
    if (s && gst_structure_has_name(s, kDvdMessageName))
        return GST_PAD_PROBE_DROP;
    if (s && gst_structure_has_name(s, kDvdScanEvent) &&
        gst_structure_get_boolean(s, "scanning", &scanning))
        g_object_set(volume, "mute", scanning, nullptr);
    return GST_PAD_PROBE_OK;
}

// Audio thread, sound on its way into the audio sink. A flush that starts the running time again
// leaves the sink playing on the old base time until the picture has prerolled and the pipeline
// starts again with a new one (the sink does not wait for preroll). Sound rendered in between
// was placed seconds in the past: the sound server dropped it, the new place's first tenths of
// a second were not heard, and the server's account of the stream then let the sink write the
// next second and more ahead at once, so that a mute, a volume step or a switch after a jump was
// heard that much late. Such sound waits here for the new base time (or for the sink to pause,
// when it holds the sound itself), a second at most.
GstPadProbeReturn DvdGraph::OnSoundOut(GstPad*, GstPadProbeInfo* info, gpointer graph)
{
    auto* self = static_cast<DvdGraph*>(graph);
    std::unique_lock<std::mutex> lock(self->mLock);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_FLUSH) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (event && GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_START) {
            self->mSoundFlushing = true;
            self->mSoundWake.notify_all();
        } else if (event && GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
            gboolean resetTime = FALSE;
            gst_event_parse_flush_stop(event, &resetTime);
            self->mSoundFlushing = false;
            if (resetTime && self->mAudioOut)
                self->mStaleBaseTime = gst_element_get_base_time(self->mAudioOut);
        }
        return GST_PAD_PROBE_OK;
    }
    const auto stale = [self] {
        if (!GST_CLOCK_TIME_IS_VALID(self->mStaleBaseTime) || !self->mAudioOut ||
            self->mSoundFlushing)
            return false;
        GST_OBJECT_LOCK(self->mAudioOut);
        const bool playing = GST_STATE(self->mAudioOut) == GST_STATE_PLAYING;
        const GstClockTime base = GST_ELEMENT_CAST(self->mAudioOut)->base_time;
        GST_OBJECT_UNLOCK(self->mAudioOut);
        return playing && base == self->mStaleBaseTime;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (stale()) {
        if (std::chrono::steady_clock::now() >= until) {
            GST_WARNING_OBJECT(self->mAudioOut, "no new base time after a flush: sound dropped");
            return GST_PAD_PROBE_DROP;
        }
        // The state and base time change without a signal that reaches this thread.
        self->mSoundWake.wait_for(lock, std::chrono::milliseconds(5));
    }
    if (!self->mSoundFlushing)
        self->mStaleBaseTime = GST_CLOCK_TIME_NONE;
    return GST_PAD_PROBE_OK;
}

std::int64_t DvdGraph::OutputLatencyNs() const
{
    std::lock_guard<std::mutex> lock(mLock);
    if (!mAudioDevice)
        return 0;
    const GstClockTime latency = gst_base_sink_get_latency(GST_BASE_SINK(mAudioDevice.get()));
    return GST_CLOCK_TIME_IS_VALID(latency) ? std::int64_t(latency) : 0;
}

QStringList DvdGraph::AudioBranches() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mAudioBranches;
}
