// Socket routines on POSIX sockets, and the single calls the portable part
// of this layer builds on (net_common.h), with the Linux rules the link
// relies on: a non-blocking connect is in progress after EINPROGRESS (or
// EINTR), EAGAIN from a blocking send is the SO_SNDTIMEO time-out, every
// send carries MSG_NOSIGNAL so a reset peer gives EPIPE instead of killing
// the process.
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

int net_socket(net_proto proto)
{
    return proto == net_proto::tcp ? socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)
                                   : socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
}

int net_last_error()
{
    return errno;
}

void net_restore_error(int err)
{
    errno = err;
}

bool net_error_address_in_use(int err)
{
    return err == EADDRINUSE;
}

void net_set_access_denied()
{
    errno = EACCES;
}

int net_bind(int sock, const ipv4_endpoint& at)
{
    const sockaddr_in local = to_sockaddr(at);
    return bind(sock, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 ? 0 : -1;
}

int net_listen(int sock, int backlog)
{
    return listen(sock, backlog) == 0 ? 0 : -1;
}

bool net_set_broadcast(int sock)
{
    int on = 1;
    return setsockopt(sock, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0;
}

bool net_share_address(int sock)
{
    int on = 1;
    return setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
}

void net_own_address(int sock, net_proto proto)
{
    // SO_REUSEADDR on Linux lets a listener take a port in TIME_WAIT but
    // refuses a second listener on a held address and port (EADDRINUSE). On
    // a datagram socket it would let a second one share the port: there the
    // default is the rule.
    if (proto == net_proto::tcp)
        (void)net_share_address(sock);
}

void net_quiet_unreachable(int)
{
    // Linux reports no earlier datagram's "port unreachable" on a socket
    // that is not connected.
}

bool net_set_blocking(int sock, bool blocking)
{
    int flags = fcntl(sock, F_GETFL, 0);
    if (flags < 0)
        return false;
    int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return wanted == flags || fcntl(sock, F_SETFL, wanted) == 0;
}

int net_connect_start(int sock, const ipv4_endpoint& to)
{
    const sockaddr_in addr = to_sockaddr(to);
    if (connect(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
        return 0;
    return errno == EINPROGRESS || errno == EINTR ? 1 : -1;
}

int net_pending_error(int sock)
{
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        err = errno;
    return err;
}

int net_wait_once(int sock, net_event ev, int ms)
{
    pollfd p{sock, static_cast<short>(ev == net_event::readable ? POLLIN : POLLOUT), 0};
    const int r = poll(&p, 1, ms);
    return r < 0 && errno == EINTR ? NET_INTERRUPTED : r;
}

long net_send_once(int sock, const void* data, size_t len, bool wait)
{
    const ssize_t n = send(sock, data, len, MSG_NOSIGNAL | (wait ? 0 : MSG_DONTWAIT));
    if (n >= 0)
        return static_cast<long>(n);
    if (errno == EINTR)
        return NET_INTERRUPTED;
    return errno == EAGAIN || errno == EWOULDBLOCK ? NET_WOULD_BLOCK : -1;
}

int sock_sendto(int sock, const void* data, size_t len, const ipv4_endpoint& dest)
{
    if (net_guard_refuses(dest, false))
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

std::string host_name()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}
