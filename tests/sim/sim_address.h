// Loopback addresses for simulated devices. Each test takes its own
// 127.0.a.b (chosen from a key such as the test's name, moving on while an
// address is taken), so devices on the fixed ports can run side by side in
// parallel test processes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/net/sock.h"

namespace sim {

// The attempt-th candidate for `key` (host order), always in 127.0.1.1 ..
// 127.0.254.254.
uint32_t address_candidate(std::string_view key, unsigned attempt);

// A TCP listener with SO_REUSEADDR on the first free candidate for `key` at
// `port`. The socket, or -1; *bound gets the address (with the port the
// system chose when `port` is 0).
int listen_tcp(std::string_view key, uint16_t port, ipv4_endpoint* bound);
// A TCP listener on exactly `addr`. The socket, or -1.
int listen_tcp_at(const ipv4_endpoint& addr, bool* address_taken = nullptr);

// A TCP port that no socket holds now on any address, for a server under
// test that listens on all of them (as the tool's incoming-device server
// does); 0 when none could be found.
uint16_t free_tcp_port();

// The source address a peer sees on a datagram from a socket bound to
// `bound` (a loopback address): `bound` itself on Linux and Windows. Wine
// 8's server binds a datagram socket on an address no interface holds
// (every 127.0.a.b but 127.0.0.1) to all addresses instead, so what such a
// socket sends leaves from the address the routing picks (127.0.0.1), and
// only its port tells the sockets apart. Measured once per process with two
// sockets of its own on loopback; `bound` when the measurement fails.
uint32_t datagram_source_seen(uint32_t bound);

// "127.0.a.b"
std::string ip_text(const ipv4_endpoint& addr);
// "127.0.a.b:port"
const char* address_text(const ipv4_endpoint& addr, char* buf, size_t cap);

} // namespace sim
