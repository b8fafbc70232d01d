// The DVD navigator's core: one libdvdnav handle (the disc's virtual machine) driven by its own
// thread. It runs in the navigator helper process (marvolin-dvdnav); the player reaches it through
// DvdNavigator.
//
// Threads: Open() and Close() belong to the owner. Everything else may be called from any
// thread: a call is queued for the navigator thread, which carries it out between two blocks and
// answers; the caller waits for that answer (a "blocking" navigator call). Only the navigator
// thread touches the libdvdnav and libdvdread handles.
//
// Output: the navigator reads ahead into a short queue of items (data blocks and markers such as
// chapter starts, stills, highlights and palettes) in the order the disc's program produced them.
// One consumer takes them with NextItem(): the playback source, or a test. Reading pauses when
// the queue is full, at stills and at the disc's wait points, so the navigator never runs ahead
// of what is played by more than the queue.
//
// Jumps asked for by the user (chapters, titles, times, menus, buttons) drop the blocks still
// queued and put a Flush item in their place; markers already queued are kept, so the consumer
// sees every domain, title and chapter change in order.
#pragma once

#include "dvdnav/DvdBookmarkState.h"
#include "dvdnav/DvdTypes.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class DvdNavigatorCore {
public:
    // How many data blocks may wait in the queue (0.05 s of a DVD's highest rate): the read-ahead
    // is the pipeline's; more here only let the reading run further past the picture on show (on
    // a disc of a low rate, seconds: out of a title's end before its last pictures showed).
    static constexpr std::size_t kMaxQueuedBlocks = 32;
    // How often a backward scan steps back.
    static constexpr std::chrono::milliseconds kReverseStep{400};
    // The most the reading can be away from the picture on show (the queues here, in the player
    // and in its pipeline, or a backward scan's next steps); a place further off is another
    // cell's time, not the picture's.
    static constexpr std::int64_t kMaxReadAheadTicks = 8 * 90000;

    DvdNavigatorCore();
    ~DvdNavigatorCore();
    DvdNavigatorCore(const DvdNavigatorCore&) = delete;
    DvdNavigatorCore& operator=(const DvdNavigatorCore&) = delete;

    // Opens a DVD-Video volume: a VIDEO_TS folder, the folder holding it, an IFO file inside it,
    // an image file or a device. Checks that every information file can be read, then starts
    // the navigator thread. The navigator is stopped until the first PlayForwards. On failure
    // returns false with a message for the user in `error`.
    bool Open(const std::string& path, std::string* error);
    void Close();
    bool IsOpen() const;
    // The folder (or device) as opened.
    std::string Directory() const;

    // The player's region, 1 to 8; 0 accepts every disc. A disc that does not allow this region
    // raises Error 4 when playback starts and is not played.
    void SetRegion(int region);
    // Regions the disc allows, bit 0 for region 1.
    int DiscRegions() const;

    // Consumer side: waits up to `timeoutMs` for the next item; false when none came.
    bool NextItem(DvdItem& out, int timeoutMs);
    // How many times the queue has been flushed (a jump); any thread. Each Flush item carries
    // its number in `value`.
    int Flushes() const { return mFlushes; }
    // The number of the last flush a call made since the last time this was asked, else 0.
    int TakeCallFlush() { return mCallFlush.exchange(0); }

    // Transport. PlayForwards starts a stopped navigator (from first play after a reset). A rate
    // other than 1 (forward: the consumer plays faster or slower; backward: the navigator steps
    // back through the title by key frames) comes out as a Rate item after a Flush.
    // `shownTicks` (-1: none): the title time on show, where a new rate goes on from when it
    // lies within what was read ahead.
    DvdResult PlayForwards(double rate, std::int64_t shownTicks = -1);
    DvdResult PlayBackwards(double rate, std::int64_t shownTicks = -1);
    double Rate() const;
    // Stops reading; with `reset` the next PlayForwards starts the disc from its beginning,
    // without it playback goes on from where it stopped.
    DvdResult Stop(bool reset);

    // Navigation.
    DvdResult NextChapter();
    DvdResult PreviousChapter();
    DvdResult TopChapter();
    DvdResult PlayChapter(int chapter);
    DvdResult PlayChapterInTitle(int title, int chapter);
    DvdResult PlayTitle(int title);
    DvdResult PlayAtTime(const DvdTimecode& time);
    // menu: 2 title menu, 3 root menu.
    DvdResult ShowMenu(int menu);
    DvdResult Resume();
    DvdResult SelectAtPosition(int x, int y);
    DvdResult ActivateAtPosition(int x, int y);
    // direction: 1 upper, 2 lower, 3 left, 4 right.
    DvdResult SelectRelativeButton(int direction);
    DvdResult SelectButton(int button);
    DvdResult ActivateButton();
    DvdResult StillOff();
    // The held still shows in `ms`: a timed still's time starts then.
    void StillShowsIn(int ms);

    // Streams.
    DvdResult SelectAudioStream(int stream);
    DvdResult SetSubpictureState(bool shown);
    DvdResult SelectSubpictureStream(int stream);
    DvdResult SelectAngle(int angle);
    DvdResult SelectParentalLevel(int level);
    // Karaoke mixing mode (the OR of 0x0808, 0x1010, 0x2020); only for a karaoke audio stream.
    DvdResult SelectKaraokeMode(int mode);

    // Bookmark: the current place in a title (a menu cannot be saved), and back to it.
    DvdResult GetState(std::vector<std::uint8_t>& state);
    DvdResult SetState(const std::vector<std::uint8_t>& state);

    // Every audio stream any part of the disc has, as (format, stream number) with the format
    // numbered as in the IFO (0 AC-3, 2 MPEG-1, 3 MPEG-2, 4 LPCM, 6 DTS); and the largest
    // number of subpicture streams of any part. Known from Open on; any thread.
    std::vector<std::pair<int, int>> DiscAudioStreams() const { return mDiscAudio; }
    int DiscSubpictureStreams() const { return mDiscSubpictures; }

    // Queries.
    DvdLocation Location();
    int TitleCount();
    // 0 when the title does not exist.
    int ChapterCount(int title);
    DvdResult TotalTitleTime(DvdTimecode& time);
    DvdResult AudioStreams(DvdStreamInfo& info);
    DvdResult SubpictureStreams(DvdStreamInfo& info);
    DvdResult Angles(DvdStreamInfo& info);
    // Stream numbers from 0; -1 means the current stream.
    DvdResult AudioAttributes(int stream, DvdAudioAttributes& attributes);
    DvdResult KaraokeAttributes(int stream, DvdKaraokeAttributes& attributes);
    DvdResult VideoAttributes(DvdVideoAttributes& attributes);
    DvdResult SubpictureAttributes(int stream, DvdSubpictureAttributes& attributes);
    std::vector<DvdTextLanguage> TextLanguages();
    // The user operations the disc forbids now (DvdUserOperation bits).
    std::uint32_t Restrictions();
    int CurrentButton();
    int ButtonCount();

    // The state as last published by the navigator thread (after each call and each marker it
    // read); any thread, never waits for the navigator.
    DvdSnapshot Snapshot() const;

