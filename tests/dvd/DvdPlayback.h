// A DVD playing headless on the real pipeline: the navigator, our source element and the DVD
// graph, with appsinks at the ends so that tests can look at the frames and listen to the sound.
#pragma once

#include "dvd/DvdGraph.h"
#include "dvd/DvdNavigator.h"
#include "dvd/DvdSource.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTest>

#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>
#include <gst/video/video.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <vector>

// Open() builds and starts the pipeline, after which a test drives it by calling Run() or one of
// the helpers built on it. Bus messages are handled only inside Run(), on the caller's thread, so
// markers, errors and inStill change only there and need no lock. Pictures and sound arrive
// through the appsink callbacks on GStreamer's streaming threads, which store them under mLock;
// the getters take the same lock and return copies. The callbacks hold a plain pointer to this
// object, so it has to outlive the running pipeline.
class DvdPlayback {
public:
    enum class Sound { Tap, Speakers };
    // Tap: the sound goes to an appsink the test reads (timed on the pipeline's clock, which is
    // then the system clock). Speakers: the player's own audio sink plays it to the sound server,
    // and owns the clock, as in the player.
    explicit DvdPlayback(Sound sound = Sound::Tap)
    {
        gst_init(nullptr, nullptr);
        mWall.start();
        mVideo = AdoptElement(gst_element_factory_make("appsink", "Test Video"));
        GstCapsPtr videoCaps(gst_caps_from_string("video/x-raw,format=BGRx"));
        // Pictures are timed by the clock, and the sink queues at most two. With drop set, a full
        // queue loses its oldest picture instead of blocking the pipeline.
        g_object_set(mVideo.get(), "caps", videoCaps.get(), "sync", TRUE, "max-buffers", 2, "drop",
                     TRUE, "emit-signals", FALSE, nullptr);
        GstAppSinkCallbacks videoCallbacks{};
        videoCallbacks.new_sample = &DvdPlayback::OnVideo;
        videoCallbacks.new_preroll = &DvdPlayback::OnVideoPreroll;
        gst_app_sink_set_callbacks(GST_APP_SINK(mVideo.get()), &videoCallbacks, this, nullptr);

        if (sound == Sound::Speakers) {
            qunsetenv("MARVOLIN_AUDIO_SINK");
            mAudio = MakeAudioSink();
            // No sound callback is installed in this mode, so mSamples stays empty:
            // CrossingsPerSecond() returns 0 and UntilTone() runs into its timeout.
            return;
        }
        mAudio = AdoptElement(gst_element_factory_make("appsink", "Test Audio"));
        // OnAudio() relies on this layout of interleaved float pairs. The rate is not part of the
        // caps, while the sample counts further down reckon with 48000 per second.
        GstCapsPtr audioCaps(
            gst_caps_from_string("audio/x-raw,format=F32LE,layout=interleaved,channels=2"));
        g_object_set(mAudio.get(), "caps", audioCaps.get(), "sync", TRUE, "emit-signals", FALSE,
                     nullptr);
        GstAppSinkCallbacks audioCallbacks{};
        audioCallbacks.new_sample = &DvdPlayback::OnAudio;
        gst_app_sink_set_callbacks(GST_APP_SINK(mAudio.get()), &audioCallbacks, this, nullptr);
    }
    ~DvdPlayback()
    {
        // The graph was built on nav, so it is let go before nav is closed. Both happen while the
        // lock and buffers used by the callbacks still exist.
        mGraph.Release();
        nav.Close();
    }

