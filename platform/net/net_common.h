// Helpers shared by the socket layer's implementations (not for callers
// outside platform/net).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/net/sock.h"

// seconds * 1000, clamped to the range of an int.
int net_seconds_to_ms(int seconds);

// What wait_once returns when a signal cut its wait short: the wait goes on.
constexpr int NET_WAIT_INTERRUPTED = -2;

// Waits up to timeout_ms with wait_once(slice_ms) (>0 done, 0 the slice
// passed, NET_WAIT_INTERRUPTED, other <0 failed), in slices short enough to notice *running (when
// given) leave 1. 1 done, 0 the time passed or stopped, -1 failed.
int net_wait_sliced(int timeout_ms, const std::atomic<int32_t>* running, const std::function<int(int)>& wait_once);

// Each system's own part of connecting (posix/, win/).
// A new TCP socket (not inherited by child processes), or -1.
int net_tcp_socket();
// Connects without blocking under the guard, waiting up to `seconds` and
// giving up when *running (when not null) leaves 1; the socket is blocking
// again afterwards. 0 connected (SO_ERROR read 0), -1 failed or timed out.
int net_connect_while(int sock, const ipv4_endpoint& to, int seconds, const std::atomic<int32_t>* running);
// SO_RCVBUF, a hint whose failure is ignored.
void net_set_recv_buffer(int sock, int bytes);

// How a failed accept's system error leaves the listening socket; errors
// no rule names are fatal.
struct accept_error_rule {
    int err;
    accept_failure kind;
};
template <size_t N>
accept_failure net_accept_failure(int err, const accept_error_rule (&rules)[N])
{
    for (const accept_error_rule& r : rules)
        if (r.err == err)
            return r.kind;
    return accept_failure::fatal;
}