private:
    struct Handles;

    // Runs `task` on the navigator thread and waits for it; false when the navigator is closed.
    bool Call(const std::function<void()>& task);
    void Publish();
    // ReadOne's answer: whether it read only a plain data block.
    enum class Read { Block, Other };
    template <typename F> DvdResult Do(F&& f);
    void Loop();
    bool CanReadLocked() const;
    Read ReadOne();

    // Navigator-thread helpers.
    void Push(DvdItem item);
    // The user's stream choice: ahead of what was read before it, which makes the disc's
    // earlier changes of that kind still queued past (they are dropped). All of the queue
    // waits for the snapshot made after it.
    void PushChoice(DvdItem item);
    void FlushQueue();
    void ClearStill();
    void StartReading();
    void SetRate(double rate);
    void ReverseStep();
    void CheckPosition();
    void CheckHighlight(bool activated);
    void AfterActivation();
    DvdResult PointAt(int x, int y, bool activate);
    int StreamCount(bool audio) const;
    std::uint32_t PresentStreams(bool audio) const;
    DvdResult ResolveStream(bool audio, int& stream);
    DvdResult JumpInTitle(std::uint32_t operation, std::int32_t (*jump)(struct dvdnav_s*));
    DvdDomain CurrentDomain() const;
    bool Allowed(std::uint32_t operation) const;
    DvdResult RunVmCommand(const std::uint8_t (&bytes)[8]);
    DvdResult SetStreams(int audio, int subpicture, bool shown);
    DvdItem AudioItem(int logical, int physical);
    // The number the current title's program chain carries logical audio stream `logical`
    // under, or -1. (Navigator thread.)
    int CarriedAudio(int logical);
    // The active logical audio stream. libdvdnav names the active stream by the number it is
    // carried under, which two streams of different formats may share. (Navigator thread.)
    int ActiveAudio();
    int FramesPerSecond() const;
    std::int64_t CurrentTicks() const;
    // `shownTicks` when it lies no further from the reading than can be on its way to the
    // screen, in the title domain; -1 otherwise.
    std::int64_t ShownPlace(std::int64_t shownTicks) const;
    bool OpenTitleSet(int vts);

    std::unique_ptr<Handles> mHandles;
    std::string mDirectory;
    std::vector<DvdTextLanguage> mTexts;
    std::array<std::uint8_t, 16> mDiscId{};
    int mDiscRegions = 0xFF;
    bool mHasFirstPlay = true;
    std::vector<std::pair<int, int>> mDiscAudio;
    // Each title program chain's audio control words, by (title set, chain number): which
    // number each logical stream is carried under. Read once at open.
    std::map<std::pair<int, int>, std::array<std::uint16_t, 8>> mChainAudio;
    int mActiveAudio = -1; // the logical stream last announced, -1 before the first
    int mDiscSubpictures = 0;

    mutable std::mutex mMutex;
    std::condition_variable mWake;       // navigator thread: a task, room in the queue, quit
    std::condition_variable mItemsReady; // consumer: an item
    std::deque<std::function<void()>> mTasks;
    std::deque<DvdItem> mItems;
    DvdSnapshot mSnapshot;
    // The items at the queue's end pushed since the last snapshot; a marker among them waits.
    std::size_t mUnpublished = 0;
    bool mMarkerUnpublished = false;
    std::size_t mQueuedBlocks = 0;
    std::atomic<int> mFlushes{0};
    std::atomic<int> mCallFlush{0};
    bool mInTask = false; // navigator thread: running a caller's task
    bool mRunning = false;
    bool mQuit = false;
    std::thread mThread;

    // Shared with the navigator thread under mMutex.
    bool mReading = false;
    bool mStillHeld = false;
    bool mWaitPending = false;
    // A timed still ends its length after its picture shows (StillShowsIn), or kStillShowWait
    // later than its length after the disc got there when the player does not tell.
    // The longest the pictures read before a still take to show (the read-ahead, with room).
    static constexpr std::chrono::seconds kStillShowWait{4};
    std::chrono::steady_clock::time_point mStillDeadline{};
    std::chrono::seconds mStillLength{0};
    bool mStillTimed = false;
    bool mStillShown = false;
    bool mStillButtons = false; // the still waits for its buttons: StillOff does not end it
    int mRegion = 0;
    double mRate = 1.0;
    std::chrono::steady_clock::time_point mNextReverseStep{};

    // Navigator thread only.
    bool mStarted = false;
    bool mStopped = false; // stopped by Stop() or by the disc's program
    bool mVmEnded = false; // the disc's program ended: starting again needs a reset
    bool mJumpPending = false;
    DvdDomain mLastDomain = DvdDomain::None;
    // A subpicture stream chosen outside a title, put in force when a title plays (-1: none),
    // and the title's stream and display as last seen there (a disc starts with them off).
    int mPendingSubpicture = -1;
    // Navigator thread: the next subpicture change the machine reports is the user's.
    bool mUserSubpicture = false;
    int mTitleSubpicture = 0;
    bool mTitleSubpictureShown = false;
    int mLastTitle = 0;
    int mLastChapter = 0;
    int mLastCell = 0;
    std::int64_t mLastSecond = -1;
    int mVts = 0;
    std::int64_t mReverseFrom = 0; // backward scan: the place shown last (90 kHz); -1 after a jump
    int mVobusSinceStep = 0;       // navigation packets read since the last backward step
    DvdItem mLastHighlight;
    // A restored bookmark's streams, set once its title has started.
    bool mRestoreStreams = false;
    // VM commands asked for during a still, run at the next cell (navigator thread only).
    std::vector<std::array<std::uint8_t, 8>> mPendingCommands;
    int mRestoreAudio = 0;
    int mRestoreSubpicture = 0;
    bool mRestoreShown = false;
};
