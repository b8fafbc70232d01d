// Plays one clip (a file, a disc track, a network address or a still image) on a GStreamer
// pipeline, with its own video window. The player makes one engine per clip: OpenClip, the
// transport calls, CloseClip, delete. Everything runs on the UI thread; pipeline messages
// arrive through a bus watch.
#pragma once

#include <atomic>

#include "gstreamer/Gst.h"
#include "media/MediaKinds.h"
#include "media/VideoWindowController.h"

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class Clock;
class QMenu;
class EngineOwner;
class Prompts;
struct PlayerSettings;

class MediaEngine : public QObject, private VideoWindowHost {
    Q_OBJECT
public:
    enum PlaybackState { Stopped = 0, Paused = 1, Running = 2, Closed = 3, Scanning = 4 };
    static constexpr int kPositionTickMs = 1000;
    static constexpr int kDeferredFullScreenMs = 500;
    // How long an open may take to show its first frame or sound before it counts as failed.
    static constexpr int kPrerollTimeoutMs = 15000;

    MediaEngine(EngineOwner& owner, Prompts& prompts, Clock& clock);
    ~MediaEngine() override;

    // Opens the clip named by FileName() (asks for one when empty) and starts it. True when it
    // plays; false when it failed, with the reason shown and the engine closed again.
    bool OpenClip();
    // Builds the graph for FileName() and starts its preroll without waiting, so that a clip
    // named at start-up prerolls while the program sets up its window; OpenClip then takes it
    // up and reports what went wrong, if anything. False (nothing started) for what opens only
    // the usual way: no local file, a still picture, Windows Media, MIDI.
    bool Prepare();
    void CloseClip();

    QString FileName() const { return mFileName; }
    // What the clip's tags say of it (a radio's title changes as it plays); empty when untold.
    struct Tags {
        QString title;
        QString artist;
        QString album;
        QString cover; // a file holding the clip's own cover picture; empty: none
    };
    const Tags& ClipTags() const { return mTags; }
    // The clip's sound tracks (several in a film with more than one language), named from
    // their tags; the one heard; a choice, which the owner keeps for the file (ChoicesFor).
    static constexpr int kAudioTrackFirst = 48000; // menu items kAudioTrackFirst + k
    QStringList AudioTrackNames() const;
    int CurrentAudioTrack() const;
    bool SelectAudioTrack(int track);
    // The clip's subtitles, its own text tracks and the files beside it (named by their tags or
    // their file); the one shown (-1: Off); a choice (-1: Off), which the owner keeps for the
    // file. Menu items: kSubtitleFirst is Off, kSubtitleFirst + 1 + k track k.
    static constexpr int kSubtitleFirst = 48100;
    QStringList SubtitleNames() const;
    int CurrentSubtitle() const;
    bool SelectSubtitle(int track);
    // The subtitle files that go with a clip: same name, a text subtitle suffix.
    static QStringList SubtitleFilesBeside(const QString& clip);
    // "Artist - Title", the title alone, or empty when the tags give no title.
    QString TaggedName() const;
    // Also takes the sound track and subtitle chosen for it before (the owner keeps them).
    void SetFileName(const QString& path);
    PlaybackState State() const { return mState; }
    // Positions in 100-ns units, from the clip's own start.
    std::int64_t CurrentPosition() const { return mCurrentPosition; }
    std::int64_t StopPosition() const { return mStopPosition; }
    // Full screen asked for: the clip shows so once it has pictures, and the next clip too.
    bool FullScreen() const { return mFullScreen; }
    void SetFullScreen(bool on) { mFullScreen = on; }
    bool AudioOnly() const { return mAudioOnly; }
    bool Repeat() const { return mRepeat; }
    int RememberedVolume() const { return mRememberedVolume; }
    // The volume and balance the audio has now, in the engine's units.
    int AudioVolume() const { return mAudioVolume; }
    int AudioBalance() const { return mAudioBalance; }
    double Rate() const { return mRate; }
    // While OpenClip waits for the clip to be ready (the event loop runs meanwhile).
    bool Opening() const { return mOpening; }
    // How full a network stream's buffer is while playback waits for it; -1 when not waiting.
    int Buffering() const { return mBuffering; }
    // Ends that wait: OpenClip fails without a box. Opening was cancelled: OpenCancelled().
    void CancelOpening();
    bool OpenCancelled() const { return mCancelOpen; }
    // The stream time of the clip's start, ns (MPEG program streams do not start at 0).
    std::int64_t StartTime() const { return mBase; }
    VideoWindow* Window() const { return mVideo.Window(); }
    VideoWindowController& Video() { return mVideo; }
    GstElement* Pipeline() const { return mPipeline.get(); }

