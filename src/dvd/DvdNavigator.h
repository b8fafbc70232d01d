// The DVD navigator as the player uses it: the disc's virtual machine and its output stream of
// items (data blocks and markers such as chapter starts, stills, highlights and palettes, see
// DvdNavigatorCore.h for what each call does).
//
// The navigator itself runs in a helper process (marvolin-dvdnav, one per open disc): libdvdnav
// and libdvdread read discs the player has never seen, and a disc they crash on, abort on or hang
// on must not take the player with it. Each call crosses to the helper and waits for its answer,
// at most kAnswerBound; the items come over a second socket in small batches.
//
// When the helper ends or stops answering, the navigator counts as closed: calls answer NotOpen,
// the consumer gets one Error item (kDvdNavigatorLost) and then nothing, and the lost handler is
// called once, on a thread of the navigator's own, with what is known of the cause.
//
// The queries about where the disc is (domain, title, times, buttons, streams) never wait for
// the helper: they read the navigator's snapshot, which comes with every answer and item batch
// in which it changed. The rest (attributes of the info boxes, texts, the bookmark) are calls.
//
// On the window's thread a call whose answer takes longer than a frame waits in a nested event
// loop: the window paints and its timers and the bus's messages run, while commands, hand-overs
// and closing the source wait for it (a ModalLoops scope). A call asked from inside that wait is
// refused (Failed); Close is never called from inside it (the window defers it).
//
// Threads: Open() and Close() belong to the owner; every other call may come from any thread.
// Calls are carried out one at a time; the item consumer is one thread (the playback source).
#pragma once

#include "dvdnav/DvdCalls.h"
#include "dvdnav/DvdTypes.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

class QTemporaryDir;

namespace dvdwire {
class Writer;
class Reader;
enum class Op : std::uint32_t;
} // namespace dvdwire

// The Error item's value when the helper has gone.
constexpr int kDvdNavigatorLost = 100;

class DvdNavigator {
public:
    // How long a call may take before the helper counts as hung (a drive re-reading a
    // scratched sector can take seconds).
    static constexpr std::chrono::milliseconds kAnswerBound{8000};
    // How long opening a disc may take (a drive spinning up).
    static constexpr std::chrono::milliseconds kOpenBound{30000};

    DvdNavigator();
    ~DvdNavigator();
    DvdNavigator(const DvdNavigator&) = delete;
    DvdNavigator& operator=(const DvdNavigator&) = delete;

    // Opens a DVD-Video volume: a VIDEO_TS folder, the folder holding it, an IFO file inside it,
    // an image file or a device. On failure returns false with a message for the user in `error`.
    bool Open(const std::string& path, std::string* error);
    void Close();
    bool IsOpen() const;
    std::string Directory() const;

    // Called once when the helper is lost while a disc is open (not for Close), with a
    // sentence saying why; runs on the navigator's watcher thread.
    void SetLostHandler(std::function<void(const std::string& reason)> handler);
    // Called on the caller's thread after a call that made the reader flush (a jump, a new
    // rate), with that flush's number, or chose an audio stream (0, while the choice waits for
    // the consumer), before the call returns: the consumer may be waiting for room downstream,
    // and the flush or the choice is to be taken at once.
    void SetRoomHandler(std::function<void(int flush)> handler);
    // The helper's process while a disc is open, else -1.
    pid_t HelperPid() const;

    // The window's thread waits for an answer (see above), or for the open's in particular.
    bool Waiting() const { return mWaiting; }
    bool OpenWaiting() const { return mWaiting && mOpening; }
    // Gives the open that waits up (the user's Close or Stop, another source): Open then
    // returns false with OpenGivenUp() true, and no message is due. Window's thread.
    void GiveUpOpen();
    bool OpenGivenUp() const { return mOpenGivenUp; }

    void SetRegion(int region);
    int DiscRegions() const;

    bool NextItem(DvdItem& out, int timeoutMs);

    // `shownMs`: the title time of the picture on show, from which a new rate goes on (what was
    // read ahead of it is still on its way to the screen); -1: from where the reading is.
    DvdResult PlayForwards(double rate, std::int64_t shownMs = -1);
    DvdResult PlayBackwards(double rate, std::int64_t shownMs = -1);
    double Rate() const;
    DvdResult SelectAudioStream(int stream);
    // The plain calls (DvdCalls.h): each asks the reader and waits for its result.
#define MARVOLIN_DVD_DECLARE(name, number, parameters, arguments) DvdResult name parameters;
    MARVOLIN_DVD_CALLS(MARVOLIN_DVD_DECLARE)
#undef MARVOLIN_DVD_DECLARE
    // The same as SelectAtPosition, not waited for (the pointer's moves): the caller goes on at
    // once.
    void PostSelectAtPosition(int x, int y);
    // The still held shows in `ms` (its last picture is that far ahead of the picture on show),
    // told by the source's thread, not waited for: a timed still's time runs from then, not
    // from when the disc got there.
    void PostStillShowsIn(int ms);

    DvdResult GetState(std::vector<std::uint8_t>& state);
    DvdResult SetState(const std::vector<std::uint8_t>& state);

    // Known from Open on; any thread.
    std::vector<std::pair<int, int>> DiscAudioStreams() const
    {
        return mDiscAudio;
    }
    int DiscSubpictureStreams() const
    {
        return mDiscSubpictures;
    }

