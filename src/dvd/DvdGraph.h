// The DVD playback pipeline around a navigator:
//
//   marvolindvdsrc ! mpegpsdemux
//     video     ! queue ! mpegvideoparse ! MPEG-2 decoder ! dvdspu.video
//     subpicture streams ! funnel ! queue ! dvdspu.subpicture
//     dvdspu ! videoconvert ! <video sink>
//     each audio stream ! queue ! parser/decoder (AC-3, MPEG, LPCM, DTS) ! audioconvert !
//       audioresample ! capsfilter ! clocksync ! input-selector ! audioconvert ! volume !
//       audiopanorama ! <audio sink>
//
// Only the selected subpicture stream carries data (the source drops the others from where the
// choice was made in the stream), so a funnel brings the subpictures together. Every audio
// stream is decoded, in one common format, and let go when it is due; the selector
// passes the chosen one, so a switch is heard at once, from the place being played. The disc's
// own changes of stream are made when their place in the stream comes; the user's at once.
// Audio branches are made as the demuxer announces its streams. Built and torn down on the UI
// thread; pads are linked on the demuxer's thread.
#pragma once

#include "dvd/DvdSource.h"
#include "dvd/LineCaptions.h"
#include "gstreamer/Gst.h"

#include <gst/audio/gstaudiobasesink.h>

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

class DvdNavigator;

class DvdGraph {
public:
    DvdGraph() = default;
    ~DvdGraph();
    DvdGraph(const DvdGraph&) = delete;
    DvdGraph& operator=(const DvdGraph&) = delete;

    enum class BuildResult { Ok, NoVideoDecoder, MissingElements };
    // Builds the pipeline (state NULL). `videoSink` and `audioSink` are taken with a new
    // reference each. MissingElements lists the factories that were not found in `missing`;
    // the graph then plays without what needs them (it may still be used).
    BuildResult Build(DvdNavigator& navigator, GstElement* videoSink, GstElement* audioSink,
                      QStringList* missing);
    void Release();

    GstElement* Pipeline() const { return mPipeline.get(); }
    GstElement* Volume() const { return mVolume; }
    GstElement* Panorama() const { return mPanorama; }
    // The picture's colour controls (a GstColorBalance); null when the graph has none.
    GstElement* ColourControls() const { return mColour; }
    // Whether the graph can draw line 21 captions, and showing them (UI thread).
    bool HasCaptions() const { return mCaptions != nullptr; }
    void ShowCaptions(bool on);
    // The audio streams with a decoder branch (demuxer pad names).
    QStringList AudioBranches() const;
    // The latency the sinks were given: a buffer due at running time t is on show (and heard)
    // at t plus this. 0 before the sound device has one. Any thread.
    std::int64_t OutputLatencyNs() const;

private:
    static void OnPadAdded(GstElement* demux, GstPad* pad, gpointer self);
    static void OnElementAdded(GstBin* pipeline, GstBin* bin, GstElement* element, gpointer graph);
    // The audio sink's drift correction against the graph's clock (the system clock).
    static constexpr GstClockTimeDiff kSkewBound = 8 * GST_MSECOND;
    static constexpr GstClockTimeDiff kSkewLimit = 10 * GST_SECOND;
    struct SkewAverage {
        double ns = 0;
        int readings = 0;
    };
    static void FollowSystemClock(GstAudioBaseSink* sink, GstClockTime etime, GstClockTime itime,
                                  GstClockTimeDiff* requestedSkew,
                                  GstAudioBaseSinkDiscontReason reason, gpointer average);
    void PaceLocked();
    struct BranchTag {
        DvdGraph* graph;
        int id;
        GstPad* input; // the branch's selector input
    };
    static GstPadProbeReturn OnBranchBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer tag);
    void ChooseAudio(const DvdAudioChoice& choice);
    bool SetActiveLocked(int id);
    static GstPadProbeReturn OnShownEvent(GstPad* pad, GstPadProbeInfo* info, gpointer);
    static GstPadProbeReturn OnCaptionInput(GstPad* pad, GstPadProbeInfo* info, gpointer graph);
    static GstPadProbeReturn OnVideoQueueInput(GstPad* pad, GstPadProbeInfo* info, gpointer graph);
    void MakeRoom(int flush);
    void BoundVideoLocked();
    static GstPadProbeReturn OnScanEvent(GstPad* pad, GstPadProbeInfo* info, gpointer volume);
    static GstPadProbeReturn OnSoundOut(GstPad* pad, GstPadProbeInfo* info, gpointer graph);
    void LinkPad(GstPad* pad);
    GstElement* MakeAudioBranch(const QString& padName);

    GstElementPtr mPipeline;
    SignalHandlers mSignals; // disconnected before the pipeline goes
    GstElement* mVideoQueue = nullptr;
    DvdNavigator* mNavigator = nullptr;
    GstElement* mSubpictureFunnel = nullptr;
    GstElement* mAudioSelector = nullptr;
    GstElement* mVolume = nullptr;
    GstElement* mPanorama = nullptr;
    GstElement* mColour = nullptr;
    // The caption overlay, and the line 21 decoder only the picture's streaming thread uses.
    GstElement* mCaptions = nullptr;
    LineCaptions mLineCaptions;
    mutable std::mutex mLock; // guards everything below (streaming threads and UI thread)
    QStringList mAudioBranches;
    // Each branch's stream id (0x80 AC-3 ... 0xC7 MPEG), its selector input and the element
    // that paces it while it is not heard.
    struct SelectorInput {
        int id;
        GstPadPtr input;
        GstElementPtr pace;
    };
    std::vector<SelectorInput> mSelectorPads;
    // The source's number of the last audio stream choice, the choice waiting for its place (id
    // -1: none) and the selector input heard.
    int mAudioSeq = -1;
    DvdAudioChoice mPending;
    GstPad* mActiveInput = nullptr;
    // The running time up to which the stream heard has gone to the sink (-1: not known), and
    // whether the stream just chosen is still to reach it.
    std::int64_t mHeardUntil = -1;
    bool mCatchingUp = false;
    // The audio device's sink (set on the thread that adds it) and the latency the streams not
    // heard are paced behind the clock by: the sink plays what is due now that much later.
    GstElementPtr mAudioDevice;
    std::int64_t mPaceOffset = 0;
    // The audio sink (the pipeline's), and after a flush that starts the running time again the
    // base time it still has then (none: GST_CLOCK_TIME_NONE).
    GstElement* mAudioOut = nullptr;
    GstClockTime mStaleBaseTime = GST_CLOCK_TIME_NONE;
    bool mSoundFlushing = false;
    std::condition_variable mSoundWake;
    // The picture queue's bound (the read-ahead, shorter in scans); the number of the last flush
    // that reached the queue, of the flush the bound is lifted for (0: none), and whether it is
    // lifted for the user's audio choice.
    guint64 mVideoBound = 0;
    int mFlushAtQueue = 0;
    int mRoomFor = 0;
    std::atomic<bool> mRoomForChoice{false}; // read without the lock for every picture packet
};
