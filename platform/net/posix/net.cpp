// Socket routines on POSIX sockets, with the Linux rules the link relies on:
// a non-blocking connect has succeeded only when SO_ERROR reads 0 (a refused
// connect is reported readable and writable), EAGAIN from a blocking send is
// the SO_SNDTIMEO time-out, every send carries MSG_NOSIGNAL so a reset peer
// gives EPIPE instead of killing the process.
#include "platform/net/net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/net/net_common.h"
#include "platform/net/net_stream.h"

namespace {

bool set_blocking(int sock, bool blocking)
{
    int flags = fcntl(sock, F_GETFL, 0);
    if (flags < 0)
        return false;
    int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return wanted == flags || fcntl(sock, F_SETFL, wanted) == 0;
}

// Waits until the connect in progress has finished or the time is up.
// 1 finished (SO_ERROR still to be read), 0 timed out or stopped, -1 poll failed.
int wait_connect(int sock, int timeout_ms, const std::atomic<int32_t>* running)
{
    return net_wait_sliced(timeout_ms, running, [sock](int slice_ms) {
        pollfd p{sock, POLLOUT, 0};
        const int r = poll(&p, 1, slice_ms);
        return r < 0 && errno == EINTR ? NET_WAIT_INTERRUPTED : r;
    });
}

bool guard_refuses(const ipv4_endpoint& addr, bool for_bind)
{
    if (net_guard_permits(addr, for_bind))
        return false;
    errno = EACCES;
    return true;
}

} // namespace

int sock_close(int* sock)
{
    if (!sock || *sock <= 0)
        return -1;
    shutdown(*sock, SHUT_RD);
    close(*sock);
    *sock = -1;
    return 1;
}

int sock_set_timeouts(int sock, int milliseconds)
{
    timeval tv{};
    if (milliseconds > 0) {
        tv.tv_sec = milliseconds / 1000;
        tv.tv_usec = static_cast<suseconds_t>(milliseconds % 1000) * 1000;
    }
    if (setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0)
        return -1;
    if (setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0)
        return -1;
    return 1;
}

