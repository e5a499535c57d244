// Connecting, the same on every system on top of its socket and its
// non-blocking connect (net_common.h).
#include "platform/net/net_common.h"
#include "platform/net/net_stream.h"
#include "platform/net/sock.h"

int sock_connect_timeout(int sock, const ipv4_endpoint& addr, int seconds)
{
    return net_connect_while(sock, addr, seconds, nullptr);
}

int tcp_connect_while(const ipv4_endpoint& addr, int seconds, const std::atomic<int32_t>* running)
{
    int sock = net_tcp_socket();
    if (sock < 0)
        return -1;
    int ms = net_seconds_to_ms(seconds);
    if (ms > 0 && sock_set_timeouts(sock, ms) != 1) {
        sock_close(&sock);
        return -1;
    }
    if (net_connect_while(sock, addr, seconds, running) != 0) {
        sock_close(&sock);
        return -1;
    }
    return sock;
}

int tcp_connect(const ipv4_endpoint& addr, int seconds)
{
    return tcp_connect_while(addr, seconds, nullptr);
}

int tcp_connect_buffered(const ipv4_endpoint& addr, int seconds, int timeout_ms, int recv_buffer)
{
    int s = net_tcp_socket();
    if (s < 0)
        return -1;
    if (recv_buffer > 0)
        net_set_recv_buffer(s, recv_buffer); // a hint: the default serves too
    if (sock_set_timeouts(s, timeout_ms) != 1 || sock_connect_timeout(s, addr, seconds) != 0) {
        sock_close(&s);
        return -1;
    }
    return s;
}