    DvdDomain Domain();
    DvdLocation Location();
    int TitleCount();
    int ChapterCount(int title);
    DvdResult TotalTitleTime(DvdTimecode& time);
    DvdResult AudioStreams(DvdStreamInfo& info);
    DvdResult SubpictureStreams(DvdStreamInfo& info);
    DvdResult Angles(DvdStreamInfo& info);
    DvdResult AudioLanguage(int stream, std::uint32_t& lcid);
    DvdResult SubpictureLanguage(int stream, std::uint32_t& lcid);
    DvdResult AudioAttributes(int stream, DvdAudioAttributes& attributes);
    DvdResult KaraokeAttributes(int stream, DvdKaraokeAttributes& attributes);
    DvdResult VideoAttributes(DvdVideoAttributes& attributes);
    DvdResult SubpictureAttributes(int stream, DvdSubpictureAttributes& attributes);
    std::vector<DvdTextLanguage> TextLanguages();
    std::uint32_t Restrictions();
    int CurrentButton();
    int ButtonCount();

    // For tests: the helper ends at once, as if it had crashed.
    void CrashHelperForTest();

private:
    enum class Wait { Ready, TimedOut, GivenUp };
    // Until the call socket holds an answer or `deadline` passes; on the window's thread in a
    // nested event loop once a frame's time has gone (elsewhere ReceiveFrame waits itself).
    // A wait that times out or is given up there loses the navigator before the loop's scope
    // ends, so that its loss is told ahead of what waited for the scope.
    Wait AwaitAnswer(std::chrono::steady_clock::time_point deadline,
                     std::chrono::milliseconds bound);
    std::string NoAnswerReason(std::chrono::milliseconds bound) const;
    // Sends one call and reads its answer into `answer`; false when the helper is gone (it is
    // then counted as lost).
    // The message for a helper of another build.
    static std::string ForeignHelper(const std::string& version);
    // Sends a call under its number, which its answer carries back (under mCallMutex).
    bool SendCall(const dvdwire::Writer& request);
    bool Ask(const dvdwire::Writer& request, std::vector<std::uint8_t>& answer,
             std::chrono::milliseconds bound = kAnswerBound);
    DvdResult AskResult(const dvdwire::Writer& request);
    // Sends a call that has no answer.
    void Post(const dvdwire::Writer& request);
    template <typename T> DvdResult AskWith(const dvdwire::Writer& request, T& value);
    template <typename T> T AskValue(const dvdwire::Writer& request, T fallback);
    bool Spawn(std::string* error);
    void Watch();
    void Lose(const std::string& reason);
    void CallRoomHandler(int flush);
    void DropStaleBlocks(int flushes);
    bool PopBatch(DvdItem& out);
    std::string LostReason() const;
    // Takes the snapshot an answer may carry (a flag, then the snapshot) when it is newer.
    void TakeSnapshot(dvdwire::Reader& in);
    // The last snapshot; an empty one (everything NotOpen) once closed or lost.
    DvdSnapshot Snap() const;
    // A stream's attributes as the snapshot has them (`op` asks the helper for a stream past
    // the snapshot's table).
    template <typename A, std::size_t N>
    DvdResult FromSnapshot(bool audio, int stream, std::array<DvdResult, N> DvdSnapshot::*results,
                           std::array<A, N> DvdSnapshot::*table, dvdwire::Op op, A& attributes);
    bool Closing() const;

    // Set by Open, cleared by Close (owner thread).
    std::string mDirectory;
    int mDiscRegions = 0xFF;
    std::vector<std::pair<int, int>> mDiscAudio;
    int mDiscSubpictures = 0;
    std::vector<std::pair<int, int>> mChapters; // (title, chapters), from Open
    int mCallFd = -1;
    int mItemFd = -1;
    pid_t mPid = -1;
    std::thread mWatcher;
    // Where the helper may write (a mended copy of a damaged disc); removed after it ends.
    std::unique_ptr<QTemporaryDir> mScratch;

    std::mutex mCallMutex;       // one call at a time on the call socket
    std::uint32_t mSequence = 0; // the last call's number (under mCallMutex)
    std::mutex mItemMutex;       // the consumer's fetches on the item socket
    std::mutex mBatchMutex;
    std::deque<DvdItem> mBatch;  // fetched, not yet taken
    int mFlushSeen = 0;          // the number of the last Flush item received
    int mStaleUntil = 0;         // blocks are stale until the Flush item of this number arrives
    bool mChoiceWaiting = false; // an audio choice waits at the navigator's head
    bool mLostReported = false;  // consumer: the Error item has been handed out

    // The window's thread only.
    std::atomic<bool> mWaiting{false}; // in AwaitAnswer's event loop
    std::atomic<bool> mOpening{false}; // in Open: a loss is the open's failure, told by Open
    bool mGiveUp = false;
    bool mOpenGivenUp = false;
    bool mForeign = false; // the open's answer was not numbered as this player numbers them

    mutable std::mutex mSnapshotMutex;
    DvdSnapshot mSnapshot;

    mutable std::mutex mStateMutex;
    std::condition_variable mExited;
    bool mHelperExited = false;
    bool mClosing = false;
    std::atomic<bool> mLost{false};
    std::string mLostReason;
    std::string mExitReason; // how the helper ended, once the watcher has reaped it
    std::function<void(const std::string&)> mLostHandler;
    std::mutex mRoomHandlerMutex;
    std::function<void(int)> mRoomHandler;
};
