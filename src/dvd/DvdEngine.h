// Plays one DVD-Video volume: the navigator, the DVD graph and the engine's own top-level video
// window ("EventWindow"). The player makes one engine per disc opened: construct, copy the path
// into VolumePath, Open, SetVideoWindowTitle, SetDvdDirectory, Play ... delete.
//
// Threads: everything here runs on the UI thread. The navigator and the pipeline have threads of
// their own; what they report arrives as bus messages through a BusWatch.
#pragma once

#include "dvd/DvdGraph.h"
#include "dvd/DvdNavigator.h"
#include "platform/EngineOwner.h"
#include "platform/Gst.h"

#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class Clock;
class DvdVideoWindow;
class Prompts;

// What the DVD engine needs of the player window besides what every engine needs.
class DvdOwner : public EngineOwner {
public:
    // The disc refused an operation: the status display says so for a while.
    virtual void NoteProhibited() = 0;
    virtual void RepaintPlayer() = 0;
    virtual QRect PlayerWindowRect() const = 0;
};

// Why a volume played only in part, as the partial-render question lists it.
struct DvdRenderStatus {
    int failedStreams = 0;
    int streamsToRender = 0;
    unsigned failedMask = 0; // 1 video, 2 audio, 4 subpicture
    QString videoPortError;  // empty: no failure
    bool volumeInvalid = false;
    bool volumeUnknown = false;
    bool noLine21Data = false;
    bool line21NotRendered = false;
};
// The text of the partial-render question; at most size - 1 characters are kept. Returns the
// number of characters written plus one (the terminating zero counted), 0 without a buffer.
int FormatRenderStatus(const DvdRenderStatus& status, QString* out, unsigned size);

class DvdEngine : public QObject {
    Q_OBJECT
public:
    enum DvdState {
        NoGraph = 0,
        Paused = 1,
        Stopped = 2,
        NavigatorStopped = 3,
        Playing = 4,
        Stepping = 5,
        Scanning = 7,
    };
    static constexpr int kCursorCheckMs = 50000;
    static constexpr int kCursorIdleMs = 100000;

    DvdEngine(DvdOwner& owner, Prompts& prompts, Clock& clock);
    ~DvdEngine() override;

    QString VolumePath;

    // Life cycle.
    bool Open();
    bool BuildDvdGraph();
    bool ApplyNavigatorOptions();
    bool SetVideoWindowTitle(const QString& text);
    bool SetDvdDirectory(const QString& path);
    void ReleaseInterfaces();

    // Transport used when opening; the rest of the transport builds on these.
    std::uint32_t Play();
    bool Pause();
    bool Stop();
    bool ScanForward(float rate);
    // `rate` is positive: how many times faster than normal, backwards.
    bool ScanBackward(float rate);
    bool PlayAtTime(const DvdTimecode& time);
    std::int64_t CurrentSeconds() const { return SecondsOf(mCurrentTime); }
    // The current title's length in whole seconds; 0 when unknown.
    std::int64_t TotalTitleSeconds() const;
    // Slider level 0.0 .. 1.0 along the player's volume curve.
    std::uint32_t SetVolume(float level);
    int RememberedVolume() const { return mRememberedVolume; }
    int SelectSubpictureStream(unsigned stream);
    int DisableSubpicture();

    // Video window.
    void ToggleFullScreen();
    bool EnterFullScreen();
    bool LeaveFullScreen();
    int InitVideoWindow(int multiplier, int divider);
    int ToggleOwnerOnTop();
    void ShowCursorNow();

    // Mouse and keys over the picture, in the picture's own coordinates.
    void OnMouseMove(const QPoint& video);
    void OnLeftRelease(const QPoint& video);
    void OnKeyUp(int key);
    // The window's close box: the player is asked to close the disc.
    void RequestClose();

    int State() const { return mState; }
    unsigned CurrentTitle() const { return mCurrentTitle; }
    unsigned CurrentChapter() const { return mCurrentChapter; }
    DvdTimecode CurrentTime() const { return mCurrentTime; }
    bool InMenu() const { return mInMenu; }
    bool StillOn() const { return mStillOn; }
    bool FullScreen() const { return mFullScreen; }
    int SubpictureShown() const { return mSubpictureShown; }
    DvdVideoWindow* VideoWindow() const { return mVideoWindow; }
    DvdNavigator& Navigator() { return *mNavigator; }
    GstElement* Pipeline() const { return mGraph.Pipeline(); }
    // The process-wide z-order toggle of windowed clicks (1 at program start).
    static int& WindowedOnTop();

private:
    bool CreateVideoWindow();
    void DestroyVideoWindow();
    void OnBusMessage(GstMessage* message);
    void OnDvdEvent(const GstStructure* s);
    void ShowError(int code);
    void RunGraph();
    void OnCursorTimer();

    DvdOwner& mOwner;
    Prompts& mPrompts;
    Clock& mClock;
    std::unique_ptr<DvdNavigator> mNavigator;
    DvdGraph mGraph;
    std::unique_ptr<BusWatch> mBus;
    GstElementPtr mAudioSink;

    unsigned mCurrentChapter = 0;
    unsigned mCurrentTitle = 0;
    DvdTimecode mCurrentTime;
    bool mInMenu = false;
    bool mShowOnFirstPlay = true;
    bool mFullScreen = false;
    QRect mSavedRect;
    std::int64_t mLastActivity = 0;
    bool mCursorHidden = false;
    DvdVideoWindow* mVideoWindow = nullptr; // owned; deleted by DestroyVideoWindow
    bool mStillOn = false;
    int mState = NoGraph;
    bool mVideoWindowCreated = false;
    int mRememberedVolume = 0;
    int mOwnerOnTop = 1;
    bool mClosedCaptionsOn = false;
    int mSubpictureShown = 1;
    QTimer mCursorTimer;
};
