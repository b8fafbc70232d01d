#include "dvd/DvdNavigator.h"

#include "dvdnav/DvdWire.h"
#include "platform/ModalLoops.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. Spawn copies the variables from here for the
// helper.
extern char** environ;

using dvdwire::Op;
using dvdwire::Reader;
using dvdwire::Received;
using dvdwire::Writer;

Q_LOGGING_CATEGORY(lcHelper, "marvolin.dvd.helper")

namespace {

constexpr const char* kHelperName = "marvolin-dvdnav";
// How long the window's thread waits for an answer before it runs its event loop meanwhile.
constexpr int kFrameMs = 40;

bool OnWindowThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

int MsUntil(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return int(std::max<std::int64_t>(left.count(), 0));
}

// Where the helper is: MARVOLIN_DVD_HELPER names it; else beside this program (the build
// folder, where the tests run too), else in the installed libexec folder.
QString HelperPath()
{
    // An empty variable counts as unset. A path named here is returned unchecked, so a wrong one
    // shows up as a failed start in Spawn.
    const QByteArray named = qgetenv("MARVOLIN_DVD_HELPER");
    if (!named.isEmpty())
        return QFile::decodeName(named);
    // Resolving the link gives the real program file, so a start through a symbolic link still
    // looks beside the actual binary.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QDir dir = QFileInfo(self).absoluteDir();
    const QString beside = dir.filePath(QLatin1String(kHelperName));
    if (QFileInfo(beside).isExecutable())
        return beside;
    // A program in /usr/bin gives /usr/libexec/marvolin/marvolin-dvdnav once cleanPath has folded
    // the ".." and the doubled slash. This last choice is not tested for existence.
    return QDir::cleanPath(dir.filePath(QStringLiteral("../libexec/marvolin/")) + QLatin1Char('/') +
                           QLatin1String(kHelperName));
}

// A descriptor numbered above the ones the helper's are moved to, so that moving one never
// overwrites the other.
int Above(int fd)
{
    // Takes the lowest free number from 10 up. The duplicate is close-on-exec too, so the helper
    // does not inherit it under this number.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return moved;
}

// Worded as a clause, since Open puts it in brackets inside a sentence: signal 9 gives "it stopped
// on signal 9 (Killed)", exit status 1 gives "it ended with code 1".
std::string DescribeExit(int status)
{
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        // Null for a number that is no valid signal, hence the "unknown" below.
        const char* name = ::sigdescr_np(sig);
        return "it stopped on signal " + std::to_string(sig) + " (" + (name ? name : "unknown") +
               ")";
    }
    if (WIFEXITED(status))
        return "it ended with code " + std::to_string(WEXITSTATUS(status));
    return "it ended";
}

} // namespace

DvdNavigator::DvdNavigator() = default;

// Close also joins the watcher; destroying a std::thread that is still joinable would terminate
// the program.
DvdNavigator::~DvdNavigator()
{
    Close();
}

bool DvdNavigator::Spawn(std::string* error)
{
    int calls[2] = {-1, -1};
    int items[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, calls) != 0 ||
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, items) != 0) {
        for (int fd : {calls[0], calls[1], items[0], items[1]})
            if (fd >= 0)
                ::close(fd);
        *error = std::string("The DVD navigator could not be started: ") + std::strerror(errno);
        return false;
    }
    for (int* fd : {&calls[0], &calls[1], &items[0], &items[1]})
        *fd = Above(*fd);

    mScratch =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/marvolin-dvd-XXXXXX"));
    const QByteArray program = QFile::encodeName(HelperPath());
    // The helper's environment: the language, libdvdcss's and the sanitizers' settings and our
    // own, nothing else (no preloaded libraries, no paths), with its temporary folder the
    // private one above.
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        for (const char* kept :
             {"LANG=", "LC_", "DVDCSS_", "ASAN_", "UBSAN_", "LSAN_", "MARVOLIN_"})
            if (std::strncmp(*e, kept, std::strlen(kept)) == 0) {
                env.emplace_back(*e);
                break;
            }
    if (mScratch->isValid())
        env.push_back("TMPDIR=" + QFile::encodeName(mScratch->path()).toStdString());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(kHelperName), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, calls[1], dvdwire::kCallFd);
    posix_spawn_file_actions_adddup2(&actions, items[1], dvdwire::kItemFd);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, program.constData(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(calls[1]);
    ::close(items[1]);
    if (spawned != 0) {
        ::close(calls[0]);
        ::close(items[0]);
        mScratch.reset();
        *error = "The DVD navigator (" + program.toStdString() +
                 ") could not be started: " + std::strerror(spawned);
        return false;
    }
    mPid = pid;
    mCallFd = calls[0];
    mItemFd = items[0];
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        mHelperExited = false;
        mClosing = false;
        mLostReason.clear();
        mExitReason.clear();
    }
    mLost = false;
    mLostReported = false;
    {
        // The new helper counts its flushes from 0.
        std::lock_guard<std::mutex> lock(mBatchMutex);
        mBatch.clear();
        mFlushSeen = 0;
        mStaleUntil = 0;
        mChoiceWaiting = false;
    }
    mWatcher = std::thread([this] { Watch(); });
    return true;
}