int net_tcp_socket()
{
    return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

int net_connect_while(int sock, const ipv4_endpoint& to, int seconds, const std::atomic<int32_t>* running)
{
    if (guard_refuses(to, false))
        return -1;
    const sockaddr_in addr = to_sockaddr(to);
    if (!set_blocking(sock, false))
        return -1;
    int r = connect(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    if (r == 0) {
        set_blocking(sock, true);
        return 0;
    }
    if (errno != EINPROGRESS && errno != EINTR) {
        set_blocking(sock, true);
        return -1;
    }
    int ms = net_seconds_to_ms(seconds);
    int ok = wait_connect(sock, ms < 0 ? 0 : ms, running);
    int err = 0;
    socklen_t len = sizeof err;
    if (ok == 1 && getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        err = errno;
    set_blocking(sock, true);
    return ok == 1 && err == 0 ? 0 : -1;
}


int sock_bind(int sock, const ipv4_endpoint& at)
{
    if (guard_refuses(at, true))
        return -1;
    const sockaddr_in local = to_sockaddr(at);
    return bind(sock, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 ? 0 : -1;
}

int udp_open_bound(const ipv4_endpoint& local, int seconds)
{
    int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return -1;
    int on = 1;
    if (setsockopt(sock, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        sock_close(&sock);
        return -1;
    }
    int ms = net_seconds_to_ms(seconds);
    if (ms > 0 && sock_set_timeouts(sock, ms) != 1) {
        sock_close(&sock);
        return -1;
    }
    // Several receivers share the discovery port; a failure here only shows
    // later as a failed bind.
    (void)setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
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
    const auto* p = static_cast<const uint8_t*>(data);
    size_t sent = 0;
    while (running->load() == 1) {
        if (sent == len)
            return static_cast<int>(sent);
        ssize_t r = send(sock, p + sent, len - sent, MSG_NOSIGNAL);
        if (r > 0) {
            sent += static_cast<size_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        // EAGAIN here is the send time-out of a blocking socket, not a retry.
        return -1;
    }
    return static_cast<int>(sent);
}

int sock_sendto(int sock, const void* data, size_t len, const ipv4_endpoint& dest)
{
    if (guard_refuses(dest, false))
        return -1;
    const sockaddr_in to = to_sockaddr(dest);
    for (;;) {
        ssize_t r = sendto(sock, data, len, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (r >= 0)
            return static_cast<int>(r);
        if (errno != EINTR)
            return -1;
    }
}

int sock_release(int sock)
{
    return sock < 0 ? -1 : close(sock);
}

bool sock_peer_ipv4(int sock, uint32_t* host_order_addr)
{
    sockaddr_in peer{};
    socklen_t n = sizeof peer;
    if (getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &n) != 0 || peer.sin_family != AF_INET)
        return false;
    *host_order_addr = ntohl(peer.sin_addr.s_addr);
    return true;
}

int sock_max_backlog()
{
    return SOMAXCONN;
}

int tcp_listen(const ipv4_endpoint& local, int backlog)
{
    int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return -1;
    sock_set_no_delay(sock); // inherited by the accepted connections
    int on = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (sock_bind(sock, local) != 0 || listen(sock, backlog) != 0) {
        close(sock);
        return -1;
    }
    return sock;
}

namespace {

// accept errors that leave the listening socket usable (accept(2): pending
// connections that went away, network errors of the new connection, and
// running out of descriptors or memory, which the caller waits out).
constexpr accept_failure RETRY = accept_failure::retry;
constexpr accept_failure BACK_OFF = accept_failure::back_off;
constexpr accept_error_rule ACCEPT_RETRY[] = {
    {EINTR, RETRY},      {ECONNABORTED, RETRY}, {EPROTO, RETRY}, {ENETDOWN, RETRY}, {ENOPROTOOPT, RETRY},
    {EHOSTDOWN, RETRY},  {ENONET, RETRY},       {EHOSTUNREACH, RETRY}, {EOPNOTSUPP, RETRY},
    {ENETUNREACH, RETRY}, {EAGAIN, RETRY},      {EMFILE, BACK_OFF},  {ENFILE, BACK_OFF},   {ENOBUFS, BACK_OFF},
    {ENOMEM, BACK_OFF},
};

} // namespace

int sock_accept(int sock, ipv4_endpoint* peer, accept_failure* why)
{
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const int c = accept4(sock, reinterpret_cast<sockaddr*>(&from), &len, SOCK_CLOEXEC);
    if (c >= 0) {
        if (peer)
            *peer = ipv4_endpoint(from);
        return c;
    }
    if (why)
        *why = net_accept_failure(errno, ACCEPT_RETRY);
    return -1;
}

long sock_recv_now(int sock, void* buf, size_t cap)
{
    const ssize_t n = recv(sock, buf, cap, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
        return SOCK_NOTHING_YET;
    return n < 0 ? -1 : static_cast<long>(n);
}

long sock_recvfrom_now(int sock, void* buf, size_t cap, ipv4_endpoint* from)
{
    sockaddr_in sender{};
    socklen_t len = sizeof sender;
    const ssize_t n = recvfrom(sock, buf, cap, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sender), &len);
    if (n < 0)
        return -1;
    if (from)
        *from = ipv4_endpoint(sender);
    return static_cast<long>(n);
}

int poll_set::wait(int ms)
{
    pollfd fds[CAPACITY];
    for (size_t i = 0; i < count_; ++i)
        fds[i] = pollfd{entries_[i].sock, POLLIN, 0};
    const int r = poll(fds, static_cast<nfds_t>(count_), ms);
    for (size_t i = 0; i < count_; ++i)
        entries_[i].ready = r > 0 && (fds[i].revents & (POLLIN | POLLERR)) != 0;
    if (r < 0)
        return errno == EINTR ? 0 : -1;
    return r;
}

bool net_startup()
{
    return std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
}
