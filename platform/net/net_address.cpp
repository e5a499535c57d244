// The system's IPv4 socket address and this layer's endpoint (net.h
// includes the system's header that declares both).
#include "platform/net/net.h"

sockaddr_in make_ipv4(uint32_t host_order_addr, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(host_order_addr);
    a.sin_port = htons(port);
    return a;
}

sockaddr_in to_sockaddr(const ipv4_endpoint& e)
{
    return make_ipv4(e.addr, e.port);
}

ipv4_endpoint::ipv4_endpoint(const sockaddr_in& a) : addr(ntohl(a.sin_addr.s_addr)), port(ntohs(a.sin_port)) {}
