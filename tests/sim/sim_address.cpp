/*
 * Picks loopback listening addresses for simulated devices from a key's FNV-1a hash plus an
 * attempt number, binding at the first candidate that is free. It also measures, once per process,
 * which source address a datagram from a loopback-bound socket carries, and formats endpoints as
 * text.
 */
#include "tests/sim/sim_address.h"

#include <cstdio>

#include "platform/net/net_stream.h"
#include "platform/net/sock_listen.h"

namespace sim {

namespace {

constexpr unsigned ADDRESS_ATTEMPTS = 512;
constexpr int LISTEN_BACKLOG = 8;

uint32_t fnv1a(std::string_view s)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

} // namespace

uint32_t address_candidate(std::string_view key, unsigned attempt)
{
    // n lies in 0..64515, so both low octets fall in 1..254; n = 300 gives 1 + 1 = 2 and 1 + 46 =
    // 47, so 127.0.2.47.
    uint32_t n = (fnv1a(key) + attempt) % (254u * 254u);
    return (127u << 24) | ((1 + n / 254) << 8) | (1 + n % 254);
}

int listen_tcp_at(const ipv4_endpoint& addr, bool* address_taken)
{
    return tcp_listen_at(addr, LISTEN_BACKLOG, address_taken);
}

int listen_tcp(std::string_view key, uint16_t port, ipv4_endpoint* bound)
{
    for (unsigned i = 0; i < ADDRESS_ATTEMPTS; ++i) {
        const ipv4_endpoint a(address_candidate(key, i), port);
        bool taken = false;
        const int s = listen_tcp_at(a, &taken);
        if (s >= 0) {
            // Port 0: the one the system chose.
            if (bound && !sock_local_endpoint(s, bound))
                *bound = a;
            return s;
        }
        // Only an address in use moves on; any other bind failure ends the search with -1, as do
        // 512 taken candidates.
        if (!taken)
            return -1;
    }
    return -1;
}

namespace {

// The sender address a datagram from a socket bound to `from` arrives with;
// `from` when that cannot be measured.
uint32_t probe_datagram_source(uint32_t from, uint32_t to)
{
    constexpr int PROBE_WAIT_MS = 5000;
    int tx = udp_bind_at(ipv4_endpoint(from, 0), nullptr);
    int rx = udp_bind_at(ipv4_endpoint(to, 0), nullptr);
    ipv4_endpoint tx_at, rx_at;
    uint32_t seen = from;
    if (tx >= 0 && rx >= 0 && sock_local_endpoint(tx, &tx_at) && sock_local_endpoint(rx, &rx_at)) {
        const char probe = 'p';
        if (sock_sendto(tx, &probe, 1, ipv4_endpoint(to, rx_at.port)) == 1 &&
            sock_wait_readable(rx, PROBE_WAIT_MS) > 0) {
            char got = 0;
            ipv4_endpoint sender;
            // Only the probe byte from tx's own port counts, so a stray datagram on rx is not
            // taken as the measurement.
            if (sock_recvfrom_now(rx, &got, 1, &sender) == 1 && got == probe && sender.port == tx_at.port)
                seen = sender.addr;
        }
    }
    if (tx >= 0)
        sock_release(tx);
    if (rx >= 0)
        sock_release(rx);
    return seen;
}

} // namespace

uint32_t datagram_source_seen(uint32_t bound)
{
    // Statics, so the probe runs on the first call only; attempts 0 and 1 of one key always give
    // two different addresses.
    static const uint32_t probe_from = address_candidate("datagram-source-probe", 0);
    static const uint32_t seen = probe_datagram_source(probe_from, address_candidate("datagram-source-probe", 1));
    return seen == probe_from ? bound : seen;
}

std::string ip_text(const ipv4_endpoint& addr)
{
    char ip[16];
    std::snprintf(ip, sizeof ip, "%u.%u.%u.%u", (addr.addr >> 24) & 0xFFu, (addr.addr >> 16) & 0xFFu,
                  (addr.addr >> 8) & 0xFFu, addr.addr & 0xFFu);
    return ip;
}

const char* address_text(const ipv4_endpoint& addr, char* buf, size_t cap)
{
    std::snprintf(buf, cap, "%s:%u", ip_text(addr).c_str(), static_cast<unsigned>(addr.port));
    return buf;
}

uint16_t free_tcp_port()
{
    return tcp_free_port();
}

} // namespace sim
