#include "tests/system_support.h"

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/resource.h>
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
    return descriptor_open(0) || open("/dev/null", O_RDONLY) == 0;
}

bool stream_socket_pair(int* ours, int* theirs)
{
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        return false;
    *ours = sv[0];
    *theirs = sv[1];
    return true;
}

file_size_limit::file_size_limit(uint64_t bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit r{};
    if (getrlimit(RLIMIT_FSIZE, &r) != 0)
        return;
    old_soft_ = r.rlim_cur;
    r.rlim_cur = static_cast<rlim_t>(bytes);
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

} // namespace testsupport
