/*
 * Implements handles.h on POSIX with plain file descriptors: a folder handle comes from open with
 * O_DIRECTORY, and each name inside it goes through an *at call with O_NOFOLLOW or
 * AT_SYMLINK_NOFOLLOW, so a link at that name is never followed. Reads and writes retry after
 * EINTR.
 */
#include "platform/files/handles.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

int folder_open(const std::filesystem::path& dir)
{
    return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int folder_open_inside(int dir, const std::string& name)
{
    // The O_NOFOLLOW | O_DIRECTORY open fails on a symbolic link and on
    // anything that is not a folder.
    if (mkdirat(dir, name.c_str(), 0755) != 0 && errno != EEXIST)
        return -1;
    return openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool folder_holds_non_file(int dir, const std::string& name)
{
    struct stat sb;
    return fstatat(dir, name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(sb.st_mode);
}

int folder_create_file(int dir, const std::string& name, bool* existed)
{
    // With O_EXCL, O_NOFOLLOW makes a symbolic link at the name count as existing: the open fails
    // with EEXIST, *existed is set, and nothing is created through the link.
    const int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (existed)
        *existed = fd < 0 && errno == EEXIST;
    return fd;
}

int folder_open_own_file(int dir, const std::string& name)
{
    // O_NONBLOCK keeps the open from waiting on a pipe. The fstat checks run before ftruncate, so
    // a device, pipe or hard-linked file is refused without ever being emptied.
    const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool folder_rename(int dir, const std::string& from, const std::string& to)
{
    return renameat(dir, from.c_str(), dir, to.c_str()) == 0;
}

void folder_remove(int dir, const std::string& name)
{
    unlinkat(dir, name.c_str(), 0);
}

int file_open_read(const std::filesystem::path& file)
{
    return ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
}

long file_read_full(int fd, void* buf, size_t n)
{
    auto* p = static_cast<uint8_t*>(buf);
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::read(fd, p + got, n - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        got += static_cast<size_t>(r);
    }
    return static_cast<long>(got);
}

bool handle_sync(int fd)
{
    return fsync(fd) == 0;
}

bool handle_close(int fd)
{
    // Any negative handle gives true without calling close.
    return fd < 0 || ::close(fd) == 0;
}

uint64_t unpredictable_u64()
{
    uint64_t r = 0;
    // Fallback when getrandom cannot fill all 8 bytes: the pid in the high 32 bits XOR a counter
    // that rises on each call, so values differ within this process.
    if (getrandom(&r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) {
        static std::atomic<uint64_t> counter{0};
        r = (static_cast<uint64_t>(getpid()) << 32) ^ ++counter;
    }
    return r;
}
