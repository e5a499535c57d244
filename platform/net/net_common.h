// Helpers shared by the socket layer's implementations (not for callers
// outside platform/net), and the small set of single system calls each
// system gives them (posix/, win/). What is the same on every system (the
// loops, the order of the options, the deadlines, the guard) is written once
// on top of these in the portable files of this folder.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/net/sock.h"

// seconds * 1000, clamped to the range of an int.
int net_seconds_to_ms(int seconds);

// What one attempt of a system call tells besides a count or a readiness:
// a signal came first (try again), or the call would have had to wait.
constexpr int NET_INTERRUPTED = -2;
constexpr int NET_WOULD_BLOCK = -3;

// Waits up to timeout_ms with wait_once(slice_ms) (>0 done, 0 the slice
// passed, NET_INTERRUPTED, other <0 failed), in slices short enough to notice *running (when
// given) leave 1. 1 done, 0 the time passed or stopped, -1 failed.
int net_wait_sliced(int timeout_ms, const std::atomic<int32_t>* running, const std::function<int(int)>& wait_once);

// True, with the system's last error set to "access denied", when the test
// guard refuses the address (see net_guard_permits).
bool net_guard_refuses(const ipv4_endpoint& addr, bool for_bind);

// ---- Each system's own part (posix/, win/).

enum class net_proto { tcp, udp };
// A new IPv4 socket (not inherited by child processes), or -1.
int net_socket(net_proto proto);

// The system's last socket error (errno, WSAGetLastError), putting one back,
// and what the shared code tells apart in it.
int net_last_error();
void net_restore_error(int err);
bool net_error_address_in_use(int err);
// Sets the last error to "access denied" (what a refused destination reports).
void net_set_access_denied();

// Binds to `at` (no guard here: sock_bind is the guarded one). 0, or -1.
int net_bind(int sock, const ipv4_endpoint& at);
// listen(2). 0, or -1.
int net_listen(int sock, int backlog);

// SO_BROADCAST on. false when the system refused it.
bool net_set_broadcast(int sock);
// Several sockets may bind the same address and port (SO_REUSEADDR).
// false when the system refused it.
bool net_share_address(int sock);
// The address this socket binds stays its own: a second socket on the same
// address and port fails with "address in use", while a TCP port left in
// TIME_WAIT binds again. A hint: a failure shows as a failed bind.
void net_own_address(int sock, net_proto proto);
// A datagram socket does not report the ICMP "port unreachable" of an
// earlier datagram as a failed receive (Linux never does). A hint.
void net_quiet_unreachable(int sock);
// SO_RCVBUF, a hint whose failure is ignored.
void net_set_recv_buffer(int sock, int bytes);

// Blocking or not. false when that failed.
bool net_set_blocking(int sock, bool blocking);
// Starts a connect on a non-blocking socket. 0 connected at once, 1 under
// way, -1 failed.
int net_connect_start(int sock, const ipv4_endpoint& to);
// The socket's pending error (SO_ERROR): 0 none, else the error (or the
// error of reading it).
int net_pending_error(int sock);

// What net_wait_once waits for: data, the peer's close or an error; room to
// send (or an error); the end of a connect under way, well or not.
enum class net_event { readable, writable, connect_done };
// One wait of up to `ms` (0: none) on one socket. >0 ready, 0 the time
// passed, NET_INTERRUPTED, -1 failed.
int net_wait_once(int sock, net_event ev, int ms);

// One send of at most `len` bytes that never raises a signal for a closed
// peer; with `wait` false it does not wait for room in the send buffer. The
// count, NET_INTERRUPTED, NET_WOULD_BLOCK (no room; on a blocking socket:
// the send time-out passed), or -1 on an error.
long net_send_once(int sock, const void* data, size_t len, bool wait);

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
