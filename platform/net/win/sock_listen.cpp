// The serving side of the tests' peers on Windows Sockets. SO_REUSEADDR on
// Winsock would let a second socket take a held address and port, so
// listeners and datagram sockets use SO_EXCLUSIVEADDRUSE instead: a second
// bind fails with WSAEADDRINUSE, which the loopback address search of the
// tests counts on. A listening port in TIME_WAIT binds again without it.
// Winsock tells no count of unsent bytes (sock_unsent_bytes is -1).
#include "platform/net/sock_listen.h"

#include <climits>
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/net/net.h"
#include "platform/net/win/socket_handle.h"

namespace {

// Closes a socket that failed, keeping the error that made it fail.
int fail_closing(int sock, bool* address_taken)
{
    const int e = WSAGetLastError();
    if (address_taken)
        *address_taken = e == WSAEADDRINUSE;
    if (sock >= 0)
        closesocket(win_socket(sock));
    WSASetLastError(e);
    return -1;
}

void exclusive_address(int sock)
{
    const int one = 1;
    (void)setsockopt(win_socket(sock), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one),
                     sizeof one);
}

} // namespace

int tcp_listen_at(const ipv4_endpoint& local, int backlog, bool* address_taken)
{
    if (address_taken)
        *address_taken = false;
    const int s = sock_open(SOCK_STREAM, IPPROTO_TCP);
    if (s < 0)
        return fail_closing(-1, address_taken);
    exclusive_address(s);
    if (sock_bind(s, local) != 0 || listen(win_socket(s), backlog) != 0)
        return fail_closing(s, address_taken);
    return s;
}

int udp_bind_at(const ipv4_endpoint& local, bool* address_taken)
{
    if (address_taken)
        *address_taken = false;
    const int s = sock_open(SOCK_DGRAM, IPPROTO_UDP);
    if (s < 0)
        return fail_closing(-1, address_taken);
    const int one = 1;
    setsockopt(win_socket(s), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&one), sizeof one);
    exclusive_address(s);
    if (sock_bind(s, local) != 0)
        return fail_closing(s, address_taken);
    return s;
}

bool sock_local_endpoint(int sock, ipv4_endpoint* out)
{
    sockaddr_in a{};
    int len = sizeof a;
    if (sock < 0 || getsockname(win_socket(sock), reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
        a.sin_family != AF_INET)
        return false;
    *out = ipv4_endpoint(a);
    return true;
}

uint16_t tcp_free_port()
{
    const int s = sock_open(SOCK_STREAM, IPPROTO_TCP);
    if (s < 0)
        return 0;
    ipv4_endpoint bound;
    const bool ok = sock_bind(s, ipv4_endpoint(IPV4_ANY, 0)) == 0 && sock_local_endpoint(s, &bound);
    closesocket(win_socket(s));
    return ok ? bound.port : 0;
}

int sock_wait_writable(int sock, int ms)
{
    if (sock < 0)
        return -1;
    WSAPOLLFD p{win_socket(sock), POLLWRNORM, 0};
    int r;
    do
        r = WSAPoll(&p, 1, ms < 0 ? 0 : ms);
    while (r == SOCKET_ERROR && WSAGetLastError() == WSAEINTR);
    return r == SOCKET_ERROR ? -1 : (r == 0 ? 0 : 1);
}

long sock_send_now(int sock, const void* data, size_t len)
{
    // Windows has no per-call MSG_DONTWAIT, and a blocking send waits until
    // all of it is taken: the socket is non-blocking for this one send (this
    // layer's sockets are blocking between calls).
    if (sock < 0)
        return -1;
    u_long on = 1;
    if (ioctlsocket(win_socket(sock), FIONBIO, &on) != 0)
        return -1;
    const int want = len > INT_MAX ? INT_MAX : static_cast<int>(len);
    const int n = send(win_socket(sock), static_cast<const char*>(data), want, 0);
    const int e = n == SOCKET_ERROR ? WSAGetLastError() : 0;
    u_long off = 0;
    ioctlsocket(win_socket(sock), FIONBIO, &off);
    if (n == SOCKET_ERROR)
        return e == WSAEWOULDBLOCK || e == WSAEINTR ? SOCK_NOTHING_YET : -1;
    return n;
}

int sock_shutdown_send(int sock)
{
    return sock >= 0 && shutdown(win_socket(sock), SD_SEND) == 0 ? 0 : -1;
}

long sock_unsent_bytes(int)
{
    return -1;
}