    // The order matters: the graph is built from an opened navigator, and the bus exists only once
    // there is a pipeline. Run() needs that bus, so call it only after this has returned true.
    bool Open(const std::string& path)
    {
        std::string error;
        if (!nav.Open(path, &error)) {
            qWarning("%s", error.c_str());
            return false;
        }
        QStringList missing;
        if (mGraph.Build(nav, mVideo.get(), mAudio.get(), &missing) != DvdGraph::BuildResult::Ok) {
            qWarning("missing: %s", qPrintable(missing.join(QLatin1Char(' '))));
            return false;
        }
        mBus.reset(gst_element_get_bus(mGraph.Pipeline()));
        // Only an outright failure ends here. A change still in progress counts as success, and
        // later errors arrive on the bus.
        if (gst_element_set_state(mGraph.Pipeline(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            return false;
        return nav.PlayForwards(1.0) == DvdResult::Ok;
    }

    GstElement* Pipeline() const { return mGraph.Pipeline(); }
    DvdGraph& Graph() { return mGraph; }

    // Handles bus messages until `until` holds (checked after each one and every 20 ms).
    bool Run(const std::function<bool()>& until, int timeoutMs = 10000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            // Returns null after 20 ms without a message, so `until` is also checked when the bus
            // is quiet, as conditions on frames or sound need.
            GstMessagePtr message(gst_bus_timed_pop(mBus.get(), 20 * GST_MSECOND));
            if (message)
                Handle(message.get());
            if (until())
                return true;
        }
        return false;
    }
    bool RunFor(int ms)
    {
        Run([] { return false; }, ms);
        // Looks at the errors of the whole playback, not just those of this span, so one early
        // error makes later calls return false as well.
        return errors.empty();
    }
    bool UntilMarker(DvdItem::Kind kind, int value = -1, int timeoutMs = 10000)
    {
        // Only markers that arrive during this call count. With 5 already stored, the search
        // starts at index 5. An index is used because the vector may reallocate as it grows.
        const std::size_t from = markers.size();
        return Run(
            [&] {
                for (std::size_t i = from; i < markers.size(); ++i) {
                    // A negative value accepts any value of the given kind.
                    if (markers[i].first == kind && (value < 0 || markers[i].second == value))
                        return true;
                }
                return false;
            },
            timeoutMs);
    }

    // Counts pictures from new_sample only, not prerolled ones. Keep() raises it after storing the
    // picture's times, so a later FrameTimes() has at least this many entries.
    int Frames() const { return mFrames.load(); }
    QImage LastFrame() const
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mLastFrame;
    }
    // Frame times (ns) seen so far.
    // The running time the last picture was shown at.
    GstClockTime LastFrameRunning() const
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mLastRunning;
    }
    // When each picture reached the video sink, in ms of Wall().
    std::vector<qint64> FrameArrivals() const
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mFrameArrivals;
    }
    // A monotonic clock for the test, started with the playback.
    qint64 Wall() const { return mWall.elapsed(); }
    // These are the buffers' own timestamps, not running times. Entry i belongs to the same
    // picture as entry i of FrameArrivals().
    std::vector<std::uint64_t> FrameTimes() const
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mFrameTimes;
    }
    // Zero crossings per second of the left channel over the last `ms` of sound received.
    double CrossingsPerSecond(int ms) const
    {
        std::lock_guard<std::mutex> lock(mLock);
        // 48 samples make one millisecond at 48000 Hz, so 500 ms need 24000. One more is required
        // because the loop compares each sample with the one before it.
        const std::size_t want = std::size_t(ms) * 48;
        if (mSamples.size() < want + 1)
            return 0;
        int crossings = 0;
        for (std::size_t i = mSamples.size() - want; i < mSamples.size(); ++i) {
            // Zero counts as positive, so a wave passing exactly through zero is counted once.
            if ((mSamples[i - 1] < 0) != (mSamples[i] < 0))
                ++crossings;
        }
        // Scales to one second. A 440 Hz tone crosses zero 440 times in 500 ms, which gives 880,
        // twice its frequency.
        return crossings * 1000.0 / ms;
    }
    // Plays on until the last half second of sound is a tone of `hertz` (within 3 %).
    bool UntilTone(double hertz, int timeoutMs)
    {
        // For 440 Hz the target is 880 crossings, and values between 853.6 and 906.4 pass. Until
        // half a second of sound is stored the measure is 0 and cannot match.
        return Run([&] { return std::abs(CrossingsPerSecond(500) - 2 * hertz) < 2 * hertz * 0.03; },
                   timeoutMs);
    }
    std::size_t AudioSamples() const
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mSamples.size();
    }
    // Makes the next measurement start afresh, so sound stored before a command cannot pass for
    // its result.
    void ClearAudio()
    {
        std::lock_guard<std::mutex> lock(mLock);
        mSamples.clear();
    }

    DvdNavigator nav;
    std::vector<std::pair<DvdItem::Kind, int>> markers;
    std::vector<QString> errors;
    // As fresh as the last message handled, so it does not follow the disc between calls to Run().
    bool inStill = false;