// The watcher thread: waits for the helper to end. An end the owner did not ask for loses the
// navigator; the sockets are shut so that a caller waiting on them returns at once.
void DvdNavigator::Watch()
{
    int status = 0;
    pid_t ended = -1;
    // A signal caught by this thread can interrupt waitpid without the helper having ended, so it
    // is called again.
    do
        ended = ::waitpid(mPid, &status, 0);
    while (ended < 0 && errno == EINTR);
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        // The helper is reaped now and its pid may be given to another process, so Lose and Close
        // look at this flag before they send a signal.
        mHelperExited = true;
        mExitReason = ended == mPid ? DescribeExit(status) : std::string("it ended");
    }
    // Wakes Open, Ask, NextItem and Close, which wait a limited time for the flag so that they can
    // report how the helper ended.
    mExited.notify_all();
    // The empty reason makes Lose use mExitReason. After a Close it does nothing, as mClosing is
    // set.
    Lose(std::string());
}

void DvdNavigator::Lose(const std::string& reason)
{
    std::function<void(const std::string&)> handler;
    std::string why;
    {
        // Under the lock: Close sets mClosing before it touches the descriptors or the pid.
        std::lock_guard<std::mutex> lock(mStateMutex);
        if (mLost || mClosing)
            return;
        mLost = true;
        // How the helper ended says more than how its end was noticed.
        why = mHelperExited || reason.empty() ? mExitReason : reason;
        if (why.empty())
            why = "it ended";
        mLostReason = why;
        qCWarning(lcHelper).nospace()
            << "the DVD navigator (pid " << mPid << ") is lost: " << why.c_str();
        // While opening, Open reports the failure itself.
        if (!mOpening)
            handler = mLostHandler;
        ::shutdown(mCallFd, SHUT_RDWR);
        ::shutdown(mItemFd, SHUT_RDWR);
        // A helper that stopped answering is ended; the watcher then reaps it.
        if (!mHelperExited)
            ::kill(mPid, SIGKILL);
    }
    if (handler)
        handler(why);
}

bool DvdNavigator::Closing() const
{
    std::lock_guard<std::mutex> lock(mStateMutex);
    return mClosing;
}

std::string DvdNavigator::LostReason() const
{
    std::lock_guard<std::mutex> lock(mStateMutex);
    return mLostReason;
}

bool DvdNavigator::Open(const std::string& path, std::string* error)
{
    Close();
    std::string message;
    if (!Spawn(&message)) {
        if (error)
            *error = message;
        return false;
    }
    Writer request;
    request << Op::Open << path;
    std::vector<std::uint8_t> answer;
    bool opened = false;
    mOpening = true;
    mOpenGivenUp = false;
    mForeign = false;
    mGiveUp = false;
    const bool answered = Ask(request, answer, kOpenBound);
    mOpening = false;
    if (answered) {
        Reader in(answer);
        std::uint32_t version = 0;
        std::uint32_t layout = 0;
        in >> version >> layout;
        if (!in.Ok() || version != dvdwire::kVersion || layout != dvdwire::Layout()) {
            message = ForeignHelper(std::to_string(version) + "." + std::to_string(layout));
        } else {
            in >> opened >> message >> mDirectory >> mDiscRegions >> mDiscAudio >>
                mDiscSubpictures >> mChapters;
            if (!in.Ok()) {
                opened = false;
                message = "The DVD navigator gave an answer that could not be read.";
            }
        }
    } else if (mOpenGivenUp) {
        message = "The disc's open was given up.";
    } else if (mForeign) {
        message = ForeignHelper("another");
    } else {
        // The helper's end is known once the watcher has reaped it.
        {
            std::unique_lock<std::mutex> lock(mStateMutex);
            mExited.wait_for(lock, std::chrono::seconds(2), [this] { return mHelperExited; });
        }
        message = "The disc could not be read: the DVD navigator failed while opening \"" + path +
                  "\" (" + LostReason() + "). The disc may be damaged.";
    }
    if (!opened) {
        if (!mOpenGivenUp)
            qCWarning(lcHelper).nospace()
                << "opening " << path.c_str() << " failed: " << message.c_str();
        Close();
        if (error)
            *error = message;
        return false;
    }
    return true;
}

