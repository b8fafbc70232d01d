// Plays one DVD-Video volume: the navigator, the DVD graph and the engine's own top-level video
// window ("EventWindow"). The player makes one engine per disc opened: construct, copy the path
// into SetVolumePath, Open, SetVideoWindowTitle, SetDvdDirectory, Play ... delete.
//
// Threads: everything here runs on the UI thread. The navigator and the pipeline have threads of
// their own; what they report arrives as bus messages through a BusWatch.
#pragma once

#include "dvd/DvdGraph.h"
#include "dvd/DvdNavigator.h"
#include "dvdnav/DvdLanguages.h"
#include "gstreamer/Gst.h"
#include "media/VideoWindowController.h"
#include "platform/Commands.h"
#include "platform/EngineOwner.h"

#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

class Clock;
class DvdEngine;
class Prompts;
class QMenu;

// What the DVD engine needs of the player window besides what every engine needs.
class DvdOwner : public EngineOwner {
public:
    // The disc refused an operation: the status display says so for a while.
    virtual void NoteProhibited() = 0;
    virtual void RepaintPlayer() = 0;
    virtual QRect PlayerWindowRect() const = 0;
    // The player's own language names, for streams the system cannot name.
    virtual const LanguageNameTable& LanguageNames() const = 0;
    // Keeps a new DVD region in the player's settings (and says so when they cannot be written).
    virtual void SetDvdRegion(int region) = 0;
    // The disc is to be closed (its reader failed, its window's close box), later: only while
    // it is still the source, not a file a later start has handed over meanwhile. By default
    // the Close command is posted.
    virtual void CloseDisc(const DvdEngine* engine);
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

// One step of the volume commands, in hundredths of a decibel: 5 dB up to full, or down to
// silence.
int DvdVolumeUp(int volume);
int DvdVolumeDown(int volume);

// The texts of the information boxes, line by line as the boxes show them.
QString TextTypeName(int type);
QString TextInfoText(const std::vector<DvdTextString>& strings);
// `karaoke`: the stream's karaoke data when it is a karaoke stream and the data could be read.
QString AudioAttributesText(const DvdAudioAttributes& audio, const DvdKaraokeAttributes* karaoke);
QString VideoAttributesText(const DvdVideoAttributes& video);
QString SubpictureAttributesText(const DvdSubpictureAttributes& subpicture);

class DvdEngine : public QObject, private VideoWindowHost {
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
    // Commands of the pop-up menu's filled items: stream i, title t, chapter c, element k.
    static constexpr int kDisableSubpictureCommand = 40070;
    static constexpr int kSubpictureFirst = 45100;
    static constexpr int kAudioFirst = 45200;
    static constexpr int kTitleFirst = 45300;
    static constexpr int kChapterFirst = 45400;
    static constexpr int kAngleFirst = 46600;
    static constexpr int kFilterFirst = ID_FILTER_FIRST - 1; // names[0] is a placeholder

    DvdEngine(DvdOwner& owner, Prompts& prompts, Clock& clock);
    ~DvdEngine() override;

    // The disc: its VIDEO_TS folder, a file in it, or an image; set before Open.
    void SetVolumePath(const QString& path) { mVolumePath = path; }
    const QString& VolumePath() const { return mVolumePath; }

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
    // The title time of the picture shown: the last time marker the pictures brought, run on by
    // how far the pipeline has played since.
    std::int64_t CurrentSeconds() const;
    // The current title's length in whole seconds; 0 when unknown.
    std::int64_t TotalTitleSeconds() const;
    // Slider level 0.0 .. 1.0 along the player's volume curve.
    std::uint32_t SetVolume(float level);
    int RememberedVolume() const { return mRememberedVolume; }
    // The user's choice of a subpicture stream shows it; `show` false only selects it (the
    // player's opening: a disc that leaves subpictures off plays without them).
    int SelectSubpictureStream(unsigned stream, bool show = true);
    int DisableSubpicture();

    // Navigation. The jumps answer whether the navigator carried them out.
    bool NextChapter();
    bool PreviousChapter();
    bool ShowRootMenu();
    bool ShowTitleMenu();
    bool PlayChapter(unsigned chapter);
    bool PlayChapterInTitle(unsigned title, unsigned chapter);
    // Jumps from the last reported time; the target is kept in CurrentTime until the next report.
    bool SkipBy(int seconds);
    bool StepFrame();

