// Windows keeps a read-only flag where POSIX keeps modes, and has no limit
// on the size of the files a process writes.
#include "tests/system_support.h"

namespace testsupport {

bool posix_file_modes()
{
    return false;
}

bool running_privileged()
{
    return false;
}

file_size_limit::file_size_limit(uint64_t) {}

file_size_limit::~file_size_limit() = default;

} // namespace testsupport