void DvdNavigator::Close()
{
    if (mPid < 0)
        return;
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        mClosing = true;
    }
    {
        // Waits for a call in progress; then asks the helper to close the disc and end.
        std::lock_guard<std::mutex> lock(mCallMutex);
        if (!mLost) {
            Writer request;
            request << Op::Close;
            SendCall(request);
        }
    }
    {
        std::unique_lock<std::mutex> lock(mStateMutex);
        if (!mExited.wait_for(lock, std::chrono::seconds(2), [this] { return mHelperExited; }))
            ::kill(mPid, SIGKILL);
        ::shutdown(mCallFd, SHUT_RDWR);
        ::shutdown(mItemFd, SHUT_RDWR);
    }
    if (mWatcher.joinable())
        mWatcher.join();
    {
        // The consumer may still be in NextItem: it returns once the socket is shut.
        std::lock_guard<std::mutex> lock(mItemMutex);
        ::close(mItemFd);
        mItemFd = -1;
    }
    {
        std::lock_guard<std::mutex> lock(mBatchMutex);
        mBatch.clear();
    }
    {
        std::lock_guard<std::mutex> lock(mCallMutex);
        ::close(mCallFd);
        mCallFd = -1;
        mPid = -1;
    }
    mScratch.reset();
    mDirectory.clear();
    mDiscAudio.clear();
    mDiscSubpictures = 0;
    mDiscRegions = 0xFF;
    mChapters.clear();
    std::lock_guard<std::mutex> lock(mSnapshotMutex);
    mSnapshot = DvdSnapshot();
}

// False as soon as the helper is lost, although mPid keeps its value until Close.
bool DvdNavigator::IsOpen() const
{
    return mPid >= 0 && !mLost;
}

std::string DvdNavigator::Directory() const
{
    return mDirectory;
}

// Lose copies the handler under the same lock, so a change made during a report takes effect from
// the next loss.
void DvdNavigator::SetLostHandler(std::function<void(const std::string&)> handler)
{
    std::lock_guard<std::mutex> lock(mStateMutex);
    mLostHandler = std::move(handler);
}

void DvdNavigator::SetRoomHandler(std::function<void(int)> handler)
{
    std::lock_guard<std::mutex> lock(mRoomHandlerMutex);
    mRoomHandler = std::move(handler);
}

void DvdNavigator::CallRoomHandler(int flush)
{
    std::lock_guard<std::mutex> lock(mRoomHandlerMutex);
    if (mRoomHandler)
        mRoomHandler(flush);
}

pid_t DvdNavigator::HelperPid() const
{
    return mPid;
}

int DvdNavigator::DiscRegions() const
{
    return mDiscRegions;
}

void DvdNavigator::CrashHelperForTest()
{
    std::lock_guard<std::mutex> lock(mCallMutex);
    if (mPid < 0 || mLost)
        return;
    Writer request;
    request << Op::Crash;
    SendCall(request);
}

// ---------------------------------------------------------------- calls

std::string DvdNavigator::ForeignHelper(const std::string& version)
{
    return "The DVD navigator (" + QFile::encodeName(HelperPath()).toStdString() +
           ") is not the one this player was built with (it speaks version " + version +
           ", the player " + std::to_string(dvdwire::kVersion) + "." +
           std::to_string(dvdwire::Layout()) +
           "); it may have been updated while the player ran. Start the player again.";
}

bool DvdNavigator::SendCall(const Writer& request)
{
    Writer numbered;
    numbered << ++mSequence;
    numbered.Append(request);
    return dvdwire::SendFrame(mCallFd, numbered.Bytes());
}

void DvdNavigator::GiveUpOpen()
{
    if (OpenWaiting())
        mGiveUp = true;
}

std::string DvdNavigator::NoAnswerReason(std::chrono::milliseconds bound) const
{
    return "it did not answer for " + std::to_string(bound.count() / 1000) + " seconds";
}

