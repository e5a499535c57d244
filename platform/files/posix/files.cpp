// The program folder, atomic replace and whole-file reads on POSIX, and
// where data folders may live there.
#include "platform/files/files.h"
#include "platform/files/files_os.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

bool os_usable_folder(const fs::path& dir)
{
    if (dir.empty())
        return false;
    std::error_code ec;
    fs::create_directories(dir, ec);
    return fs::is_directory(dir, ec) && access(dir.c_str(), W_OK | X_OK) == 0;
}

// XDG's data home: $XDG_DATA_HOME when it is an absolute path, else
// $HOME/.local/share.
fs::path os_user_data_home()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return fs::path(home) / ".local" / "share";
    return {};
}

namespace {

// Opens a new temporary file beside `target` with `mode` (less the umask),
// named after it so a stray one is recognisable. -1 when none can be made.
int open_temp_beside(const fs::path& target, mode_t mode, fs::path* temp)
{
    fs::path dir = target.parent_path();
    if (dir.empty())
        dir = ".";
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string name = ".";
        name += target.filename().string();
        name += ".tmp-";
        name += std::to_string(getpid());
        name += '-';
        name += std::to_string(counter++);
        name += '-';
        name += std::to_string(rd() % 100000);
        *temp = dir / name;
        int fd = open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

// Programs the package manager installs live under /usr, /bin or /sbin,
// where nothing is written at run time whoever runs them: root could write
// /usr/bin, but the package system would never know of the folder. `dir`
// is absolute and lexically normal.
bool os_installed_program_folder(const fs::path& dir)
{
    const fs::path& a = dir;
    auto it = a.begin();
    if (it == a.end() || *it != "/" || ++it == a.end())
        return false;
    return *it == "usr" || *it == "bin" || *it == "sbin";
}

bool os_reserved_name_char(unsigned char)
{
    return false;
}

bool os_reserved_name(std::string_view)
{
    return false;
}

void os_make_name_harmless(std::string*) {}

namespace {

// Gives the temporary file the owner and mode of the file it replaces. The
// owner is kept where we may (root, or a group we belong to); a group that
// could not be kept loses the group's permissions, so the replacement never
// lets more people read it than the file it replaces did. Set-user-ID and
// set-group-ID bits are not carried over.
bool take_owner_and_mode(int fd, const struct stat& old)
{
    struct stat now{};
    if (fstat(fd, &now) != 0)
        return false;
    if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
        if (fchown(fd, old.st_uid, old.st_gid) != 0)
            (void)fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        if (fstat(fd, &now) != 0)
            return false;
    }
    mode_t mode = old.st_mode & 0777;
    if (now.st_gid != old.st_gid)
        mode &= ~static_cast<mode_t>(0070);
    return fchmod(fd, mode) == 0;
}

} // namespace

bool write_all(int fd, const void* data, size_t size)
{
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

fs::path program_folder()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

int atomic_replace(const fs::path& target, const void* data, size_t size, unsigned new_file_mode)
{
    if (target.empty() || target.filename().empty() || (!data && size > 0))
        return -1;
    // A file that is replaced keeps its mode and owner; until they are set,
    // the temporary file is the owner's alone.
    struct stat old{};
    const bool replacing = stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    fs::path temp;
    int fd = open_temp_beside(target, replacing ? 0600 : static_cast<mode_t>(new_file_mode & 0777), &temp);
    if (fd < 0)
        return -1;
    bool ok = !replacing || take_owner_and_mode(fd, old);
    ok = ok && write_all(fd, data, size);
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (ok && rename(temp.c_str(), target.c_str()) == 0) {
        // Make the rename itself durable; the file is already in place, so
        // a failure here is not the caller's failure.
        fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
        int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            (void)fsync(dfd);
            close(dfd);
        }
        return 1;
    }
    unlink(temp.c_str());
    return -1;
}

bool read_file_bytes(const fs::path& file, std::string* out, size_t limit)
{
    if (!out)
        return false;
    out->clear();
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buf[65536];
    bool ok = true;
    while (out->size() < limit) {
        size_t want = limit - out->size() < sizeof buf ? limit - out->size() : sizeof buf;
        ssize_t n = read(fd, buf, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        out->append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return ok;
}
