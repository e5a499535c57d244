// Socket routines on Windows Sockets 2, keeping the contracts of sock.h:
// - a socket is an int: a SOCKET is a kernel handle, small in practice; one
//   above INT_MAX (or 0, which this layer reads as "no socket") is closed
//   and the call fails;
// - sockets are made non-inheritable, as the POSIX side opens them close on exec;
// - a non-blocking connect has succeeded only when SO_ERROR reads 0; it is
//   waited for with select, whose except set is where Windows reports a
//   failed connect (WSAPoll does not on every version);
// - time-outs are DWORD milliseconds (SO_RCVTIMEO, SO_SNDTIMEO);
// - there is no SIGPIPE to ignore: a reset peer fails the send;
// - datagram sockets do not report an earlier datagram's ICMP "port
//   unreachable" as a failed receive (SIO_UDP_CONNRESET off), as on Linux.
#include "platform/net/net.h"

#include <climits>
#include <mstcpip.h>
#include <mswsock.h>
#include <mutex>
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

bool set_blocking(int sock, bool blocking)
{
    u_long non_blocking = blocking ? 0 : 1;
    return ioctlsocket(win_socket(sock), FIONBIO, &non_blocking) == 0;
}

// select's sets for one socket.
struct one_socket_set {
    fd_set set;
    explicit one_socket_set(int sock)
    {
        FD_ZERO(&set);
        FD_SET(win_socket(sock), &set);
    }
};

timeval ms_timeval(int ms)
{
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    return tv;
}

// 1 the connect in progress finished (well or not: SO_ERROR tells), 0 timed
// out or stopped, -1 select failed.
int wait_connect(int sock, int timeout_ms, const std::atomic<int32_t>* running)
{
    return net_wait_sliced(timeout_ms, running, [sock](int slice_ms) {
        one_socket_set writable(sock);
        one_socket_set failed(sock);
        timeval tv = ms_timeval(slice_ms);
        const int r = select(0, nullptr, &writable.set, &failed.set, &tv);
        return r == SOCKET_ERROR ? -1 : r;
    });
}

bool guard_refuses(const ipv4_endpoint& addr, bool for_bind)
{
    if (net_guard_permits(addr, for_bind))
        return false;
    WSASetLastError(WSAEACCES);
    return true;
}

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

int net_tcp_socket()
{
    return sock_open(SOCK_STREAM, IPPROTO_TCP);
}

int net_connect_while(int sock, const ipv4_endpoint& to, int seconds, const std::atomic<int32_t>* running)
{
    if (guard_refuses(to, false))
        return -1;
    const sockaddr_in addr = to_sockaddr(to);
    if (!set_blocking(sock, false))
        return -1;
    int r = connect(win_socket(sock), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    if (r == 0) {
        set_blocking(sock, true);
        return 0;
    }
    if (WSAGetLastError() != WSAEWOULDBLOCK) {
        set_blocking(sock, true);
        return -1;
    }
    int ms = net_seconds_to_ms(seconds);
    int ok = wait_connect(sock, ms < 0 ? 0 : ms, running);
    int err = 0;
    int len = sizeof err;
    if (ok == 1 && getsockopt(win_socket(sock), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) != 0)
        err = WSAGetLastError();
    set_blocking(sock, true);
    return ok == 1 && err == 0 ? 0 : -1;
}


int sock_bind(int sock, const ipv4_endpoint& at)
{
    if (guard_refuses(at, true))
        return -1;
    const sockaddr_in local = to_sockaddr(at);
    return bind(win_socket(sock), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 ? 0 : -1;
}

int udp_open_bound(const ipv4_endpoint& local, int seconds)
{
    int sock = sock_open(SOCK_DGRAM, IPPROTO_UDP);
    if (sock < 0)
        return -1;
    if (!set_int_option(sock, SOL_SOCKET, SO_BROADCAST, 1)) {
        sock_close(&sock);
        return -1;
    }
    int ms = net_seconds_to_ms(seconds);
    if (ms > 0 && sock_set_timeouts(sock, ms) != 1) {
        sock_close(&sock);
        return -1;
    }
    // An ICMP "port unreachable" for an earlier datagram would otherwise fail
    // the next receive with WSAECONNRESET; Linux reports nothing there.
    BOOL report = FALSE;
    DWORD returned = 0;
    (void)WSAIoctl(win_socket(sock), SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr, nullptr);
    // Several receivers share the discovery port; a failure here only shows
    // later as a failed bind.
    (void)set_int_option(sock, SOL_SOCKET, SO_REUSEADDR, 1);
    if (sock_bind(sock, local) != 0) {
        sock_close(&sock);
        return -1;
    }
    return sock;
}

int sock_send_all(int sock, const void* data, size_t len, const std::atomic<int32_t>* running)
{
    if (!running)
        return -1;
    const auto* p = static_cast<const char*>(data);
    size_t sent = 0;
    while (running->load() == 1) {
        if (sent == len)
            return static_cast<int>(sent);
        const size_t left = len - sent;
        const int chunk = left > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(left);
        const int r = send(win_socket(sock), p + sent, chunk, 0);
        if (r > 0) {
            sent += static_cast<size_t>(r);
            continue;
        }
        if (r == SOCKET_ERROR && WSAGetLastError() == WSAEINTR)
            continue;
        // WSAETIMEDOUT here is the send time-out of a blocking socket.
        return -1;
    }
    return static_cast<int>(sent);
}

int sock_sendto(int sock, const void* data, size_t len, const ipv4_endpoint& dest)
{
    if (guard_refuses(dest, false))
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
    return sock < 0 ? -1 : (closesocket(win_socket(sock)) == 0 ? 0 : -1);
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

int tcp_listen(const ipv4_endpoint& local, int backlog)
{
    int sock = sock_open(SOCK_STREAM, IPPROTO_TCP);
    if (sock < 0)
        return -1;
    sock_set_no_delay(sock); // inherited by the accepted connections
    // Windows binds a listening port again without SO_REUSEADDR after a
    // close; SO_REUSEADDR would let another socket take over this one's port.
    (void)set_int_option(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, 1);
    if (sock_bind(sock, local) != 0 || listen(win_socket(sock), backlog) != 0) {
        closesocket(win_socket(sock));
        return -1;
    }
    return sock;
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

} // namespace

int sock_accept(int sock, ipv4_endpoint* peer, accept_failure* why)
{
    sockaddr_in from{};
    int len = sizeof from;
    const SOCKET c = accept(win_socket(sock), reinterpret_cast<sockaddr*>(&from), &len);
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