    // Closed captions (line 21); false without a caption decoder in the graph.
    bool SetClosedCaptions(bool on);
    void ToggleClosedCaptions();
    bool ClosedCaptionsOn() const { return mClosedCaptionsOn; }

    // Sound, in hundredths of a decibel (-10000 silence .. 0 full) and balance -10000 .. 10000.
    std::uint32_t ToggleMute();
    std::uint32_t VolumeUp();
    std::uint32_t VolumeDown();
    std::uint32_t SetBalance(int channel);
    int AudioVolume() const { return mAudioVolume; }
    int AudioBalance() const { return mAudioBalance; }
    // A disc has no repeat mode; kept for the command table.
    int ToggleRepeat() { return 1; }
    // The brightest picture, or at its next use the brightness from before.
    std::uint32_t RaiseOverlayBrightness();
    bool Brightened() const { return mBrightened; }

    // The player's keys while a disc is open: characters become the window's commands.
    int OnChar(QChar character);
    // Commands of the window's pop-up menu and of the character map.
    int OnVideoCommand(int id);

    // The one bookmark, kept in the file the player's settings name; no message either way.
    bool SaveBookmark();
    // The bookmark file named in the settings; a relative name lies in the disc's folder.
    QString BookmarkPath() const;
    bool RestoreBookmark();

    // Information boxes about the disc and the current streams; true when shown.
    bool ShowTextInfo();
    bool ShowAudioAttributes();
    bool ShowVideoAttributes();
    bool ShowSubpictureAttributes();

    // After a region error, once per disc: offers to set the player's region to the disc's
    // (the setting the error compared with), and on Yes stores it and starts the disc again.
    // True when the region was changed; RegionChangeTried tells the outcome either way.
    bool ChangeRegion();

    // The pop-up menu over the picture; `window` is a point of the video window.
    void ShowDvdMenu(const QPoint& window);
    // The pop-up menu as it would be shown now; the caller owns it.
    std::unique_ptr<QMenu> BuildDvdMenu();
    // The element names of the last menu's "Filters" items; entry k is command 47100 + k.
    const QStringList& FilterNameTable() const { return mFilterNames; }
    void ShowFilterPages(const QString& name);
    // A stream's name: the system's name of its language, else the player's own table's by the
    // language its attributes give. `ok` false: the navigator could not say.
    QString StreamName(bool audio, int stream, bool* ok);
    // The element of that name, with a reference; null when there is none.
    GstElement* FindFilterByName(const QString& name) const;

    // Video window.
    void ToggleFullScreen();
    bool EnterFullScreen();
    bool LeaveFullScreen();
    int InitVideoWindow(int multiplier, int divider);

    // Mouse and keys over the picture, in the picture's own coordinates.
    void OnMouseMove(const QPoint& video);
    void OnLeftRelease(const QPoint& video);
    void OnKeyUp(int key);
    // The window's close box: the player is asked to close the disc.
    void RequestClose() override;

