// The DVD playback pipeline around a navigator:
//
//   marvolindvdsrc ! mpegpsdemux
//     video     ! queue ! mpegvideoparse ! MPEG-2 decoder ! dvdspu.video
//     subpicture streams ! funnel ! dvdspu.subpicture
//     dvdspu ! videoconvert ! <video sink>
//     each audio stream ! queue ! parser/decoder (AC-3, MPEG, LPCM, DTS) ! audioconvert !
//       audioresample ! funnel ! audioconvert ! volume ! audiopanorama ! <audio sink>
//
// Only the selected audio and subpicture streams carry data (the source drops the others from
// where the choice was made in the stream), so funnels are enough to bring them together: no
// branch ever waits for a stream that is not chosen. Audio branches are made as the demuxer
// announces its streams. Built and torn down on the UI thread; pads are linked on the demuxer's
// thread.
#pragma once

#include "platform/Gst.h"

#include <QString>
#include <QStringList>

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
    // Names of the elements in the pipeline, in the order they were added.
    QStringList ElementNames() const;
    // The audio streams with a decoder branch (demuxer pad names).
    QStringList AudioBranches() const;

private:
    static void OnPadAdded(GstElement* demux, GstPad* pad, gpointer self);
    static GstPadProbeReturn OnScanEvent(GstPad* pad, GstPadProbeInfo* info, gpointer volume);
    void LinkPad(GstPad* pad);
    GstElement* MakeAudioBranch(const QString& padName);

    GstElementPtr mPipeline;
    GstElement* mVideoQueue = nullptr;
    GstElement* mSubpictureFunnel = nullptr;
    GstElement* mAudioFunnel = nullptr;
    GstElement* mVolume = nullptr;
    GstElement* mPanorama = nullptr;
    GstElement* mColour = nullptr;
    mutable std::mutex mLock; // guards mAudioBranches (demuxer thread and UI thread)
    QStringList mAudioBranches;
};
