// The serving side of the tests' peers on POSIX sockets: what is one system
// call (the listener and datagram sockets themselves are opened in
// net_open.cpp).
#include "platform/net/sock_listen.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include "platform/net/net.h"

bool sock_local_endpoint(int sock, ipv4_endpoint* out)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (sock < 0 || getsockname(sock, reinterpret_cast<sockaddr*>(&a), &len) != 0 || a.sin_family != AF_INET)
        return false;
    *out = ipv4_endpoint(a);
    return true;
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
