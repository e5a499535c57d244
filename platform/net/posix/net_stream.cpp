/*
 * POSIX side of the stream helpers: receive buffer size, a blocking read, shutdown to wake a
 * reader, a zero-wait poll for a dead connection, and TCP_NODELAY.
 */
#include "platform/net/net_stream.h"

#include <cerrno>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include "platform/net/net.h"
#include "platform/net/net_common.h"

void net_set_recv_buffer(int sock, int bytes)
{
    (void)setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

long sock_recv(int sock, void* buf, size_t cap)
{
    if (sock < 0)
        return -1;
    ssize_t n;
    // A signal restarts the read instead of failing it, while EAGAIN from SO_RCVTIMEO still ends
    // it as -1.
    do
        n = recv(sock, buf, cap, 0);
    while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : static_cast<long>(n);
}

int sock_shutdown(int sock)
{
    // 0 counts as no socket, as a cleared context stores it.
    if (sock <= 0)
        return -1;
    return shutdown(sock, SHUT_RDWR) == 0 ? 0 : -1;
}

int sock_connection_gone(int sock)
{
    if (sock < 0)
        return -1;
    // poll reports a hang-up and a pending error whatever events are asked
    // for; with none asked, data waiting does not count.
    pollfd p{sock, 0, 0};
    int r;
    do
        r = poll(&p, 1, 0);
    while (r < 0 && errno == EINTR);
    // POLLNVAL means the descriptor is not open.
    if (r < 0 || (p.revents & POLLNVAL))
        return -1;
    return (p.revents & (POLLHUP | POLLERR)) ? 1 : 0;
}

int sock_set_no_delay(int sock)
{
    int one = 1;
    return setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0 ? 0 : -1;
}
