// The socket routines with the system's own address type beside them, for
// code that speaks the system's sockets itself (the tests' simulated peers).
// Everything else includes platform/net/sock.h.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#else
#include <netinet/in.h>
#endif

#include "platform/net/sock.h"

// Builds an IPv4 socket address from a host-order address and port.
sockaddr_in make_ipv4(uint32_t host_order_addr, uint16_t port);
// The same from an endpoint.
sockaddr_in to_sockaddr(const ipv4_endpoint& e);