    DvdState State() const { return mState; }
    unsigned CurrentTitle() const { return mCurrentTitle; }
    unsigned CurrentChapter() const { return mCurrentChapter; }
    DvdTimecode CurrentTime() const;
    bool InMenu() const { return mInMenu; }
    // The arrows and Enter move about the disc's buttons: in its menus, or on a picture that
    // has buttons. Elsewhere the player's own arrow keys apply.
    bool ArrowsForMenu();
    bool StillOn() const { return mStillOn; }
    bool FullScreen() const { return mVideo.FullScreen(); }
    int SubpictureShown() const { return mSubpictureShown; }
    VideoWindow* Window() const { return mVideo.Window(); }
    DvdNavigator& Navigator() { return *mNavigator; }
    // The window's thread waits for the disc's reader (its event loop runs meanwhile), or for
    // the open in particular; the open that waits can be given up (Open then fails without a
    // box, and OpenCancelled() says so).
    bool Waiting() const { return mNavigator->Waiting(); }
    bool Opening() const { return mNavigator->OpenWaiting(); }
    void CancelOpening() { mNavigator->GiveUpOpen(); }
    bool OpenCancelled() const { return mNavigator->OpenGivenUp(); }
    GstElement* Pipeline() const { return mGraph.Pipeline(); }
    // Windowed clicks on a disc's picture: set, the next one raises the picture, else the player
    // window; flipped by every click, shared by all disc engines, set at program start.
    static bool& WindowedOnTop();

Q_SIGNALS:
    // A region change was tried after a region error; `changed`: the disc may play now.
    void RegionChangeTried(bool changed);

private:
    bool CreateVideoWindow();
    void DestroyVideoWindow();
    void OnBusMessage(GstMessage* message);
    void HandleBusMessage(GstMessage* message);
    int mBusDeferred = 0; // bus messages waiting for a call to the reader to return
    void OnDvdEvent(const GstStructure* s);
    void ShowError(int code);
    void OnNavigatorLost(const QString& reason);
    void RunGraph();
    // The video window's mouse and keys; points become the picture's own.
    void OnVideoChar(QChar character) override { OnChar(character); }
    void OnVideoKeyUp(int key) override { OnKeyUp(key); }
    void OnVideoKeyDown(int key) override { mOwner.OnPlayerKey(key); }
    void OnVideoDoubleClick() override;
    void OnVideoMouseMove(const QPoint& window) override;
    void OnVideoLeftRelease(const QPoint& window) override;
    void OnVideoRightRelease(const QPoint& window, const QPoint&) override { ShowDvdMenu(window); }
    void OnEndTimer();
    // Whether the title's subpictures are shown, as the navigator has it now.
    void RefreshSubpictureShown();
    bool ShowMenu(int menu);
    bool JumpInShownTitle(DvdResult refused, int chapter, const DvdTimecode* time);
    bool JumpFromShownChapter(int step);
    void ReadFromShownPlace();
    bool ShowAttributeBox(DvdResult asked, const char* failure,
                          const std::function<QString()>& text, const char* caption);
    void ApplyAudio();
    int FillSubtitlesMenu(QMenu& menu);
    void AddDiscCommands(QMenu& menu);
    int FillLanguagesMenu(QMenu& menu);
    int FillFiltersMenu(QMenu& menu);
    int FillTitlesMenu(QMenu& menu);
    int FillChaptersMenu(QMenu& menu);

    DvdOwner& mOwner;
    Prompts& mPrompts;
    Clock& mClock;
    std::unique_ptr<DvdNavigator> mNavigator;
    // Before the graph: members go in reverse, so the window's sink outlives the graph.
    VideoWindowController mVideo;
    DvdGraph mGraph;
    std::unique_ptr<BusWatch> mBus;
    GstElementPtr mAudioSink;

    unsigned mCurrentChapter = 0;
    unsigned mCurrentTitle = 0;
    // The total time of the last title the navigator read in, kept for as long as it is shown.
    mutable int mTotalTitle = 0;
    mutable std::int64_t mTotalSeconds = 0;
    DvdTimecode mCurrentTime; // the newest time marker, or where a skip went
    // The time markers of the VOBUs read, newest last (a few): their title time, the running
    // time at which their first picture shows, and the flush they belong to.
    struct TimeMark {
        DvdTimecode time;
        int rate = 25; // frames per second of time.frames
        std::int64_t dueNs = -1;
        int epoch = 0;
    };
    std::deque<TimeMark> mTimeMarks;
    // The title time of the picture shown (ms), -1 without markers.
    std::int64_t ShownMs() const;
    bool mInMenu = false;
    bool mClickOnMenu = false; // the last left click was about the disc's buttons
    bool mShowOnFirstPlay = true;
    bool mStillOn = false;
    // A disc error's box has been shown since the last Play, and the file warning since the
    // disc was opened: the errors and warnings that follow (a damaged disc, or a reader gone
    // wrong, sends them by the hundred) are logged, not shown again.
    bool mErrorShown = false;
    bool mWarningShown = false;
    // "Brighter picture" is on: the brightness it replaced comes back at its next use.
    bool mBrightened = false;
    int mBrightnessBefore = 0;
    DvdState mState = NoGraph;
    QString mVolumePath;
    int mRememberedVolume = 0;
    int mAudioVolume = 0;     // what the volume element plays at
    int mAudioBalance = 0;    // what the panorama element plays at
    QStringList mFilterNames; // entry 0 unused, as the menu's commands count from 47101
    bool mClosedCaptionsOn = false;
    int mSubpictureShown = 1;
    // After the disc's program has ended: the pipeline's position and how many ticks it has not
    // moved.
    QTimer mEndTimer;
    bool mRegionChangeTried = false; // for this disc
    std::int64_t mEndPosition = -1;
    int mEndStill = 0;
};
