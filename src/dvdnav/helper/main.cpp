// marvolin-dvdnav: reads one DVD-Video disc for the player (libdvdnav and libdvdread run here, so
// that a disc they crash on takes this process down, not the player). The player starts it with
// its two sockets on file descriptors 3 and 4; see dvd/DvdWire.h.
//
// It only reads. It gives up what it never needs, cheaply, so that a disc exploiting the libraries
// gains little: no new privileges, no core files, no tracing, a bounded address space and an end
// with the player from the start; from the start, too, a Landlock domain: nothing run, written or
// made but in the private temporary folder the player gave it as TMPDIR (where a damaged disc's
// mended copy goes), and no reach into the player's process. Once the disc is open, on every
// thread, a seccomp allow-list: only what reading a disc and answering the player take.
#include "dvdnav/DvdNavigatorServer.h"
#include "dvdnav/DvdWire.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <csignal>

#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool IsSocket(int fd)
{
    struct stat info;
    return ::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

// Landlock, for every thread from the first on (threads inherit it), before a disc is read: no
// programs run and nothing written, made or removed anywhere but in the private temporary folder
// (where a damaged disc's mended copy goes) and libdvdcss's key cache when one is set; no TCP; and
// as a process in a narrower domain than the player's, no tracing of the player, no reading of its
// memory through /proc and (from ABI 6) no signals to it. The kernel headers of the build machine
// may be older than the kernel, so what later ABIs add is spelled out here.
namespace landlock {
constexpr std::uint64_t kExecute = 1ULL << 0, kWriteFile = 1ULL << 1, kRemoveDir = 1ULL << 4,
                        kRemoveFile = 1ULL << 5, kMakeChar = 1ULL << 6, kMakeDir = 1ULL << 7,
                        kMakeReg = 1ULL << 8, kMakeSock = 1ULL << 9, kMakeFifo = 1ULL << 10,
                        kMakeBlock = 1ULL << 11, kMakeSym = 1ULL << 12, kRefer = 1ULL << 13,
                        kTruncate = 1ULL << 14;
constexpr std::uint64_t kBindTcp = 1ULL << 0, kConnectTcp = 1ULL << 1;
constexpr std::uint64_t kScopeAbstractSocket = 1ULL << 0, kScopeSignal = 1ULL << 1;
constexpr unsigned kVersion = 1U << 0;
constexpr unsigned kRestrictAllThreads = 1U << 3;
constexpr int kRulePathBeneath = 1;

struct RulesetAttr {
    std::uint64_t fs;
    std::uint64_t net;
    std::uint64_t scoped;
};
struct [[gnu::packed]] PathBeneath {
    std::uint64_t allowed;
    std::int32_t parentFd;
};
} // namespace landlock

void Confine()
{
#if defined(MARVOLIN_SANITIZED) || defined(__SANITIZE_ADDRESS__)
    // The sanitizers' reports run a symbolizer.
    return;
#else
    using namespace landlock;
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, kVersion);
    if (abi < 1) {
        std::fprintf(stderr, "marvolin-dvdnav: no Landlock in this kernel (%s)\n",
                     std::strerror(errno));
        return;
    }
    RulesetAttr attr{kExecute | kWriteFile | kRemoveDir | kRemoveFile | kMakeChar | kMakeDir |
                         kMakeReg | kMakeSock | kMakeFifo | kMakeBlock | kMakeSym,
                     0, 0};
    std::size_t size = sizeof attr.fs;
    if (abi >= 2)
        attr.fs |= kRefer;
    if (abi >= 3)
        attr.fs |= kTruncate;
    if (abi >= 4) {
        attr.net = kBindTcp | kConnectTcp;
        size = offsetof(RulesetAttr, scoped);
    }
    if (abi >= 6) {
        attr.scoped = kScopeAbstractSocket | kScopeSignal;
        size = sizeof attr;
    }
    const int ruleset = int(::syscall(SYS_landlock_create_ruleset, &attr, size, 0));
    if (ruleset < 0) {
        std::fprintf(stderr, "marvolin-dvdnav: cannot make a Landlock ruleset (%s)\n",
                     std::strerror(errno));
        return;
    }
    const std::uint64_t writable =
        attr.fs & ~(kExecute | kMakeChar | kMakeBlock | kMakeFifo | kMakeSock);
    for (const char* name : {"TMPDIR", "DVDCSS_CACHE"}) {
        const char* folder = std::getenv(name);
        if (!folder || !*folder)
            continue;
        PathBeneath rule{writable, ::open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC)};
        if (rule.parentFd < 0)
            continue;
        if (::syscall(SYS_landlock_add_rule, ruleset, kRulePathBeneath, &rule, 0) != 0)
            std::fprintf(stderr, "marvolin-dvdnav: cannot let %s be written (%s)\n", folder,
                         std::strerror(errno));
        ::close(rule.parentFd);
    }
    // On every thread where the kernel can (a test build runs one before main), else on this
    // one, which all later threads inherit it from.
    if (::syscall(SYS_landlock_restrict_self, ruleset, kRestrictAllThreads) != 0 &&
        (errno != EINVAL || ::syscall(SYS_landlock_restrict_self, ruleset, 0) != 0))
        std::fprintf(stderr, "marvolin-dvdnav: cannot enter the Landlock ruleset (%s)\n",
                     std::strerror(errno));
    ::close(ruleset);
#endif
}

