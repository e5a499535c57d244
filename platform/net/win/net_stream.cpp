#include "platform/net/net_stream.h"

#include <climits>
#include <winsock2.h>

#include "platform/net/net.h"
#include "platform/net/net_common.h"
#include "platform/net/win/socket_handle.h"

void net_set_recv_buffer(int sock, int bytes)
{
    (void)setsockopt(win_socket(sock), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
}

long sock_recv(int sock, void* buf, size_t cap)
{
    if (sock < 0)
        return -1;
    const int want = cap > INT_MAX ? INT_MAX : static_cast<int>(cap);
    int n;
    do
        n = recv(win_socket(sock), static_cast<char*>(buf), want, 0);
    while (n == SOCKET_ERROR && WSAGetLastError() == WSAEINTR);
    return n == SOCKET_ERROR ? -1 : static_cast<long>(n);
}

int sock_shutdown(int sock)
{
    if (sock <= 0)
        return -1;
    // A shutdown alone does not end a recv another thread is blocked in on
    // Windows: the pending receive is cancelled as well (it fails with
    // WSA_OPERATION_ABORTED, or reads the end of the stream).
    // Under Wine the receive side's shutdown stays within Wine: the host's
    // socket goes on taking what the peer sends, so the peer's later sends
    // are not refused with a reset as on Windows and Linux. A hang-up the
    // peer must see as one closes the socket.
    const SOCKET s = win_socket(sock);
    // A listener is marked first: an accept about to wait sees the mark.
    BOOL listening = FALSE;
    int len = sizeof listening;
    if (getsockopt(s, SOL_SOCKET, SO_ACCEPTCONN, reinterpret_cast<char*>(&listening), &len) == 0 && listening)
        mark_listener_shut(s);
    const int r = shutdown(s, SD_BOTH);
    CancelIoEx(reinterpret_cast<HANDLE>(s), nullptr);
    return r == 0 ? 0 : -1;
}

int sock_connection_gone(int sock)
{
    if (sock < 0)
        return -1;
    // WSAPoll reports a reset or closed stream as POLLHUP or POLLERR; POLLRDNORM
    // is asked for only because WSAPoll refuses an empty event set.
    WSAPOLLFD p{};
    p.fd = win_socket(sock);
    p.events = POLLRDNORM;
    if (WSAPoll(&p, 1, 0) == SOCKET_ERROR || (p.revents & POLLNVAL))
        return -1;
    return (p.revents & (POLLHUP | POLLERR)) ? 1 : 0;
}

int sock_set_no_delay(int sock)
{
    const BOOL one = TRUE;
    return setsockopt(win_socket(sock), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one) == 0
               ? 0
               : -1;
}