    // Transport.
    void Play();
    void Pause();
    void Stop();
    bool ScanForward(float rate);
    bool ScanBackward(float rate);
    bool SkipBy(int seconds);
    int SeekTo(std::int64_t position);
    int StepFrames(int frames);
    int ToggleRepeat();
    int VolumeUp();
    int VolumeDown();
    int SetVolume(float level);
    int ToggleMute();
    bool Muted() const { return mMuted; }
    int SetBalance(int channel);
    void UpdateTitle();

    // Video window.
    int InitVideoWindow(int multiplier, int divider);
    bool ToggleFullScreen();
    bool EnterFullScreen();
    bool LeaveFullScreen();
    // The window's own commands (its keys and menu).
    void OnVideoCommand(int id);
    // Character keys of the video window and of the player while this engine is open.
    void OnChar(QChar character);
    // Enter, Escape and the arrows released in the player or video window.
    void OnKeyUp(int key);

    // The user closed the video window: the owner closes the source.
    void RequestClose() override;

    // Read the position now, as the once-a-second tick does, and tell the owner.
    void OnPositionTimer();

    // The video window's pop-up menu; each item carries its command id as data.
    std::unique_ptr<QMenu> BuildVideoMenu();
    void AddSoundAndViewCommands(QMenu& menu);
    void ShowVideoMenu(const QPoint& screenPoint);
    void ShowFilterPages(const QString& name);
    // The frame on screen as a bitmap file; 1 when written.
    int CaptureFrame(const QString& fileName);
    // Opens a captured file with the desktop's viewer (or the opener a test installs).
    void ShowCapture(const QString& fileName);
    void SetOpener(std::function<bool(const QString&)> opener) { mOpener = std::move(opener); }

