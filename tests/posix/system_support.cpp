/*
 * Answers the POSIX side of the test-support queries. Capabilities POSIX provides are fixed true,
 * and the rest are thin wrappers over fcntl, socketpair, rlimits, socket options, fstat, /proc and
 * getrusage. The one stateful piece is file_size_limit: it lowers only the soft file-size limit
 * for its lifetime and puts the earlier soft value back when destroyed, provided it managed to set
 * it.
 */
#include "tests/system_support.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

bool posix_file_modes()
{
    return true;
}

bool running_privileged()
{
    return geteuid() == 0;
}

bool symbolic_links_supported()
{
    return true;
}

bool descriptor_open(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}

bool system_has_descriptor_zero()
{
    return true;
}

bool hold_descriptor_zero()
{
    // When 0 is closed, open returns the lowest free descriptor, which is 0, so the result is true
    // only if descriptor 0 ends up held.
    return descriptor_open(0) || open("/dev/null", O_RDONLY) == 0;
}

bool stream_socket_pair(int* ours, int* theirs)
{
    int sv[2];
    // SOCK_CLOEXEC keeps both ends out of any program the test later execs.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        return false;
    *ours = sv[0];
    *theirs = sv[1];
    return true;
}

file_size_limit::file_size_limit(uint64_t bytes)
{
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the test
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit r{};
    if (getrlimit(RLIMIT_FSIZE, &r) != 0)
        return;
    old_soft_ = r.rlim_cur;
    r.rlim_cur = static_cast<rlim_t>(bytes);
    // Only a successful setrlimit marks the object active; otherwise the destructor leaves the
    // limits alone.
    active_ = setrlimit(RLIMIT_FSIZE, &r) == 0;
}

file_size_limit::~file_size_limit()
{
    if (!active_)
        return;
    rlimit r{};
    if (getrlimit(RLIMIT_FSIZE, &r) == 0) {
        r.rlim_cur = static_cast<rlim_t>(old_soft_);
        setrlimit(RLIMIT_FSIZE, &r);
    }
}

bool socket_timeouts_ms(int sock, int* receive_ms, int* send_ms)
{
    const auto one = [sock](int opt, int* ms) {
        timeval tv{};
        socklen_t len = sizeof tv;
        if (getsockopt(sock, SOL_SOCKET, opt, &tv, &len) != 0)
            return false;
        *ms = static_cast<int>(tv.tv_sec * 1000 + tv.tv_usec / 1000);
        return true;
    };
    return one(SO_RCVTIMEO, receive_ms) && one(SO_SNDTIMEO, send_ms);
}

bool socket_identity(int sock, uint64_t* id)
{
    struct stat st {};
    if (fstat(sock, &st) != 0)
        return false;
    *id = static_cast<uint64_t>(st.st_ino);
    return true;
}

size_t open_descriptor_count()
{
    size_t n = 0;
    // Each entry under /proc/self/fd is one open descriptor of this process.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

void set_environment(const char* name, const char* value)
{
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

long children_peak_kib()
{
    rusage r{};
    if (getrusage(RUSAGE_CHILDREN, &r) != 0)
        return -1;
    // On Linux ru_maxrss is in KiB: the largest resident set among waited-for children.
    return r.ru_maxrss;
}

bool children_peak_kept()
{
    return true;
}

} // namespace testsupport
