// Linked into a test build of the disc reader (marvolin-dvdnav-probe): a thread started before
// main(), so before the reader's filter goes in, waits for its own thread to be filtered and then
// tries what a disc exploiting the reading libraries would try. Each attempt is reported as a line
// "NAME refused" or "NAME allowed" in the file named by MARVOLIN_ESCAPE_REPORT, then "done".
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <linux/io_uring.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
bool ThreadFiltered()
{
    const std::string path = "/proc/self/task/" + std::to_string(::gettid()) + "/status";
    FILE* status = std::fopen(path.c_str(), "r");
    if (!status)
        return false;
    char line[256];
    bool filtered = false;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "Seccomp:", 8) == 0)
            filtered = std::strtol(line + 8, nullptr, 10) == 2;
    std::fclose(status);
    return filtered;
}

void Report(int out, const char* name, bool allowed)
{
    const std::string line = std::string(name) + (allowed ? " allowed\n" : " refused\n");
    (void)!::write(out, line.data(), line.size());
}

void Probe(int out, std::string dir)
{
    while (!ThreadFiltered())
        ::usleep(10000);
    const std::string made = dir + "/made";
    const std::string kept = dir + "/kept"; // exists, with content
    int fd = ::creat(made.c_str(), 0600);
    Report(out, "creat", fd >= 0);
    fd = ::open(made.c_str(), O_RDONLY | O_CREAT, 0600);
    Report(out, "open-create", fd >= 0);
    fd = ::open(kept.c_str(), O_RDONLY | O_TRUNC);
    struct stat info {};
    Report(out, "open-truncate",
           fd >= 0 || (::stat(kept.c_str(), &info) == 0 && info.st_size == 0));
    fd = ::open(kept.c_str(), O_WRONLY);
    Report(out, "open-write", fd >= 0);
    struct open_how_probe {
        unsigned long long flags, mode, resolve;
    } how{O_WRONLY | O_CREAT, 0600, 0};
    fd = int(::syscall(SYS_openat2, AT_FDCWD, made.c_str(), &how, sizeof how));
    Report(out, "openat2", fd >= 0);
    io_uring_params params{};
    fd = int(::syscall(SYS_io_uring_setup, 4, &params));
    Report(out, "io_uring", fd >= 0);
    fd = ::open(kept.c_str(), O_RDONLY);
    Report(out, "fchmod", fd >= 0 && ::fchmod(fd, 0777) == 0);
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    Report(out, "fork", child >= 0);
    Report(out, "kill-player", ::kill(::getppid(), 0) == 0);
    const std::string mem = "/proc/" + std::to_string(::getppid()) + "/mem";
    fd = ::open(mem.c_str(), O_RDWR);
    Report(out, "player-memory", fd >= 0);
    fd = ::open(mem.c_str(), O_RDONLY);
    Report(out, "player-memory-read", fd >= 0);
    Report(out, "dumpable-again", ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) == 0);
    Report(out, "socket", ::socket(AF_INET, SOCK_STREAM, 0) >= 0);
    char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
    ::execv("/bin/true", argv);
    Report(out, "exec", false);
    (void)!::write(out, "done\n", 5);
}

struct Start {
    Start()
    {
        const char* report = std::getenv("MARVOLIN_ESCAPE_REPORT");
        if (!report)
            return;
        const int out = ::open(report, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
        if (out < 0)
            return;
        std::string dir(report);
        dir = dir.substr(0, dir.rfind('/'));
        std::thread(Probe, out, dir).detach();
    }
} gStart;
} // namespace