private:
    void Handle(GstMessage* message)
    {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError* raw = nullptr;
            gst_message_parse_error(message, &raw, nullptr);
            // Takes ownership of the parsed error, so it is freed on return.
            GErrorPtr error(raw);
            errors.push_back(QString::fromUtf8(error ? error->message : "?"));
            qWarning("pipeline error: %s", error ? error->message : "?");
            return;
        }
        const GstStructure* s = gst_message_get_structure(message);
        if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ELEMENT || !s ||
            !gst_structure_has_name(s, kDvdMessageName))
            return;
        // A field missing from the message leaves its 0 in place.
        int kind = 0;
        int value = 0;
        gst_structure_get_int(s, "kind", &kind);
        gst_structure_get_int(s, "value", &value);
        markers.emplace_back(DvdItem::Kind(kind), value);
        if (kind == DvdItem::StillOn)
            inStill = true;
        else if (kind == DvdItem::StillOff)
            inStill = false;
    }

    static GstFlowReturn OnVideoPreroll(GstAppSink* sink, gpointer self)
    {
        GstSamplePtr sample(gst_app_sink_pull_preroll(sink));
        // A prerolled picture comes again through OnVideo() once it is played, so it updates the
        // last frame without being counted.
        static_cast<DvdPlayback*>(self)->Keep(sample.get(), false);
        return GST_FLOW_OK;
    }
    static GstFlowReturn OnVideo(GstAppSink* sink, gpointer self)
    {
        GstSamplePtr sample(gst_app_sink_pull_sample(sink));
        static_cast<DvdPlayback*>(self)->Keep(sample.get(), true);
        return GST_FLOW_OK;
    }
    void Keep(GstSample* sample, bool count)
    {
        GstVideoInfo info;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (!buffer || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample)))
            return;
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
            return;
        // Wraps the mapped memory without copying it. The stride is passed because rows may be
        // padded, and BGRx matches Format_RGB32 on little-endian machines.
        QImage frame(map.data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                     GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), QImage::Format_RGB32);
        std::lock_guard<std::mutex> lock(mLock);
        // A deep copy, which must come before the unmap because the wrapped memory is not valid
        // afterwards.
        mLastFrame = frame.copy();
        gst_buffer_unmap(buffer, &map);
        if (count) {
            mFrameTimes.push_back(GST_BUFFER_PTS(buffer));
            mFrameArrivals.push_back(mWall.elapsed());
            const GstSegment* segment = gst_sample_get_segment(sample);
            // Running time keeps advancing across segments. At normal speed, a picture at 1 s in a
            // segment starting at 0 with base 2 s gives 3 s.
            mLastRunning = segment ? gst_segment_to_running_time(segment, GST_FORMAT_TIME,
                                                                 GST_BUFFER_PTS(buffer))
                                   : GST_CLOCK_TIME_NONE;
            ++mFrames;
        }
    }
    static GstFlowReturn OnAudio(GstAppSink* sink, gpointer self)
    {
        GstSamplePtr sample(gst_app_sink_pull_sample(sink));
        GstBuffer* buffer = gst_sample_get_buffer(sample.get());
        GstMapInfo map;
        if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ))
            return GST_FLOW_OK;
        auto* me = static_cast<DvdPlayback*>(self);
        const float* samples = reinterpret_cast<const float*>(map.data);
        // One frame is a left and a right float, 8 bytes, so a buffer of 8192 bytes holds 1024
        // frames.
        const std::size_t frames = map.size / (2 * sizeof(float));
        {
            std::lock_guard<std::mutex> lock(me->mLock);
            // Keeps the left channel only.
            for (std::size_t i = 0; i < frames; ++i)
                me->mSamples.push_back(samples[2 * i]);
            // Past 480000 samples (10 s) only the newest 240000 (5 s) stay. Cutting in large steps
            // avoids moving the data for each buffer, and measurements just under 5 s still find
            // enough samples after a cut.
            if (me->mSamples.size() > 48000 * 10)
                me->mSamples.erase(me->mSamples.begin(), me->mSamples.end() - 48000 * 5);
        }
        gst_buffer_unmap(buffer, &map);
        return GST_FLOW_OK;
    }

    DvdGraph mGraph;
    GstElementPtr mVideo;
    GstElementPtr mAudio;
    GstBusPtr mBus;
    // Mutable so that the const getters can lock it. It guards the last frame, the time vectors,
    // the running time and the samples.
    mutable std::mutex mLock;
    QElapsedTimer mWall;
    QImage mLastFrame;
    std::vector<std::uint64_t> mFrameTimes;
    std::vector<qint64> mFrameArrivals;
    // Stays at this value until the first counted picture.
    GstClockTime mLastRunning = GST_CLOCK_TIME_NONE;
    std::vector<float> mSamples;
    std::atomic<int> mFrames{0};
};
