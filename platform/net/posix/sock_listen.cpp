// The serving side of the tests' peers on POSIX sockets. SO_REUSEADDR on
// Linux lets a listener take a port in TIME_WAIT but refuses a second
// listener on a held address and port (EADDRINUSE), which is what the
// loopback address search of the tests counts on.
#include "platform/net/sock_listen.h"

#include <cerrno>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/net/net.h"

namespace {

// Closes a socket that failed, keeping the error that made it fail.
int fail_closing(int sock, bool* address_taken)
{
    const int e = errno;
    if (address_taken)
        *address_taken = e == EADDRINUSE;
    if (sock >= 0)
        ::close(sock);
    errno = e;
    return -1;
}

} // namespace

int tcp_listen_at(const ipv4_endpoint& local, int backlog, bool* address_taken)
{
    if (address_taken)
        *address_taken = false;
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return fail_closing(-1, address_taken);
    int one = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (sock_bind(s, local) != 0 || ::listen(s, backlog) != 0)
        return fail_closing(s, address_taken);
    return s;
}

int udp_bind_at(const ipv4_endpoint& local, bool* address_taken)
{
    if (address_taken)
        *address_taken = false;
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return fail_closing(-1, address_taken);
    int one = 1;
    setsockopt(s, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    if (sock_bind(s, local) != 0)
        return fail_closing(s, address_taken);
    return s;
}

bool sock_local_endpoint(int sock, ipv4_endpoint* out)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (sock < 0 || getsockname(sock, reinterpret_cast<sockaddr*>(&a), &len) != 0 || a.sin_family != AF_INET)
        return false;
    *out = ipv4_endpoint(a);
    return true;
}

uint16_t tcp_free_port()
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return 0;
    ipv4_endpoint bound;
    const bool ok = sock_bind(s, ipv4_endpoint(IPV4_ANY, 0)) == 0 && sock_local_endpoint(s, &bound);
    ::close(s);
    return ok ? bound.port : 0;
}

int sock_wait_writable(int sock, int ms)
{
    if (sock < 0)
        return -1;
    pollfd p{sock, POLLOUT, 0};
    int r;
    do
        r = ::poll(&p, 1, ms < 0 ? 0 : ms);
    while (r < 0 && errno == EINTR);
    return r < 0 ? -1 : (r == 0 ? 0 : 1);
}

long sock_send_now(int sock, const void* data, size_t len)
{
    const ssize_t n = ::send(sock, data, len, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
        return SOCK_NOTHING_YET;
    return n < 0 ? -1 : static_cast<long>(n);
}

int sock_shutdown_send(int sock)
{
    return sock >= 0 && ::shutdown(sock, SHUT_WR) == 0 ? 0 : -1;
}

long sock_unsent_bytes(int sock)
{
    int queued = 0;
    return ioctl(sock, SIOCOUTQNSD, &queued) == 0 ? queued : -1;
}
