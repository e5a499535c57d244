// Windows keeps a read-only flag where POSIX keeps modes, and has no limit
// on the size of the files a process writes.
#include "tests/system_support.h"

#include <winsock2.h>
#include <windows.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

// Windows keeps a read-only flag rather than mode bits, so this answers false.
bool posix_file_modes()
{
    return false;
}

bool running_privileged()
{
    return false;
}

bool symbolic_links_supported()
{
    // Probed once and cached. A link is made in a folder named with this process's id, so parallel
    // test processes do not collide, and the folder is removed after. The target need not exist;
    // only whether creating the link succeeds counts.
    static const bool supported = [] {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path dir =
            fs::temp_directory_path(ec) / ("rovd-link-probe-" + std::to_string(GetCurrentProcessId()));
        fs::create_directories(dir, ec);
        fs::create_symlink(dir / "target", dir / "link", ec);
        const bool made = !ec;
        fs::remove_all(dir, ec);
        return made;
    }();
    return supported;
}

bool descriptor_open(int fd)
{
    int type = 0;
    int len = sizeof type;
    // An fd counts as open only when getsockopt answers for it as a socket. Descriptor 0 always
    // reads as closed.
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

namespace {

// A SOCKET as the int the product's sockets are; a value that does not
// fit is closed and refused.
bool as_int(SOCKET s, int* out)
{
    // Both cases give false, but only a real socket that is too large is closed, since
    // INVALID_SOCKET has nothing to close.
    if (s == INVALID_SOCKET || s > static_cast<SOCKET>(INT_MAX)) {
        if (s != INVALID_SOCKET)
            closesocket(s);
        return false;
    }
    *out = static_cast<int>(s);
    return true;
}

} // namespace

bool stream_socket_pair(int* ours, int* theirs)
{
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof a;
    SOCKET client = INVALID_SOCKET, server = INVALID_SOCKET;
    // Binding to port zero lets the system pick a free loopback port. getsockname then writes that
    // port back into `a`, so the client connects to it.
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(listener, 1) == 0 &&
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
        client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (client != INVALID_SOCKET && connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
            server = accept(listener, nullptr, nullptr);
    }
    // The listener is no longer needed after the one accept, whether or not that accept succeeded.
    closesocket(listener);
    if (server == INVALID_SOCKET) {
        if (client != INVALID_SOCKET)
            closesocket(client);
        return false;
    }
    // Failures to turn off send coalescing are ignored; the pair works without it.
    const BOOL on = TRUE;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    if (!as_int(client, ours)) {
        closesocket(server);
        return false;
    }
    if (!as_int(server, theirs)) {
        // `ours` was already converted, so its socket is closed here and the pair is refused
        // whole.
        closesocket(static_cast<SOCKET>(*ours));
        return false;
    }
    return true;
}

// The limit is taken and not applied, since nothing here restricts file sizes.
file_size_limit::file_size_limit(uint64_t) {}

file_size_limit::~file_size_limit() = default;

bool socket_timeouts_ms(int sock, int* receive_ms, int* send_ms)
{
    const auto one = [sock](int opt, int* ms) {
        DWORD v = 0;
        int len = sizeof v;
        if (getsockopt(static_cast<SOCKET>(sock), SOL_SOCKET, opt, reinterpret_cast<char*>(&v), &len) != 0)
            return false;
        *ms = static_cast<int>(v);
        return true;
    };
    // Receive is read first, so a failure there leaves send_ms untouched.
    return one(SO_RCVTIMEO, receive_ms) && one(SO_SNDTIMEO, send_ms);
}

bool socket_identity(int sock, uint64_t* id)
{
    sockaddr_in a{};
    int len = sizeof a;
    if (getsockname(static_cast<SOCKET>(sock), reinterpret_cast<sockaddr*>(&a), &len) != 0 || a.sin_family != AF_INET)
        return false;
    *id = (static_cast<uint64_t>(ntohl(a.sin_addr.s_addr)) << 16) | ntohs(a.sin_port);
    return true;
}

size_t open_descriptor_count()
{
    DWORD n = 0;
    // Counts every kernel handle of the process, not only files and sockets. If the call fails, n
    // stays 0.
    GetProcessHandleCount(GetCurrentProcess(), &n);
    return n;
}

void set_environment(const char* name, const char* value)
{
    // A null value is passed as an empty one, which _putenv_s takes as removing the variable.
    _putenv_s(name, value ? value : "");
}

long children_peak_kib()
{
    return -1;
}

bool children_peak_kept()
{
    return false;
}

} // namespace testsupport
