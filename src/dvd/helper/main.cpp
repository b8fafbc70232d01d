// marvolin-dvdnav: reads one DVD-Video disc for the player (libdvdnav and libdvdread run here, so
// that a disc they crash on takes this process down, not the player). The player starts it with
// its two sockets on file descriptors 3 and 4; see dvd/DvdWire.h.
//
// It only reads. It gives up what it never needs, cheaply, so that a disc exploiting the libraries
// gains little: no new privileges and no core files from the start; once the disc is open (the
// only time it writes: a mended copy of a damaged disc's folder, in the private temporary folder
// the player gave it as TMPDIR), no programs started, no network, no files opened for writing,
// renamed or removed.
#include "dvd/DvdNavigatorServer.h"
#include "dvd/DvdWire.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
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

// The seccomp filter: everything not named here stays allowed (libdvdcss, the C library and the
// allocator need a long and varying list), what is named fails.
bool Restrict()
{
#if defined(MARVOLIN_SANITIZED) || defined(__SANITIZE_ADDRESS__)
    // The sanitizers' reports start programs and trace threads; their builds keep only the above.
    return true;
#else
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (!filter)
        return false;
    const std::uint32_t deny = SCMP_ACT_ERRNO(EPERM);
    bool ok = true;
    for (const char* name :
         {"execve",    "execveat",  "fork",     "vfork",    "ptrace",   "process_vm_writev",
          "socket",    "connect",   "bind",     "listen",   "accept",   "accept4",
          "mount",     "umount2",   "unlink",   "unlinkat", "rename",   "renameat",
          "renameat2", "rmdir",     "mkdir",    "mkdirat",  "link",     "linkat",
          "symlink",   "symlinkat", "truncate", "chmod",    "fchmodat", "chown",
          "fchownat"}) {
        const int call = seccomp_syscall_resolve_name(name);
        if (call != __NR_SCMP_ERROR)
            ok = ok && seccomp_rule_add(filter, deny, call, 0) == 0;
    }
    // Files open for reading only.
    for (const char* name : {"open", "openat"}) {
        const int call = seccomp_syscall_resolve_name(name);
        if (call == __NR_SCMP_ERROR)
            continue;
        const unsigned flagsArg = std::strcmp(name, "open") == 0 ? 1 : 2;
        for (const scmp_datum_t bit : {scmp_datum_t(O_WRONLY), scmp_datum_t(O_RDWR)})
            ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), call, 1,
                                        scmp_arg_cmp{flagsArg, SCMP_CMP_MASKED_EQ, bit, bit}) == 0;
    }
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
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        std::fprintf(stderr, "marvolin-dvdnav: cannot drop privileges (%s)\n",
                     std::strerror(errno));
    ServeDvdNavigator(dvdwire::kCallFd, dvdwire::kItemFd, [] {
        if (!Restrict())
            std::fprintf(stderr, "marvolin-dvdnav: running without its filter (%s)\n",
                         std::strerror(errno));
    });
}
