#include "tests/sim/sim_address.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/net/net.h"

namespace sim {

namespace {

constexpr unsigned ADDRESS_ATTEMPTS = 512;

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
    uint32_t n = (fnv1a(key) + attempt) % (254u * 254u);
    return (127u << 24) | ((1 + n / 254) << 8) | (1 + n % 254);
}

int listen_tcp_at(const sockaddr_in& addr)
{
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    int one = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (sock_bind(s, addr) != 0 || ::listen(s, 8) != 0) {
        int e = errno;
        ::close(s);
        errno = e;
        return -1;
    }
    return s;
}

int listen_tcp(std::string_view key, uint16_t port, sockaddr_in* bound)
{
    for (unsigned i = 0; i < ADDRESS_ATTEMPTS; ++i) {
        sockaddr_in a = make_ipv4(address_candidate(key, i), port);
        int s = listen_tcp_at(a);
        if (s >= 0) {
            if (bound)
                *bound = a;
            return s;
        }
        if (errno != EADDRINUSE)
            return -1;
    }
    return -1;
}

std::string ip_text(const sockaddr_in& addr)
{
    char ip[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &addr.sin_addr, ip, sizeof ip);
    return ip;
}

const char* address_text(const sockaddr_in& addr, char* buf, size_t cap)
{
    std::snprintf(buf, cap, "%s:%u", ip_text(addr).c_str(), static_cast<unsigned>(ntohs(addr.sin_port)));
    return buf;
}

uint16_t free_tcp_port()
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = make_ipv4(INADDR_ANY, 0);
    socklen_t len = sizeof a;
    uint16_t port = 0;
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (s >= 0)
        close(s);
    return port;
}

} // namespace sim
