// Listening and serving sockets for the peers of the tests (the simulated
// device and module): a listener or datagram socket that says whether its
// address was taken (so the next loopback address can be tried), the port a
// socket was given, and the sends of a server that must never block for
// long. The same rules as sock.h: sockets are ints, failures -1.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/net/sock.h"

// A TCP socket listening on exactly `local` (bound under the guard, close
// on exec, address reuse for a port in TIME_WAIT, but never a second
// listener on an address and port one already holds), with `backlog`
// pending connections. The socket, or -1 with *address_taken (when not
// null) telling whether another socket holds that address and port.
int tcp_listen_at(const ipv4_endpoint& local, int backlog, bool* address_taken);

// A UDP socket with broadcast on, bound to exactly `local` under the guard
// (no address reuse: a second socket on the same address and port fails),
// without time-outs. The socket, or -1 with *address_taken as above.
int udp_bind_at(const ipv4_endpoint& local, bool* address_taken);

// The address and port the socket is bound to. false when it has none.
bool sock_local_endpoint(int sock, ipv4_endpoint* out);

// A TCP port that no socket holds now on any address (the system's choice
// of an ephemeral port, released again at once); 0 when none was found.
uint16_t tcp_free_port();

// Waits up to `ms` for the socket to take more data to send. 1 writable (or
// an error is pending), 0 the time passed, -1 an error. Interruptions are
// retried.
int sock_wait_writable(int sock, int ms);

// One send that does not wait (and never raises a signal for a closed
// peer). The count, -1 on an error, SOCK_NOTHING_YET when the send buffer
// is full (or a signal came first).
long sock_send_now(int sock, const void* data, size_t len);

// Shuts the sending direction down (the peer reads the end of the stream;
// later sends fail), receiving goes on. 0, or -1.
int sock_shutdown_send(int sock);

// Bytes handed to the socket that have not yet left in a segment. -1 when
// the system cannot tell.
long sock_unsent_bytes(int sock);
