// Socket routines on Windows Sockets 2, and the single calls the portable
// part of this layer builds on (net_common.h), keeping the contracts of sock.h:
// - a socket is an int: a SOCKET is a kernel handle, small in practice; one
//   above INT_MAX (or 0, which this layer reads as "no socket") is closed
//   and the call fails;
// - sockets are made non-inheritable, as the POSIX side opens them close on exec;
// - a non-blocking connect is waited for with select, whose except set is
//   where Windows reports a failed connect (WSAPoll does not on every
//   version); it has succeeded only when SO_ERROR reads 0 (net_connect.cpp);
// - time-outs are DWORD milliseconds (SO_RCVTIMEO, SO_SNDTIMEO);
// - there is no SIGPIPE to ignore: a reset peer fails the send;
// - datagram sockets do not report an earlier datagram's ICMP "port
//   unreachable" as a failed receive (SIO_UDP_CONNRESET off), as on Linux.
#include "platform/net/net.h"

#include <climits>
#include <mstcpip.h>
#include <mswsock.h>
#include <mutex>
#include <vector>
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/net/net_common.h"
#include "platform/net/net_stream.h"
#include "platform/net/win/socket_handle.h"

namespace {

bool g_started = false;

bool start_once()
{
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data{};
        g_started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
        if (g_started && (LOBYTE(data.wVersion) != 2 || HIBYTE(data.wVersion) != 2)) {
            WSACleanup();
            g_started = false;
        }
    });
    return g_started;
}

// Few listeners are ever shut down and not yet closed at a time.
std::mutex g_shut_mu;
std::vector<SOCKET> g_shut; // guarded by g_shut_mu

bool set_int_option(int sock, int level, int name, int value)
{
    return setsockopt(win_socket(sock), level, name, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

} // namespace

int sock_open(int type, int protocol)
{
    if (!start_once())
        return -1;
    const SOCKET s = WSASocketW(AF_INET, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    return adopt_socket(s);
}

int adopt_socket(SOCKET s)
{
    if (s == INVALID_SOCKET)
        return -1;
    if (s == 0 || s > static_cast<SOCKET>(INT_MAX)) {
        closesocket(s);
        WSASetLastError(WSAEMFILE);
        return -1;
    }
    // Accepted sockets inherit nothing of the flag given to WSASocketW.
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    return static_cast<int>(s);
}

void mark_listener_shut(SOCKET s)
{
    std::lock_guard<std::mutex> lock(g_shut_mu);
    for (SOCKET t : g_shut)
        if (t == s)
            return;
    g_shut.push_back(s);
}

bool listener_is_shut(SOCKET s)
{
    std::lock_guard<std::mutex> lock(g_shut_mu);
    for (SOCKET t : g_shut)
        if (t == s)
            return true;
    return false;
}

void forget_socket(SOCKET s)
{
    std::lock_guard<std::mutex> lock(g_shut_mu);
    for (size_t i = 0; i < g_shut.size(); ++i)
        if (g_shut[i] == s) {
            g_shut[i] = g_shut.back();
            g_shut.pop_back();
            return;
        }
}

SOCKET win_socket(int sock)
{
    return sock < 0 ? INVALID_SOCKET : static_cast<SOCKET>(static_cast<unsigned>(sock));
}

bool net_startup()
{
    return start_once();
}

int sock_close(int* sock)
{
    if (!sock || *sock <= 0)
        return -1;
    shutdown(win_socket(*sock), SD_RECEIVE);
    forget_socket(win_socket(*sock));
    closesocket(win_socket(*sock));
    *sock = -1;
    return 1;
}

int sock_set_timeouts(int sock, int milliseconds)
{
    // 0 (and below) is "no time-out", as a zero timeval is on POSIX.
    const DWORD ms = milliseconds > 0 ? static_cast<DWORD>(milliseconds) : 0;
    const SOCKET s = win_socket(sock);
    if (setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms) != 0)
        return -1;
    if (setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms) != 0)
        return -1;
    return 1;
}

int net_socket(net_proto proto)
{
    return proto == net_proto::tcp ? sock_open(SOCK_STREAM, IPPROTO_TCP) : sock_open(SOCK_DGRAM, IPPROTO_UDP);
}

int net_last_error()
{
    return WSAGetLastError();
}

void net_restore_error(int err)
{
    WSASetLastError(err);
}

bool net_error_address_in_use(int err)
{
    return err == WSAEADDRINUSE;
}

void net_set_access_denied()
{
    WSASetLastError(WSAEACCES);
}

