// marvolin-dvdnav: reads one DVD-Video disc for the player (libdvdnav and libdvdread run here, so
// that a disc they crash on takes this process down, not the player). The player starts it with
// its two sockets on file descriptors 3 and 4; see dvd/DvdWire.h.
//
// It only reads. It gives up what it never needs, cheaply, so that a disc exploiting the libraries
// gains little: no new privileges, no core files, no tracing, a bounded address space and an end
// with the player from the start; once the disc is open (the only time it writes: a mended copy
// of a damaged disc's folder, in the private temporary folder the player gave it as TMPDIR), on
// every thread: no programs or processes started, no network, no signals to others, no files
// made, opened for writing, emptied, renamed, removed or changed.
#include "dvd/DvdNavigatorServer.h"
#include "dvd/DvdWire.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <csignal>

#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsSocket(int fd)
{
    struct stat info;
    return ::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

// The seccomp filter, for every thread of the process (the navigator's and the item thread run
// already): everything not named here stays allowed (libdvdcss, the C library and the allocator
// need a long and varying list), what is named fails.
bool Restrict()
{
#if defined(MARVOLIN_SANITIZED) || defined(__SANITIZE_ADDRESS__)
    // The sanitizers' reports start programs and trace threads; their builds keep only the above.
    std::fprintf(stderr, "marvolin-dvdnav: sanitizer build, the disc is read without a filter\n");
    return true;
#else
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (!filter)
        return false;
    const std::uint32_t deny = SCMP_ACT_ERRNO(EPERM);
    bool ok = seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1) == 0;
    const auto call = [](const char* name) { return seccomp_syscall_resolve_name(name); };
    // clang-format off
    for (const char* name : {
             "execve", "execveat", "fork", "vfork", "ptrace", "process_vm_writev",
             "process_vm_readv", "socket", "connect", "bind", "listen", "accept", "accept4",
             "mount", "umount2", "unlink", "unlinkat", "rename", "renameat", "renameat2", "rmdir",
             "mkdir", "mkdirat", "link", "linkat", "symlink", "symlinkat", "truncate", "ftruncate",
             "chmod", "fchmod", "fchmodat", "chown", "fchown", "fchownat", "lchown", "creat",
             "mknod", "mknodat", "io_uring_setup", "io_uring_enter", "io_uring_register",
             "pidfd_open", "pidfd_send_signal", "setrlimit", "prlimit64", "personality", "kcmp"}) {
        // clang-format on
        if (call(name) != __NR_SCMP_ERROR)
            ok = ok && seccomp_rule_add(filter, deny, call(name), 0) == 0;
    }
    // openat2 takes its flags in a structure the filter cannot read: callers fall back to openat,
    // whose flags it reads. clone3 likewise: threads are then made by clone, checked below.
    for (const char* name : {"openat2", "clone3"})
        if (call(name) != __NR_SCMP_ERROR)
            ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), call(name), 0) == 0;
    // Files open for reading only, and never made or emptied.
    for (const char* name : {"open", "openat"}) {
        if (call(name) == __NR_SCMP_ERROR)
            continue;
        const unsigned flagsArg = std::strcmp(name, "open") == 0 ? 1 : 2;
        for (const scmp_datum_t bit : {scmp_datum_t(O_WRONLY), scmp_datum_t(O_RDWR),
                                       scmp_datum_t(O_CREAT), scmp_datum_t(O_TRUNC)})
            ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), call(name), 1,
                                        scmp_arg_cmp{flagsArg, SCMP_CMP_MASKED_EQ, bit, bit}) == 0;
    }
    // New threads only, no new processes.
    ok = ok &&
         seccomp_rule_add(filter, deny, call("clone"), 1,
                          scmp_arg_cmp{0, SCMP_CMP_MASKED_EQ, scmp_datum_t(CLONE_THREAD), 0}) == 0;
    // Signals to this process only.
    const scmp_datum_t self = scmp_datum_t(::getpid());
    ok = ok && seccomp_rule_add(filter, deny, call("kill"), 1,
                                scmp_arg_cmp{0, SCMP_CMP_NE, self, 0}) == 0;
    ok = ok && seccomp_rule_add(filter, deny, call("tgkill"), 1,
                                scmp_arg_cmp{0, SCMP_CMP_NE, self, 0}) == 0;
    ok = ok && seccomp_rule_add(filter, deny, call("tkill"), 0) == 0;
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
    // The disc is read only under the filter: without it the open is refused.
    ServeDvdNavigator(dvdwire::kCallFd, dvdwire::kItemFd, [] {
        if (Restrict())
            return true;
        std::fprintf(stderr, "marvolin-dvdnav: the filter could not be installed (%s)\n",
                     std::strerror(errno));
        return false;
    });
}