DvdNavigator::Wait DvdNavigator::AwaitAnswer(std::chrono::steady_clock::time_point deadline,
                                             std::chrono::milliseconds bound)
{
    if (!OnWindowThread())
        return Wait::Ready;
    pollfd readable{mCallFd, POLLIN, 0};
    // Ready also for an end, an error or a bound already past: ReceiveFrame meets those.
    if (::poll(&readable, 1, std::min(kFrameMs, MsUntil(deadline))) != 0 || MsUntil(deadline) == 0)
        return Wait::Ready;
    mWaiting = true;
    Wait result = Wait::TimedOut;
    {
        const ModalLoops::Scope scope;
        QEventLoop loop;
        QSocketNotifier notifier(mCallFd, QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
            result = Wait::Ready;
            loop.quit();
        });
        QTimer check;
        check.setInterval(20);
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (mGiveUp || ModalLoops::Ending()) {
                result = Wait::GivenUp;
                loop.quit();
            } else if (MsUntil(deadline) == 0) {
                loop.quit();
            }
        });
        check.start();
        // The open can be given up meanwhile (Stop, Close, the play list); during any other
        // call the user's input waits for the answer, in order, as the commands do.
        loop.exec(mOpening ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        mWaiting = false;
        if (result == Wait::GivenUp) {
            mOpenGivenUp = mOpening;
            Lose(mOpening ? "the open was given up" : "the player is ending");
        } else if (result == Wait::TimedOut) {
            Lose(NoAnswerReason(bound));
        }
    }
    return result;
}

