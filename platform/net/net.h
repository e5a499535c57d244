// Socket routines on POSIX sockets. Every routine reports failure as -1 and
// never throws; -1 is the only "no socket" value we hand out, but a stored 0
// (a cleared context) is also treated as "no socket".
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <netinet/in.h>

// Shuts the socket down for receiving, closes it and stores -1.
// Returns 1, or -1 when the pointer is null or the stored value is 0 or less.
int sock_close(int* sock);

// Sets the receive, then the send time-out. 1, or -1 when a call fails.
int sock_set_timeouts(int sock, int milliseconds);

// Connects without blocking, waiting up to `seconds`. 0 connected, -1 failed
// or timed out. A refused connect fails at once (SO_ERROR is checked).
int sock_connect_timeout(int sock, const sockaddr_in& addr, int seconds);

// Opens a TCP socket with both time-outs set to seconds*1000 ms and connects.
// The connected socket, or -1 (no socket left open).
int tcp_connect(const sockaddr_in& addr, int seconds);
// The same, giving up as soon as *running (when not null) leaves 1, so a
// worker asked to stop does not sit out a long connect.
int tcp_connect_while(const sockaddr_in& addr, int seconds, const std::atomic<int32_t>* running);

// Opens a UDP socket with broadcast on, time-outs, address reuse, bound to
// `local`. The socket, or -1.
int udp_open_bound(const sockaddr_in& local, int seconds);

// Sends the whole buffer while *running holds 1 (MSG_NOSIGNAL, EINTR retried,
// EAGAIN on a blocking socket is the send time-out). Bytes sent, or -1; when
// the flag leaves 1, the count so far.
int sock_send_all(int sock, const void* data, size_t len, const std::atomic<int32_t>* running);

// Binds under the guard (0.0.0.0 and 127.0.0.0/8 only, once armed).
// 0, or -1.
int sock_bind(int sock, const sockaddr_in& local);

// One datagram to `to` under the guard (MSG_NOSIGNAL, EINTR retried).
// Bytes sent, or -1; a refused destination sends nothing.
int sock_sendto(int sock, const void* data, size_t len, const sockaddr_in& to);

// Builds an IPv4 socket address from a host-order address and port.
sockaddr_in make_ipv4(uint32_t host_order_addr, uint16_t port);
// Parses exactly four decimal octets 0..255 with nothing around them.
bool parse_ipv4_strict(const char* text, uint32_t* host_order_addr);

// Test guard. Once armed, every connect, sendto and bind to a destination
// outside 127.0.0.0/8 (0.0.0.0 is allowed for bind only) fails with -1,
// unless the process declared that it runs in a network namespace of its own.
void net_guard_arm();
void net_guard_allow_own_namespace(bool allowed);
// True when the address may be used under the guard (always true unarmed).
bool net_guard_permits(const sockaddr_in& addr, bool for_bind);
