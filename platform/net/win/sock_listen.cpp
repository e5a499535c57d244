// The serving side of the tests' peers on Windows Sockets: what is one
// system call (the listener and datagram sockets themselves are opened in
// net_open.cpp). Winsock tells no count of unsent bytes (sock_unsent_bytes
// is -1).
#include "platform/net/sock_listen.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/net/net.h"
#include "platform/net/win/socket_handle.h"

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

int sock_shutdown_send(int sock)
{
    return sock >= 0 && shutdown(win_socket(sock), SD_SEND) == 0 ? 0 : -1;
}

long sock_unsent_bytes(int)
{
    return -1;
}
