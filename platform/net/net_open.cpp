// Opening bound and listening sockets, the same on every system on top of
// its single calls (net_common.h): which options, in which order, what a
// failure closes and what it reports. Where the systems' address rules
// differ (SO_REUSEADDR on Linux, SO_EXCLUSIVEADDRUSE on Windows) is
// net_own_address's business.
#include "platform/net/net_common.h"
#include "platform/net/net_stream.h"
#include "platform/net/sock.h"
#include "platform/net/sock_listen.h"

namespace {

// Closes a socket that failed, keeping the error that made it fail.
int fail_closing(int sock, bool* address_taken)
{
    const int e = net_last_error();
    if (address_taken)
        *address_taken = net_error_address_in_use(e);
    if (sock >= 0)
        sock_release(sock);
    net_restore_error(e);
    return -1;
}

int listen_on(const ipv4_endpoint& local, int backlog, bool no_delay, bool* address_taken)
{
    if (address_taken)
        *address_taken = false;
    const int s = net_socket(net_proto::tcp);
    if (s < 0)
        return fail_closing(-1, address_taken);
    if (no_delay)
        sock_set_no_delay(s); // inherited by the accepted connections
    net_own_address(s, net_proto::tcp);
    if (sock_bind(s, local) != 0 || net_listen(s, backlog) != 0)
        return fail_closing(s, address_taken);
    return s;
}

} // namespace

int sock_bind(int sock, const ipv4_endpoint& at)
{
    if (net_guard_refuses(at, true))
        return -1;
    return net_bind(sock, at);
}

int udp_open_bound(const ipv4_endpoint& local, int seconds)
{
    int sock = net_socket(net_proto::udp);
    if (sock < 0)
        return -1;
    if (!net_set_broadcast(sock)) {
        sock_close(&sock);
        return -1;
    }
    int ms = net_seconds_to_ms(seconds);
    if (ms > 0 && sock_set_timeouts(sock, ms) != 1) {
        sock_close(&sock);
        return -1;
    }
    net_quiet_unreachable(sock);
    // Several receivers share the discovery port; a failure here only shows
    // later as a failed bind.
    (void)net_share_address(sock);
    if (sock_bind(sock, local) != 0) {
        sock_close(&sock);
        return -1;
    }
    return sock;
}

int tcp_listen(const ipv4_endpoint& local, int backlog)
{
    return listen_on(local, backlog, true, nullptr);
}

int tcp_listen_at(const ipv4_endpoint& local, int backlog, bool* address_taken)
{
    return listen_on(local, backlog, false, address_taken);
}

int udp_bind_at(const ipv4_endpoint& local, bool* address_taken)
{
    if (address_taken)
        *address_taken = false;
    const int s = net_socket(net_proto::udp);
    if (s < 0)
        return fail_closing(-1, address_taken);
    (void)net_set_broadcast(s);
    net_own_address(s, net_proto::udp);
    if (sock_bind(s, local) != 0)
        return fail_closing(s, address_taken);
    return s;
}

uint16_t tcp_free_port()
{
    const int s = net_socket(net_proto::tcp);
    if (s < 0)
        return 0;
    ipv4_endpoint bound;
    const bool ok = sock_bind(s, ipv4_endpoint(IPV4_ANY, 0)) == 0 && sock_local_endpoint(s, &bound);
    sock_release(s);
    return ok ? bound.port : 0;
}
