// Stream socket helpers for a long-lived TCP connection that one thread
// reads in slices while another may stop it: waiting for data with a limit,
// reading, waking a blocked reader, and the socket options such a
// connection wants. Failures are -1, as everywhere in this layer.
#pragma once

#include <cstddef>

#include "platform/net/sock.h"

// A TCP socket with `recv_buffer` bytes of receive buffer (set before the
// connect, so the window it advertises follows it; 0 leaves the default),
// both time-outs set to timeout_ms, connected within `seconds`. The
// connected socket, or -1 (no socket left open).
int tcp_connect_buffered(const ipv4_endpoint& addr, int seconds, int timeout_ms, int recv_buffer);

// Waits up to `ms` for the socket to become readable (data, the peer's
// close or an error all count). 1 readable, 0 the time passed, -1 an error.
// EINTR is retried.
int sock_wait_readable(int sock, int ms);

// One recv of at most `cap` bytes, EINTR retried. The count, 0 when the peer
// closed the connection, -1 on an error or the socket's receive time-out.
long sock_recv(int sock, void* buf, size_t cap);

// Shuts both directions down without closing: a thread blocked in a read of
// this socket wakes up. -1 for no socket.
int sock_shutdown(int sock);

// Whether a connected socket's connection is gone (reset by the peer, or
// closed both ways), without reading or waiting: what tells a send that
// failed on a dead connection from one the connection refused. 1 gone, 0 it
// still stands, -1 for no socket or an error.
int sock_connection_gone(int sock);

// TCP_NODELAY on: small requests go out at once. 0, or -1.
int sock_set_no_delay(int sock);