// The seccomp filter, for every thread of the process (the navigator's and the item thread run
// already), once the disc is open: what reading a disc and answering the player need is allowed,
// everything else fails with EPERM.
bool Restrict()
{
#if defined(MARVOLIN_SANITIZED) || defined(__SANITIZE_ADDRESS__)
    // The sanitizers' reports start programs and trace threads; their builds keep only the above.
    std::fprintf(stderr, "marvolin-dvdnav: sanitizer build, the disc is read without a filter\n");
    return true;
#else
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!filter)
        return false;
    bool ok = seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1) == 0;
    const auto call = [](const char* name) { return seccomp_syscall_resolve_name(name); };
    // A call, with at most one condition on its arguments.
    const auto allow = [&](const char* name, const scmp_arg_cmp* condition = nullptr) {
        if (call(name) == __NR_SCMP_ERROR)
            return; // not on this architecture
        ok = ok && seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, call(name), condition ? 1 : 0,
                                          condition) == 0;
    };
    const auto allowIf = [&](const char* name, scmp_arg_cmp condition) { allow(name, &condition); };
    // clang-format off
    for (const char* name : {
             // Reading the disc's files and devices, and the two sockets to the player.
             "read", "readv", "pread64", "preadv", "preadv2", "lseek", "close", "fstat",
             "newfstatat", "stat", "lstat", "statx", "fstatfs", "statfs", "getdents64",
             "readlink", "readlinkat", "access", "faccessat", "faccessat2", "fadvise64",
             "recvfrom", "recvmsg", "sendto", "sendmsg", "write", "writev", "poll", "ppoll",
             "shutdown", "dup", "dup3",
             // Memory, threads and time.
             "brk", "mmap", "munmap", "mremap", "mprotect", "madvise", "futex", "futex_waitv",
             "set_robust_list", "get_robust_list", "rseq", "sched_yield",
             "sched_getaffinity", "nanosleep", "clock_nanosleep", "clock_gettime",
             "clock_getres", "gettimeofday", "getrandom", "membarrier",
             // Who it is, signals to itself and its end.
             "getpid", "gettid", "getppid", "getuid", "geteuid", "getgid", "getegid",
             "rt_sigaction", "rt_sigprocmask", "rt_sigreturn", "sigaltstack", "restart_syscall",
             "exit", "exit_group"}) {
        // clang-format on
        allow(name);
    }
    // Files opened for reading only: never made, written, emptied or made as temporary files.
    const scmp_datum_t writing = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC;
    allowIf("open", scmp_arg_cmp{1, SCMP_CMP_MASKED_EQ, writing, 0});
    allowIf("openat", scmp_arg_cmp{2, SCMP_CMP_MASKED_EQ, writing, 0});
    // File descriptor flags (close-on-exec, non-blocking), not locks or leases.
    for (const scmp_datum_t command : {F_GETFD, F_SETFD, F_GETFL, F_SETFL, F_DUPFD_CLOEXEC})
        allowIf("fcntl", scmp_arg_cmp{1, SCMP_CMP_EQ, command, 0});
    // A disc device's requests (CD-ROM and DVD: 0x53xx; block size: 0x12xx) and a terminal's
    // settings read for stdio's buffering; not the terminal requests that type into the user's
    // shell.
    allowIf("ioctl", scmp_arg_cmp{1, SCMP_CMP_MASKED_EQ, 0xFF00, 0x5300});
    allowIf("ioctl", scmp_arg_cmp{1, SCMP_CMP_MASKED_EQ, 0xFF00, 0x1200});
    allowIf("ioctl", scmp_arg_cmp{1, SCMP_CMP_EQ, TCGETS, 0});
    // New threads only, no new processes. clone3 takes its flags in a structure the filter
    // cannot read: it fails with ENOSYS, and the C library then makes the thread with clone.
    allowIf("clone", scmp_arg_cmp{0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD});
    if (call("clone3") != __NR_SCMP_ERROR)
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), call("clone3"), 0) == 0;
    // Signals to this process only (abort, the threads' wake-ups).
    const scmp_datum_t self = scmp_datum_t(::getpid());
    allowIf("kill", scmp_arg_cmp{0, SCMP_CMP_EQ, self, 0});
    allowIf("tgkill", scmp_arg_cmp{0, SCMP_CMP_EQ, self, 0});
    ok = ok && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return ok;
#endif
}

} // namespace

int main()
{
    if (!IsSocket(dvdwire::kCallFd) || !IsSocket(dvdwire::kItemFd)) {
        std::fprintf(stderr, "marvolin-dvdnav is started by the player, not by hand.\n");
        return 2;
    }
    ::fcntl(dvdwire::kCallFd, F_SETFD, FD_CLOEXEC);
    ::fcntl(dvdwire::kItemFd, F_SETFD, FD_CLOEXEC);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
#if !defined(MARVOLIN_SANITIZED) && !defined(__SANITIZE_ADDRESS__)
    // A disc made to exhaust memory ends this process at 2 GiB of address space (reading a disc
    // takes a few tens of MiB); the sanitizers reserve far more than that up front.
    const rlim_t space = rlim_t(2) << 30;
    const rlimit addressSpace{space, space};
    ::setrlimit(RLIMIT_AS, &addressSpace);
#endif
    // Ends with the player (also when the player has gone already), and neither traces nor is
    // traced: another process of the user cannot read or write its memory through /proc.
    const pid_t player = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (::getppid() != player)
        return 0;
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        std::fprintf(stderr, "marvolin-dvdnav: cannot drop privileges (%s)\n",
                     std::strerror(errno));
    Confine();
    // The disc is read only under the filter: without it the open is refused.
    ServeDvdNavigator(dvdwire::kCallFd, dvdwire::kItemFd, [] {
        if (Restrict())
            return true;
        std::fprintf(stderr, "marvolin-dvdnav: the filter could not be installed (%s)\n",
                     std::strerror(errno));
        return false;
    });
}