    // Names of the pipeline's elements, as the Filters menu lists them.
    QStringList FilterNames() const;
    GstElement* FindFilterByName(const QString& name) const;

Q_SIGNALS:
    // The clip reached its end (after the engine handled it).
    void ClipEnded();

private:
    int BuildGraph(const QString& path);
    bool BuildStillGraph(const QString& path);
    bool BuildPlayGraph(const QString& path, bool windowsMedia);
    // `firstWaitMs`: how long to wait for a quick preroll before the event loop runs meanwhile.
    bool Preroll(QString* why, int firstWaitMs = 50);
    // The box's text for a clip that did not open, by what the pipeline said.
    QString FailureText(const QString& path) const;
    void OnBusMessage(GstMessage* message);
    void OnTags(GstMessage* message);
    void OnEndOfClip();
    void OnBuffering(GstMessage* message);
    void LinkDecodedPad(GstPad* pad);
    bool AttachDecodedBranch(GstPad* pad, GstElement* bin);
    void AttachAudioTrack(GstPad* pad);
    static QString SelectorInputName(GstPad* input);
    bool SubtitleSelectorLocked();
    void AttachSubtitleTrack(GstPad* pad, const QString& name, bool preferred);
    void AttachEmbeddedSubtitle(GstPad* pad);
    void AttachSubtitleFiles();
    bool SeekPosition(std::int64_t target, double rate);
    std::int64_t QueryPosition() const;
    void ApplyAudio();
    void SetAudible();
    static GstPadProbeReturn OnDecodedEvent(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    void ReleaseInterfaces();
    // What every open does before its graph: the state, the first volume, the video window.
    void BeginOpening(const PlayerSettings& settings);
    // A prepared graph given up: its decoders are unregistered.
    void DropPrepared();
    void CreateVideoWindow();
    void DestroyVideoWindow();
    // The still image's or the video's own size; empty before the first picture.
    QSize PictureSize() const;
    void ReportFailure(const QString& text);
    // The video window's mouse, keys and close box.
    void OnVideoChar(QChar character) override { OnChar(character); }
    void OnVideoKeyUp(int key) override { OnKeyUp(key); }
    void OnVideoKeyDown(int key) override;
    void OnVideoDoubleClick() override;
    void OnVideoMouseMove(const QPoint&) override {}
    void OnVideoLeftRelease(const QPoint&) override { mVideo.ToggleOwnerOnTop(); }
    void OnVideoRightRelease(const QPoint&, const QPoint& screen) override
    {
        ShowVideoMenu(screen);
    }

    EngineOwner& mOwner;
    Prompts& mPrompts;
    Clock& mClock;

    QString mFileName;
    bool mAudioOnly = false;
    bool mFullScreen = false;
    PlaybackState mState = Closed;
    int mBuffering = -1; // percent, while a network stream fills its buffer
    bool mVideoShown = false;
    int mRememberedVolume = 0;
    bool mMuted = false; // the mute toggle; mAudioVolume is silence while it is on
    bool mOpening = false;
    bool mCancelOpen = false;
    bool mPrepared = false;    // the graph is built and prerolling: OpenClip waits for it
    QString mPreparedDecoders; // the decoder folder registered for the prepared graph
    // What the volume and panorama elements hold, engine units. Set on the UI thread; also
    // read on the streaming thread that adds the audio branch, hence atomic.
    std::atomic<int> mAudioVolume{0};
    std::atomic<int> mAudioBalance{0};
    bool mHasAudio = false;
    bool mHasVideo = false;
    ClipKind mKind;      // of the clip open, decided from its path once
    bool mStill = false; // mKind.still
    double mRate = 1.0;
    std::int64_t mBase = 0; // first position of the stream, ns: some formats do not start at 0
    // MPEG program streams: their demuxer seeks by clock reference, which lands after the
    // key frame the place needs. Such seeks start earlier (mSeekFrom) and the decoded streams'
    // segment is moved to the place asked for (mSeekTarget), so the pictures before it are
    // decoded but not shown. Set on the UI thread, read by the decoded pads' probes.
    bool mProgramStream = false;
    std::atomic<std::int64_t> mSeekFrom{-1};
    std::atomic<std::int64_t> mSeekTarget{-1};
    std::int64_t mCurrentPosition = 0;
    std::int64_t mStopPosition = 0;
    bool mRepeat = false;
    float mZoom = 1.0f;
    bool mStepPending = false;

    // Before the pipeline: members go in reverse, so the window's sink outlives the graph.
    VideoWindowController mVideo;
    GstElementPtr mPipeline;
    SignalHandlers mSignals;         // of the pipeline's elements; disconnected before it goes
    GstElement* mAudioBin = nullptr; // owned by the pipeline
    // In front of the audio bin: one input per sound track, the chosen one heard. The tracks'
    // pads are added on the streaming thread and read on the UI thread, under mTrackLock.
    GstElement* mAudioSelector = nullptr;
    mutable std::mutex mTrackLock;
    std::vector<GstPadPtr> mAudioTracks; // the selector's inputs, in the clip's order
    int mChosenTrack = 0;                // set before the graph is built
    // Subtitles: the overlay in the picture's branch and the selector in front of it (the
    // pipeline's), their tracks, the one shown (-1: none) and the choice for the file (set
    // before the graph is built). Tracks and the shown one are under mTrackLock.
    static constexpr int kSubtitleAuto = -2;
    struct SubtitleTrack {
        GstPadPtr input;
        QString name;
    };
    GstElement* mSubtitleOverlay = nullptr;
    GstElement* mSubtitleSelector = nullptr;
    bool mSubtitleLinked = false;
    std::vector<SubtitleTrack> mSubtitleTracks;
    int mShownSubtitle = -1;
    int mChosenSubtitle = kSubtitleAuto;
    QStringList mSubtitleFiles; // beside the clip; set before the graph is built
    GstElement* mVideoBin = nullptr;
    GstElement* mVideoSink = nullptr; // the video window's sink; owned by its VideoOutput
    GstElement* mVolume = nullptr;
    GstElement* mPanorama = nullptr;
    std::unique_ptr<BusWatch> mBusWatch;
    QImage mStillImage;
    QString mSoundFont; // for a MIDI clip
    // Why the last open failed, as the pipeline said it: the first error, and the decoders
    // found missing. Filled on the UI thread while the graph prerolls.
    struct OpenProblem {
        GQuark domain = 0;
        int code = 0;
        QString text;
        QStringList missing;      // the missing plug-ins' descriptions
        bool soundOutput = false; // the error came from the sound output
        bool timedOut = false;
    };
    OpenProblem mProblem;
    Tags mTags; // of the clip open
    // The sound output failed for this clip: its sound goes to a silent sink, the picture plays.
    bool mSoundless = false;

    QStringList mFilterNames; // as the last menu listed them, for commands ID_FILTER_FIRST + k
    std::function<bool(const QString&)> mOpener;
    QTimer mPositionTimer;
    QTimer mDeferredFullScreen;
};

// Windowed clicks on a clip's picture: set, the next one raises the picture, else the player
// window; flipped by every click, shared by all clip engines.
extern bool OwnerOnTop;
