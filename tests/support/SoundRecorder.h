// Records what the test sound server plays: the monitor of its null sink, through pulsesrc, as
// mono 48 kHz samples stamped with the monotonic time they arrived. The server is the private
// PulseAudio daemon the `sound_server` CTest fixture starts (PULSE_SERVER points at it).
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QtGlobal>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

class SoundRecorder {
public:
    static constexpr int kRate = 48000;

    // True when a sound server is there to play to and record from.
    static bool Available() { return !qgetenv("PULSE_SERVER").isEmpty(); }

    SoundRecorder()
    {
        gst_init(nullptr, nullptr);
        mClock.start();
        GError* error = nullptr;
        mPipeline = gst_parse_launch(
            "pulsesrc name=src device=marvolin_null.monitor "
            "! audioconvert ! audioresample ! audio/x-raw,format=F32LE,channels=1,rate=48000 "
            "! appsink name=out sync=false emit-signals=false",
            &error);
        if (error) {
            qWarning("recorder: %s", error->message);
            g_error_free(error);
        }
        if (!mPipeline)
            return;
        GstElement* out = gst_bin_get_by_name(GST_BIN(mPipeline), "out");
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &SoundRecorder::OnSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(out), &callbacks, this, nullptr);
        gst_object_unref(out);
    }
    ~SoundRecorder()
    {
        if (mPipeline) {
            gst_element_set_state(mPipeline, GST_STATE_NULL);
            gst_object_unref(mPipeline);
        }
    }
    SoundRecorder(const SoundRecorder&) = delete;
    SoundRecorder& operator=(const SoundRecorder&) = delete;

    // Starts recording; false when the server cannot be reached.
    bool Start()
    {
        if (!mPipeline ||
            gst_element_set_state(mPipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            return false;
        GstState state = GST_STATE_NULL;
        gst_element_get_state(mPipeline, &state, nullptr, 5 * GST_SECOND);
        return state == GST_STATE_PLAYING;
    }

    // Milliseconds on the recorder's clock (the one Mark and the windows use).
    qint64 Now() const { return mClock.elapsed(); }

    // The sound recorded between two points of the recorder's clock, as mono samples. The
    // source is live and never skips, so sample n was recorded at the first buffer's start plus
    // n / 48000 s: as accurate as the first buffer's arrival (about 10 ms).
    std::vector<float> Between(qint64 fromMs, qint64 toMs) const
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (mFirstMs < 0 || toMs <= fromMs)
            return {};
        const auto index = [&](qint64 ms) {
            const qint64 n = (ms - mFirstMs) * kRate / 1000;
            return std::size_t(std::clamp<qint64>(n, 0, qint64(mSamples.size())));
        };
        return std::vector<float>(mSamples.begin() + index(fromMs), mSamples.begin() + index(toMs));
    }

    // The share of 10 ms windows of `samples` that carry sound (RMS above about -40 dBFS).
    static double HeardShare(const std::vector<float>& samples)
    {
        const std::size_t window = kRate / 100;
        std::size_t windows = 0;
        std::size_t heard = 0;
        for (std::size_t at = 0; at + window <= samples.size(); at += window) {
            double sum = 0;
            for (std::size_t i = at; i < at + window; ++i)
                sum += double(samples[i]) * samples[i];
            ++windows;
            if (std::sqrt(sum / window) > 0.01)
                ++heard;
        }
        return windows ? double(heard) / windows : 0.0;
    }
    // The longest run of silent 10 ms windows, in milliseconds.
    static int LongestGapMs(const std::vector<float>& samples)
    {
        const std::size_t window = kRate / 100;
        int run = 0;
        int longest = 0;
        for (std::size_t at = 0; at + window <= samples.size(); at += window) {
            double sum = 0;
            for (std::size_t i = at; i < at + window; ++i)
                sum += double(samples[i]) * samples[i];
            run = std::sqrt(sum / window) > 0.01 ? 0 : run + 10;
            longest = std::max(longest, run);
        }
        return longest;
    }
    // For failure messages: each 100 ms of `samples` as "-" (silence) or its frequency in Hz.
    static QByteArray Profile(const std::vector<float>& samples)
    {
        QByteArray out;
        const std::size_t window = kRate / 10;
        for (std::size_t at = 0; at + window <= samples.size(); at += window) {
            const std::vector<float> w(samples.begin() + at, samples.begin() + at + window);
            out += HeardShare(w) < 0.5 ? QByteArray("-") : QByteArray::number(int(Hertz(w)));
            out += ' ';
        }
        return out;
    }
    // The tone's frequency from the zero crossings of `samples` (0 for silence).
    static double Hertz(const std::vector<float>& samples)
    {
        if (samples.size() < 2)
            return 0;
        int crossings = 0;
        for (std::size_t i = 1; i < samples.size(); ++i)
            if ((samples[i - 1] < 0) != (samples[i] < 0))
                ++crossings;
        return crossings * double(kRate) / (2.0 * double(samples.size()));
    }
    // The loudness (RMS) of `samples`.
    static double Level(const std::vector<float>& samples)
    {
        double sum = 0;
        for (float s : samples)
            sum += double(s) * s;
        return samples.empty() ? 0.0 : std::sqrt(sum / double(samples.size()));
    }
    // The time (recorder clock, ms) from which on every 20 ms window up to `toMs` has a level
    // between `low` and `high` (RMS), searched after `fromMs`; -1 when it never settles there.
    qint64 LevelFrom(double low, double high, qint64 fromMs, qint64 toMs) const
    {
        qint64 settled = -1;
        for (qint64 t = fromMs; t + 20 <= toMs; t += 20) {
            const double level = Level(Between(t, t + 20));
            if (level < low || level > high)
                settled = -1;
            else if (settled < 0)
                settled = t;
        }
        return settled;
    }
    // The time (recorder clock, ms) from which on every 20 ms window up to `toMs` has a tone of
    // `hertz` within 3 %, searched after `fromMs`; -1 when it never settles there.
    qint64 ToneFrom(double hertz, qint64 fromMs, qint64 toMs) const
    {
        qint64 settled = -1;
        for (qint64 t = fromMs; t + 20 <= toMs; t += 20) {
            const std::vector<float> w = Between(t, t + 20);
            const bool tone = HeardShare(w) > 0.99 && std::abs(Hertz(w) - hertz) < hertz * 0.06;
            if (!tone)
                settled = -1;
            else if (settled < 0)
                settled = t;
        }
        return settled;
    }

private:
    static GstFlowReturn OnSample(GstAppSink* sink, gpointer self)
    {
        auto* me = static_cast<SoundRecorder*>(self);
        GstSample* sample = gst_app_sink_pull_sample(sink);
        GstBuffer* buffer = sample ? gst_sample_get_buffer(sample) : nullptr;
        GstMapInfo map;
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const float* data = reinterpret_cast<const float*>(map.data);
            const std::size_t count = map.size / sizeof(float);
            std::lock_guard<std::mutex> lock(me->mLock);
            if (me->mFirstMs < 0)
                me->mFirstMs = me->mClock.elapsed() - qint64(count) * 1000 / kRate;
            me->mSamples.insert(me->mSamples.end(), data, data + count);
            gst_buffer_unmap(buffer, &map);
        }
        if (sample)
            gst_sample_unref(sample);
        return GST_FLOW_OK;
    }

    GstElement* mPipeline = nullptr;
    QElapsedTimer mClock;
    mutable std::mutex mLock; // guards the two below (streaming thread and test)
    qint64 mFirstMs = -1;
    std::vector<float> mSamples;
};
