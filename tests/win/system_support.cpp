// Windows keeps a read-only flag where POSIX keeps modes, and has no limit
// on the size of the files a process writes.
#include "tests/system_support.h"

#include <winsock2.h>

namespace testsupport {

bool posix_file_modes()
{
    return false;
}

bool running_privileged()
{
    return false;
}

bool descriptor_open(int fd)
{
    int type = 0;
    int len = sizeof type;
    return fd > 0 && getsockopt(static_cast<SOCKET>(fd), SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &len) == 0;
}

bool system_has_descriptor_zero()
{
    return false;
}

bool hold_descriptor_zero()
{
    return false;
}

file_size_limit::file_size_limit(uint64_t) {}

file_size_limit::~file_size_limit() = default;

} // namespace testsupport