int net_bind(int sock, const ipv4_endpoint& at)
{
    const sockaddr_in local = to_sockaddr(at);
    return bind(win_socket(sock), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 ? 0 : -1;
}

int net_listen(int sock, int backlog)
{
    return listen(win_socket(sock), backlog) == 0 ? 0 : -1;
}

bool net_set_broadcast(int sock)
{
    return set_int_option(sock, SOL_SOCKET, SO_BROADCAST, 1);
}

bool net_share_address(int sock)
{
    return set_int_option(sock, SOL_SOCKET, SO_REUSEADDR, 1);
}

void net_own_address(int sock, net_proto)
{
    // SO_REUSEADDR on Winsock would let a second socket take a held address
    // and port; SO_EXCLUSIVEADDRUSE makes a second bind fail with
    // WSAEADDRINUSE. A listening port in TIME_WAIT binds again without
    // SO_REUSEADDR after a close.
    (void)set_int_option(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, 1);
}

void net_quiet_unreachable(int sock)
{
    // An ICMP "port unreachable" for an earlier datagram would otherwise fail
    // the next receive with WSAECONNRESET; Linux reports nothing there.
    BOOL report = FALSE;
    DWORD returned = 0;
    (void)WSAIoctl(win_socket(sock), SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr, nullptr);
}

bool net_set_blocking(int sock, bool blocking)
{
    u_long non_blocking = blocking ? 0 : 1;
    return ioctlsocket(win_socket(sock), FIONBIO, &non_blocking) == 0;
}

int net_connect_start(int sock, const ipv4_endpoint& to)
{
    const sockaddr_in addr = to_sockaddr(to);
    if (connect(win_socket(sock), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
        return 0;
    return WSAGetLastError() == WSAEWOULDBLOCK ? 1 : -1;
}

int net_pending_error(int sock)
{
    int err = 0;
    int len = sizeof err;
    if (getsockopt(win_socket(sock), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) != 0)
        err = WSAGetLastError();
    return err;
}

int net_wait_once(int sock, net_event ev, int ms)
{
    if (ev == net_event::connect_done) {
        // select's except set is where Windows reports a failed connect.
        fd_set writable;
        fd_set failed;
        FD_ZERO(&writable);
        FD_SET(win_socket(sock), &writable);
        FD_ZERO(&failed);
        FD_SET(win_socket(sock), &failed);
        timeval tv{};
        tv.tv_sec = ms / 1000;
        tv.tv_usec = (ms % 1000) * 1000;
        const int r = select(0, nullptr, &writable, &failed, &tv);
        return r == SOCKET_ERROR ? -1 : r;
    }
    WSAPOLLFD p{win_socket(sock), static_cast<SHORT>(ev == net_event::readable ? POLLRDNORM : POLLWRNORM), 0};
    const int r = WSAPoll(&p, 1, ms);
    if (r == SOCKET_ERROR)
        return WSAGetLastError() == WSAEINTR ? NET_INTERRUPTED : -1;
    return r;
}

long net_send_once(int sock, const void* data, size_t len, bool wait)
{
    // Windows has no per-call MSG_DONTWAIT, and a blocking send waits until
    // all of it is taken: for a send that must not wait the socket is
    // non-blocking for this one call (this layer's sockets are blocking
    // between calls).
    const SOCKET s = win_socket(sock);
    u_long on = 1;
    if (!wait && ioctlsocket(s, FIONBIO, &on) != 0)
        return -1;
    const int want = len > INT_MAX ? INT_MAX : static_cast<int>(len);
    const int n = send(s, static_cast<const char*>(data), want, 0);
    const int e = n == SOCKET_ERROR ? WSAGetLastError() : 0;
    if (!wait) {
        u_long off = 0;
        ioctlsocket(s, FIONBIO, &off);
    }
    if (n != SOCKET_ERROR)
        return n;
    if (e == WSAEINTR)
        return NET_INTERRUPTED;
    // WSAETIMEDOUT from a blocking send is its send time-out: an error.
    return e == WSAEWOULDBLOCK ? NET_WOULD_BLOCK : -1;
}

int sock_sendto(int sock, const void* data, size_t len, const ipv4_endpoint& dest)
{
    if (net_guard_refuses(dest, false))
        return -1;
    if (len > static_cast<size_t>(INT_MAX))
        return -1;
    const sockaddr_in to = to_sockaddr(dest);
    for (;;) {
        const int r = sendto(win_socket(sock), static_cast<const char*>(data), static_cast<int>(len), 0,
                             reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (r >= 0)
            return r;
        if (WSAGetLastError() != WSAEINTR)
            return -1;
    }
}

int sock_release(int sock)
{
    if (sock < 0)
        return -1;
    forget_socket(win_socket(sock));
    return closesocket(win_socket(sock)) == 0 ? 0 : -1;
}

bool sock_peer_ipv4(int sock, uint32_t* host_order_addr)
{
    sockaddr_in peer{};
    int n = sizeof peer;
    if (getpeername(win_socket(sock), reinterpret_cast<sockaddr*>(&peer), &n) != 0 || peer.sin_family != AF_INET)
        return false;
    *host_order_addr = ntohl(peer.sin_addr.s_addr);
    return true;
}

int sock_max_backlog()
{
    // SOMAXCONN asks the provider for its own largest queue.
    return static_cast<int>(SOMAXCONN);
}

namespace {

// accept errors that leave the listening socket usable: pending connections
// that went away, network errors of the new connection, and running out of
// sockets or buffers, which the caller waits out.
constexpr accept_failure RETRY = accept_failure::retry;
constexpr accept_failure BACK_OFF = accept_failure::back_off;
constexpr accept_error_rule ACCEPT_RETRY[] = {
    {WSAEINTR, RETRY},        {WSAECONNRESET, RETRY}, {WSAECONNABORTED, RETRY}, {WSAENETDOWN, RETRY},
    {WSAEHOSTUNREACH, RETRY}, {WSAENETUNREACH, RETRY}, {WSAEWOULDBLOCK, RETRY}, {WSAEMFILE, BACK_OFF},
    {WSAENOBUFS, BACK_OFF},
};

// How often a waiting accept looks whether its listener was shut down.
constexpr int ACCEPT_SLICE_MS = 50;

} // namespace

int sock_accept(int sock, ipv4_endpoint* peer, accept_failure* why)
{
    // Waits in slices for a connection to take, so that a shutdown made
    // at any time (before this call, or between its look at the mark and
    // the wait) ends it within a slice.
    const SOCKET ls = win_socket(sock);
    for (;;) {
        if (listener_is_shut(ls)) {
            if (why)
                *why = accept_failure::fatal;
            WSASetLastError(WSAEINVAL);
            return -1;
        }
        WSAPOLLFD p{ls, POLLRDNORM, 0};
        const int r = WSAPoll(&p, 1, ACCEPT_SLICE_MS);
        if (r == SOCKET_ERROR) {
            if (why)
                *why = net_accept_failure(WSAGetLastError(), ACCEPT_RETRY);
            return -1;
        }
        if (r > 0)
            break; // a connection, or an error that accept reports
    }
    sockaddr_in from{};
    int len = sizeof from;
    const SOCKET c = accept(ls, reinterpret_cast<sockaddr*>(&from), &len);
    const int err = c == INVALID_SOCKET ? WSAGetLastError() : 0;
    const int adopted = adopt_socket(c);
    if (adopted >= 0) {
        if (peer)
            *peer = ipv4_endpoint(from);
        return adopted;
    }
    // A handle this layer cannot hold is a connection that went away.
    if (why)
        *why = c == INVALID_SOCKET ? net_accept_failure(err, ACCEPT_RETRY) : accept_failure::retry;
    return -1;
}

namespace {

// Whether a read now would not wait: data, the peer's close or an error.
// 1 yes, 0 no, -1 the check failed.
int readable_now(int sock)
{
    WSAPOLLFD p{win_socket(sock), POLLRDNORM, 0};
    const int r = WSAPoll(&p, 1, 0);
    if (r == SOCKET_ERROR)
        return -1;
    return r > 0 ? 1 : 0;
}

} // namespace

long sock_recv_now(int sock, void* buf, size_t cap)
{
    // Windows has no per-call MSG_DONTWAIT: a read is made only when it
    // would not wait.
    const int ready = readable_now(sock);
    if (ready < 0)
        return -1;
    if (ready == 0)
        return SOCK_NOTHING_YET;
    const int n = recv(win_socket(sock), static_cast<char*>(buf), cap > INT_MAX ? INT_MAX : static_cast<int>(cap), 0);
    if (n == SOCKET_ERROR) {
        const int err = WSAGetLastError();
        return err == WSAEWOULDBLOCK || err == WSAEINTR ? SOCK_NOTHING_YET : -1;
    }
    return n;
}

long sock_recvfrom_now(int sock, void* buf, size_t cap, ipv4_endpoint* from)
{
    if (readable_now(sock) != 1)
        return -1;
    sockaddr_in sender{};
    int len = sizeof sender;
    const int want = cap > INT_MAX ? INT_MAX : static_cast<int>(cap);
    int n = recvfrom(win_socket(sock), static_cast<char*>(buf), want, 0, reinterpret_cast<sockaddr*>(&sender), &len);
    // A datagram longer than the buffer fills it and the rest is dropped, as
    // on Linux; Windows reports that as an error of its own.
    if (n == SOCKET_ERROR && WSAGetLastError() == WSAEMSGSIZE)
        n = want;
    if (n == SOCKET_ERROR)
        return -1;
    if (from)
        *from = ipv4_endpoint(sender);
    return n;
}

int poll_set::wait(int ms)
{
    if (count_ == 0) {
        // WSAPoll refuses an empty set; poll(2) just waits.
        if (ms < 0)
            return -1;
        Sleep(static_cast<DWORD>(ms));
        return 0;
    }
    WSAPOLLFD fds[CAPACITY];
    for (size_t i = 0; i < count_; ++i)
        fds[i] = WSAPOLLFD{win_socket(entries_[i].sock), POLLRDNORM, 0};
    const int r = WSAPoll(fds, static_cast<ULONG>(count_), ms < 0 ? -1 : ms);
    for (size_t i = 0; i < count_; ++i)
        entries_[i].ready = r > 0 && (fds[i].revents & (POLLRDNORM | POLLERR | POLLHUP)) != 0;
    if (r == SOCKET_ERROR)
        return WSAGetLastError() == WSAEINTR ? 0 : -1;
    return r;
}

std::string host_name()
{
    wchar_t name[256] = {};
    DWORD size = 255;
    if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size))
        return {};
    char utf8[1024] = {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(size), utf8, sizeof utf8, nullptr, nullptr);
    return n > 0 ? std::string(utf8, static_cast<size_t>(n)) : std::string();
}
