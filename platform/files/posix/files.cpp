// Program and data folders, atomic replace, and the file-name sanitiser.
#include "platform/files/files.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex g_mutex;
fs::path g_override;                  // guarded by g_mutex
std::string g_program_name = "rovd_route"; // guarded by g_mutex

constexpr const char* DATA_FOLDER_NAME = "dezavidadeze";

// Creates the folder when missing and tells whether we can make files in it.
bool usable_folder(const fs::path& dir)
{
    if (dir.empty())
        return false;
    std::error_code ec;
    fs::create_directories(dir, ec);
    return fs::is_directory(dir, ec) && access(dir.c_str(), W_OK | X_OK) == 0;
}

// XDG's data home: $XDG_DATA_HOME when it is an absolute path, else
// $HOME/.local/share.
fs::path xdg_data_home()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return fs::path(home) / ".local" / "share";
    return {};
}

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

// A lexically normal, absolute path without a trailing empty element.
fs::path normal_absolute(const fs::path& p)
{
    std::error_code ec;
    fs::path a = fs::absolute(p, ec);
    if (ec)
        a = p;
    a = a.lexically_normal();
    if (!a.empty() && a.filename().empty())
        a = a.parent_path();
    return a;
}

// Programs the package manager installs live under /usr, /bin or /sbin,
// where nothing is written at run time whoever runs them: root could write
// /usr/bin, but the package system would never know of the folder.
bool system_program_folder(const fs::path& dir)
{
    const fs::path a = normal_absolute(dir);
    auto it = a.begin();
    if (it == a.end() || *it != "/" || ++it == a.end())
        return false;
    return *it == "usr" || *it == "bin" || *it == "sbin";
}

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

fs::path data_folder_for(const fs::path& program_dir)
{
    fs::path beside = program_dir.empty() || system_program_folder(program_dir) ? fs::path() : program_dir / DATA_FOLDER_NAME;
    if (!beside.empty() && usable_folder(beside))
        return beside;
    fs::path home = xdg_data_home();
    std::string name;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        name = g_program_name;
    }
    fs::path fallback = home.empty() ? fs::path() : home / name / DATA_FOLDER_NAME;
    if (usable_folder(fallback))
        return fallback;
    return {};
}

fs::path data_folder()
{
    fs::path over;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        over = g_override;
    }
    if (!over.empty())
        return usable_folder(over) ? over : fs::path();
    return data_folder_for(program_folder());
}

void set_data_folder_override(const fs::path& folder)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_override = folder;
}

void set_program_name(std::string_view name)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_program_name = name.empty() ? "rovd_route" : sanitize_file_component(name);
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

std::string sanitize_file_component(std::string_view name)
{
    std::string out(name);
    for (char& c : out) {
        auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F)
            c = '_';
    }
    if (out.empty() || out == "." || out == "..")
        return "_";
    return out;
}

bool path_within(const fs::path& root, const fs::path& p)
{
    fs::path r = normal_absolute(root);
    fs::path q = normal_absolute(p);
    auto ri = r.begin();
    auto qi = q.begin();
    for (; ri != r.end(); ++ri, ++qi) {
        if (qi == q.end() || *ri != *qi)
            return false;
    }
    return qi != q.end();
}