bool DvdNavigator::Ask(const Writer& request, std::vector<std::uint8_t>& answer,
                       std::chrono::milliseconds bound)
{
    if (mWaiting && OnWindowThread()) {
        qCWarning(lcHelper) << "a call to the DVD navigator asked while the window waits for "
                               "another was refused";
        return false;
    }
    std::lock_guard<std::mutex> lock(mCallMutex);
    if (mPid < 0 || mLost)
        return false;
    if (!SendCall(request)) {
        // Most likely it has just ended: the watcher says why.
        {
            std::unique_lock<std::mutex> wait(mStateMutex);
            mExited.wait_for(wait, std::chrono::seconds(2), [this] { return mHelperExited; });
        }
        Lose("it could not be reached");
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + bound;
    if (AwaitAnswer(deadline, bound) != Wait::Ready)
        return false;
    switch (dvdwire::ReceiveFrame(mCallFd, answer, MsUntil(deadline))) {
    case Received::Frame: {
        Reader in(answer);
        std::uint32_t sequence = 0;
        int flushes = 0;
        in >> sequence >> flushes;
        if (in.Ok() && sequence != mSequence) {
            // An answer to another call: nothing it says can be matched to this one. At the
            // open, the first answer: a helper that numbers its answers otherwise.
            mForeign = mOpening;
            Lose("it answered call " + std::to_string(sequence) + " when asked call " +
                 std::to_string(mSequence));
            return false;
        }
        TakeSnapshot(in);
        if (!in.Ok()) {
            qCWarning(lcHelper) << "an answer of the DVD navigator could not be read";
            return false;
        }
        answer.erase(answer.begin(), answer.end() - static_cast<std::ptrdiff_t>(in.Left()));
        DropStaleBlocks(flushes);
        if (flushes > 0)
            CallRoomHandler(flushes);
        return true;
    }
    case Received::TimedOut:
        Lose(NoAnswerReason(bound));
        return false;
    case Received::Closed:
        break;
    }
    // The helper has ended: the watcher says why.
    {
        std::unique_lock<std::mutex> wait(mStateMutex);
        mExited.wait_for(wait, std::chrono::seconds(2), [this] { return mHelperExited; });
    }
    Lose(std::string());
    return false;
}

DvdResult DvdNavigator::AskResult(const Writer& request)
{
    DvdResult result = DvdResult::NotOpen;
    std::vector<std::uint8_t> answer;
    if (!Ask(request, answer))
        return IsOpen() ? DvdResult::Failed : DvdResult::NotOpen;
    Reader in(answer);
    in >> result;
    return in.Ok() ? result : DvdResult::Failed;
}

// `value` changes only if the whole answer could be read, so a lost helper or a short answer
// leaves the caller's old value. It is filled whatever the result says, so callers test for Ok
// before they use it.
template <typename T> DvdResult DvdNavigator::AskWith(const Writer& request, T& value)
{
    DvdResult result = DvdResult::NotOpen;
    std::vector<std::uint8_t> answer;
    if (!Ask(request, answer))
        return result;
    Reader in(answer);
    T read{};
    in >> result >> read;
    if (!in.Ok())
        return DvdResult::Failed;
    value = read;
    return result;
}

template <typename T> T DvdNavigator::AskValue(const Writer& request, T fallback)
{
    std::vector<std::uint8_t> answer;
    if (!Ask(request, answer))
        return fallback;
    Reader in(answer);
    T value{};
    in >> value;
    return in.Ok() ? value : fallback;
}

namespace {
// A title time in the disc's 90 kHz ticks; -1 stays -1.
std::int64_t TicksOfMs(std::int64_t ms)
{
    // 1500 ms become 135000 ticks. Each negative time gives -1, so -5 does too.
    return ms < 0 ? -1 : ms * 90;
}

template <typename... Args> Writer Call(Op op, const Args&... args)
{
    Writer w;
    w << op;
    ((w << args), ...);
    return w;
}
// CallOf(op)(arguments...): the request of call `op`.
struct CallOf {
    Op op;
    template <typename... Args> Writer operator()(const Args&... args) const
    {
        return Call(op, args...);
    }
};
} // namespace

#define MARVOLIN_DVD_ASK(name, number, parameters, arguments)                                      \
    DvdResult DvdNavigator::name parameters                                                        \
    {                                                                                              \
        return AskResult(CallOf{Op::name} arguments);                                              \
    }
MARVOLIN_DVD_CALLS(MARVOLIN_DVD_ASK)
#undef MARVOLIN_DVD_ASK

void DvdNavigator::SetRegion(int region)
{
    std::vector<std::uint8_t> answer;
    Ask(Call(Op::SetRegion, region), answer);
}

// A call made the navigator's flush number `flushes` (0: none): blocks read before that flush are
// stale here too, as they were in its queue. Those this side holds are dropped now; those still on
// their way, when they arrive (until that flush's own item comes).
void DvdNavigator::DropStaleBlocks(int flushes)
{
    // With flush number 3 and a batch of block, audio stream, flush 3, block, only the first block
    // goes: the last one was read after the flush. If flush 3 has not arrived yet, the search ends
    // at the end of the batch and all held blocks go.
    std::lock_guard<std::mutex> lock(mBatchMutex);
    // Answers repeat the count until the next flush, so an equal number brings nothing new.
    if (flushes <= mStaleUntil)
        return;
    mStaleUntil = flushes;
    // The flush's item may already be here: only what is before it is stale.
    auto flush = std::find_if(mBatch.begin(), mBatch.end(), [&](const DvdItem& i) {
        return i.kind == DvdItem::Flush && i.value >= flushes;
    });
    if (flush == mBatch.end() && mFlushSeen >= flushes)
        return; // taken by the consumer already: what is here came after it
    // Only blocks are removed; the other items before the flush still reach the consumer in their
    // order.
    mBatch.erase(std::remove_if(mBatch.begin(), flush,
                                [](const DvdItem& i) { return i.kind == DvdItem::Block; }),
                 flush);
}

bool DvdNavigator::PopBatch(DvdItem& out)
{
    std::lock_guard<std::mutex> lock(mBatchMutex);
    if (mBatch.empty())
        return false;
    out = std::move(mBatch.front());
    mBatch.pop_front();
    return true;
}

// Hands out held items first and asks the helper for a new batch when there are none or a chosen
// audio stream is waiting. False means nothing came in the time given, or there is no helper to
// ask. mItemMutex is held throughout, so a second consumer waits, and Close cannot close the
// descriptor during a fetch.
bool DvdNavigator::NextItem(DvdItem& out, int timeoutMs)
{
    std::lock_guard<std::mutex> lock(mItemMutex);
    bool choiceWaiting = false;
    {
        std::lock_guard<std::mutex> batch(mBatchMutex);
        // Read and cleared in one step, so one choice causes one early fetch.
        choiceWaiting = mChoiceWaiting;
        mChoiceWaiting = false;
    }
    // The user's audio choice waits at the head of the navigator's queue: it is fetched now,
    // ahead of what this side still holds.
    if (!choiceWaiting && PopBatch(out))
        return true;
    if (mItemFd >= 0 && !mLost) {
        Writer request;
        request << (choiceWaiting ? 0 : timeoutMs);
        std::vector<std::uint8_t> answer;
        // The helper may use up the whole of timeoutMs before it answers, so the limit here adds
        // kAnswerBound; without that a quiet disc would look like a hung helper.
        if (dvdwire::SendFrame(mItemFd, request.Bytes()) &&
            dvdwire::ReceiveFrame(mItemFd, answer, timeoutMs + int(kAnswerBound.count())) ==
                Received::Frame) {
            Reader in(answer);
            std::uint32_t count = 0;
            bool open = true;
            in >> count >> open;
            TakeSnapshot(in);
            std::deque<DvdItem> items;
            std::lock_guard<std::mutex> batch(mBatchMutex);
            // The count is the helper's word, so it is capped at kItemBatch, and the loop ends at
            // the first item that cannot be read. Items read before that are kept.
            for (std::uint32_t i = 0; i < count && i < dvdwire::kItemBatch && in.Ok(); ++i) {
                DvdItem item;
                in >> item;
                if (!in.Ok())
                    break;
                // Counted before the test below, so a flush lets through the blocks behind it in
                // the same batch. With mStaleUntil at 4 and mFlushSeen at 3, a batch of block,
                // flush 4, block loses only its first block.
                if (item.kind == DvdItem::Flush)
                    mFlushSeen = std::max(mFlushSeen, item.value);
                // Read before a flush the consumer has not seen yet: stale.
                if (item.kind == DvdItem::Block && mFlushSeen < mStaleUntil)
                    continue;
                items.push_back(std::move(item));
            }
            // The user's audio choice goes ahead of everything fetched before it and replaces
            // the choices there, as it did in the navigator's queue.
            auto choice = std::find_if(items.begin(), items.end(), [](const DvdItem& i) {
                return i.kind == DvdItem::AudioStream && i.user;
            });
            // With a block and an audio stream held, and a block and the user's choice fetched,
            // the batch becomes choice, held block, fetched block. Only audio streams held from
            // earlier fetches are replaced; others in this fetch stay.
            if (choice != items.end()) {
                DvdItem chosen = std::move(*choice);
                items.erase(choice);
                mBatch.erase(
                    std::remove_if(mBatch.begin(), mBatch.end(),
                                   [](const DvdItem& i) { return i.kind == DvdItem::AudioStream; }),
                    mBatch.end());
                mBatch.push_front(std::move(chosen));
            }
            for (DvdItem& item : items)
                mBatch.push_back(std::move(item));
        } else {
            // The helper is gone or hung; the watcher says why.
            std::unique_lock<std::mutex> wait(mStateMutex);
            mExited.wait_for(wait, std::chrono::milliseconds(500),
                             [this] { return mHelperExited; });
            // Lose takes mStateMutex itself, and locking it twice on one thread would hang.
            wait.unlock();
            Lose("it stopped sending the disc's data");
        }
    }
    // Gives out what was just fetched. If the fetch for a waiting choice failed, the items held
    // before it still come out here, so the consumer gets them ahead of the error.
    if (PopBatch(out))
        return true;
    // The consumer hears of a lost helper once, in the stream, as an error.
    if (mLost && !mLostReported && !Closing()) {
        // Stays set until Spawn starts another helper; later calls return false.
        mLostReported = true;
        out = DvdItem(DvdItem::Error, kDvdNavigatorLost);
        return true;
    }
    return false;
}

DvdResult DvdNavigator::PlayForwards(double rate, std::int64_t shownMs)
{
    return AskResult(Call(Op::PlayForwards, rate, TicksOfMs(shownMs)));
}
DvdResult DvdNavigator::PlayBackwards(double rate, std::int64_t shownMs)
{
    return AskResult(Call(Op::PlayBackwards, rate, TicksOfMs(shownMs)));
}
double DvdNavigator::Rate() const
{
    return Snap().rate;
}
void DvdNavigator::PostSelectAtPosition(int x, int y)
{
    Post(Call(Op::PostSelectAtPosition, x, y));
}
void DvdNavigator::PostStillShowsIn(int ms)
{
    Post(Call(Op::PostStillShowsIn, ms));
}
void DvdNavigator::Post(const dvdwire::Writer& request)
{
    if (mWaiting && OnWindowThread())
        return; // a pointer's move while a call waits: the next one will tell
    std::lock_guard<std::mutex> lock(mCallMutex);
    if (mPid >= 0 && !mLost && !SendCall(request))
        Lose("it could not be reached");
}
DvdResult DvdNavigator::SelectAudioStream(int stream)
{
    const DvdResult result = AskResult(Call(Op::SelectAudioStream, stream));
    if (result == DvdResult::Ok) {
        std::lock_guard<std::mutex> lock(mBatchMutex);
        mChoiceWaiting = true;
        // While the choice waits: the consumer takes it (and clears the flag) only after.
        CallRoomHandler(0);
    }
    return result;
}

// `state` is replaced whenever the answer can be read, whatever the result says, and left alone
// otherwise.
DvdResult DvdNavigator::GetState(std::vector<std::uint8_t>& state)
{
    std::vector<std::uint8_t> answer;
    if (!Ask(Call(Op::GetState), answer))
        return DvdResult::NotOpen;
    Reader in(answer);
    DvdResult result = DvdResult::Failed;
    std::vector<std::uint8_t> read;
    in >> result >> read;
    if (!in.Ok())
        return DvdResult::Failed;
    state = std::move(read);
    return result;
}

DvdResult DvdNavigator::SetState(const std::vector<std::uint8_t>& state)
{
    return AskResult(Call(Op::SetState, state));
}

// ---------------------------------------------------------------- the snapshot

namespace {
// The wire has checked each value against its type (results, the domain, bools): the counts
// the player indexes with are checked against what a disc can hold before it is taken.
bool Plausible(const DvdSnapshot& s)
{
    const auto stream = [](const DvdStreamInfo& info) {
        return info.count >= -1 && info.count <= 255 && info.current >= -1 && info.current <= 255;
    };
    return stream(s.audio) && stream(s.subpicture) && stream(s.angles) && s.titleCount >= 0 &&
           s.buttonCount >= 0 && s.buttonCount <= 36;
}

// A stream number of the snapshot's domain (negative: the current one), as the navigator
// resolves it.
DvdResult Resolve(const DvdSnapshot& s, bool audio, int& stream)
{
    // Writes the resolved number back into `stream`. With 3 streams and current 1, -1 becomes 1
    // and is Ok, while 3 is InvalidArgument. If current is itself -1, the result is Ok with
    // `stream` still at -1, which FromSnapshot catches before it indexes.
    const DvdResult streams = audio ? s.audioResult : s.subpictureResult;
    if (streams != DvdResult::Ok)
        return streams;
    const DvdStreamInfo& info = audio ? s.audio : s.subpicture;
    if (stream < 0)
        stream = info.current;
    return stream < info.count ? DvdResult::Ok : DvdResult::InvalidArgument;
}
} // namespace

// Reads its part of the answer to the end even if the snapshot is then refused, because the caller
// goes on reading from the same Reader. A refused one leaves the last good snapshot in place.
void DvdNavigator::TakeSnapshot(Reader& in)
{
    bool carried = false;
    in >> carried;
    if (!carried || !in.Ok())
        return;
    DvdSnapshot snapshot;
    in >> snapshot;
    if (!in.Ok() || !Plausible(snapshot))
        return;
    std::lock_guard<std::mutex> lock(mSnapshotMutex);
    // The two sockets' answers cross: the newer snapshot holds.
    if (snapshot.version > mSnapshot.version)
        mSnapshot = snapshot;
}

// A copy, so that the fields a caller compares belong to the same moment even if another thread
// takes a newer snapshot. Without an open disc it is a default one.
DvdSnapshot DvdNavigator::Snap() const
{
    if (!IsOpen())
        return DvdSnapshot();
    std::lock_guard<std::mutex> lock(mSnapshotMutex);
    return mSnapshot;
}

DvdDomain DvdNavigator::Domain()
{
    return Snap().location.domain;
}

DvdLocation DvdNavigator::Location()
{
    return Snap().location;
}

int DvdNavigator::TitleCount()
{
    return IsOpen() ? static_cast<int>(mChapters.size()) : 0;
}

// Titles count from 1, so title 2 reads mChapters[1]. The list was filled by Open, and the helper
// is not asked.
int DvdNavigator::ChapterCount(int title)
{
    if (!IsOpen() || title < 1 || title > static_cast<int>(mChapters.size()))
        return 0;
    return mChapters[static_cast<std::size_t>(title - 1)].second;
}

// `time` is written only with an Ok result, and both come from one copy of the snapshot, so they
// belong together. The stream and angle getters below work the same way.
DvdResult DvdNavigator::TotalTitleTime(DvdTimecode& time)
{
    const DvdSnapshot s = Snap();
    if (s.totalResult == DvdResult::Ok)
        time = s.total;
    return s.totalResult;
}
DvdResult DvdNavigator::AudioStreams(DvdStreamInfo& info)
{
    const DvdSnapshot s = Snap();
    if (s.audioResult == DvdResult::Ok)
        info = s.audio;
    return s.audioResult;
}
DvdResult DvdNavigator::SubpictureStreams(DvdStreamInfo& info)
{
    const DvdSnapshot s = Snap();
    if (s.subpictureResult == DvdResult::Ok)
        info = s.subpicture;
    return s.subpictureResult;
}
DvdResult DvdNavigator::Angles(DvdStreamInfo& info)
{
    const DvdSnapshot s = Snap();
    if (s.anglesResult == DvdResult::Ok)
        info = s.angles;
    return s.anglesResult;
}
// A negative stream means the current one, as resolved in FromSnapshot. `lcid` keeps its value
// unless the result is Ok.
DvdResult DvdNavigator::AudioLanguage(int stream, std::uint32_t& lcid)
{
    DvdAudioAttributes attributes;
    const DvdResult result = AudioAttributes(stream, attributes);
    if (result == DvdResult::Ok)
        lcid = attributes.language;
    return result;
}
DvdResult DvdNavigator::SubpictureLanguage(int stream, std::uint32_t& lcid)
{
    DvdSubpictureAttributes attributes;
    const DvdResult result = SubpictureAttributes(stream, attributes);
    if (result == DvdResult::Ok)
        lcid = attributes.language;
    return result;
}
// The member pointers choose the pair of arrays, audio or subpicture, and N follows from their
// size. Both are read at the resolved stream number from one snapshot copy.
template <typename A, std::size_t N>
DvdResult DvdNavigator::FromSnapshot(bool audio, int stream,
                                     std::array<DvdResult, N> DvdSnapshot::*results,
                                     std::array<A, N> DvdSnapshot::*table, Op op, A& attributes)
{
    const DvdSnapshot s = Snap();
    const DvdResult resolved = Resolve(s, audio, stream);
    if (resolved != DvdResult::Ok)
        return resolved;
    // A disc that claims more streams than a disc can have: only the helper knows.
    if (stream < 0 || stream >= static_cast<int>(N))
        return AskWith(Call(op, stream), attributes);
    const auto i = static_cast<std::size_t>(stream);
    if ((s.*results)[i] == DvdResult::Ok)
        attributes = (s.*table)[i];
    return (s.*results)[i];
}

DvdResult DvdNavigator::AudioAttributes(int stream, DvdAudioAttributes& attributes)
{
    return FromSnapshot(true, stream, &DvdSnapshot::audioAttributesResult,
                        &DvdSnapshot::audioAttributes, Op::AudioAttributes, attributes);
}
// Karaoke attributes are not taken from the snapshot, so this waits for the helper, behind calls
// in progress. VideoAttributes does the same.
DvdResult DvdNavigator::KaraokeAttributes(int stream, DvdKaraokeAttributes& attributes)
{
    return AskWith(Call(Op::KaraokeAttributes, stream), attributes);
}
DvdResult DvdNavigator::VideoAttributes(DvdVideoAttributes& attributes)
{
    return AskWith(Call(Op::VideoAttributes), attributes);
}
DvdResult DvdNavigator::SubpictureAttributes(int stream, DvdSubpictureAttributes& attributes)
{
    return FromSnapshot(false, stream, &DvdSnapshot::subpictureAttributesResult,
                        &DvdSnapshot::subpictureAttributes, Op::SubpictureAttributes, attributes);
}

// Asks the helper each time. The list is empty if there was no answer, and a partly read one is
// cleared rather than returned.
std::vector<DvdTextLanguage> DvdNavigator::TextLanguages()
{
    std::vector<std::uint8_t> answer;
    std::vector<DvdTextLanguage> languages;
    if (!Ask(Call(Op::TextLanguages), answer))
        return languages;
    Reader in(answer);
    in >> languages;
    if (!in.Ok())
        languages.clear();
    return languages;
}

std::uint32_t DvdNavigator::Restrictions()
{
    return Snap().restrictions;
}

int DvdNavigator::CurrentButton()
{
    return Snap().currentButton;
}

// At most 36, since Plausible refuses a snapshot with more.
int DvdNavigator::ButtonCount()
{
    return Snap().buttonCount;
}
