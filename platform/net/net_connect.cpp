// Connecting, the same on every system on top of its sockets and its
// single calls (net_common.h): a non-blocking connect has succeeded only
// when the socket's pending error reads 0 (a refused connect is reported
// writable, on Linux readable too), and the socket is blocking again after it.
#include "platform/net/net_common.h"
#include "platform/net/net_stream.h"
#include "platform/net/sock.h"

namespace {

// Connects without blocking under the guard, waiting up to `seconds` and
// giving up when *running (when not null) leaves 1. 0 connected, -1 failed
// or timed out.
int connect_while(int sock, const ipv4_endpoint& to, int seconds, const std::atomic<int32_t>* running)
{
    if (net_guard_refuses(to, false))
        return -1;
    if (!net_set_blocking(sock, false))
        return -1;
    const int started = net_connect_start(sock, to);
    if (started != 1) {
        net_set_blocking(sock, true);
        return started == 0 ? 0 : -1;
    }
    const int ms = net_seconds_to_ms(seconds);
    const int ok = net_wait_sliced(ms < 0 ? 0 : ms, running, [sock](int slice_ms) {
        return net_wait_once(sock, net_event::connect_done, slice_ms);
    });
    const int err = ok == 1 ? net_pending_error(sock) : 0;
    net_set_blocking(sock, true);
    return ok == 1 && err == 0 ? 0 : -1;
}

} // namespace

int sock_connect_timeout(int sock, const ipv4_endpoint& addr, int seconds)
{
    return connect_while(sock, addr, seconds, nullptr);
}

int tcp_connect_while(const ipv4_endpoint& addr, int seconds, const std::atomic<int32_t>* running)
{
    int sock = net_socket(net_proto::tcp);
    if (sock < 0)
        return -1;
    int ms = net_seconds_to_ms(seconds);
    if (ms > 0 && sock_set_timeouts(sock, ms) != 1) {
        sock_close(&sock);
        return -1;
    }
    if (connect_while(sock, addr, seconds, running) != 0) {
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
    int s = net_socket(net_proto::tcp);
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
