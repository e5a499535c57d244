/*
 * Lists this machine's non-loopback IPv4 interfaces. getifaddrs yields one entry per address, and
 * these are grouped by interface name into one system_adapter each. The routing table text is read
 * once and passed to route_gateway when each adapter is first created.
 */
#include "platform/net/net_adapters.h"

#include <arpa/inet.h>
#include <fstream>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sstream>

namespace {

uint32_t sockaddr_v4(const sockaddr* sa)
{
    // Called only on AF_INET entries and their netmasks, so the cast holds; the result is in host
    // order.
    return ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr);
}

} // namespace

bool system_adapter_source(std::vector<system_adapter>* out)
{
    ifaddrs* list = nullptr;
    if (!out || getifaddrs(&list) != 0)
        return false;
    std::string routes;
    {
        std::ifstream f("/proc/net/route");
        std::ostringstream s;
        s << f.rdbuf();
        routes = s.str();
    }
    out->clear();
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_name || !i->ifa_addr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_LOOPBACK))
            continue;
        system_adapter* a = nullptr;
        // A linear search by name keeps an interface that has several addresses as one adapter,
        // e.g. eth0 with two addresses gives one entry holding two.
        for (system_adapter& known : *out)
            if (known.description == i->ifa_name)
                a = &known;
        if (!a) {
            out->push_back({});
            a = &out->back();
            a->description = i->ifa_name;
            a->gateway = route_gateway(routes, a->description);
        }
        system_adapter::address ad;
        ad.addr = sockaddr_v4(i->ifa_addr);
        ad.mask = i->ifa_netmask ? sockaddr_v4(i->ifa_netmask) : 0;
        a->addresses.push_back(ad);
    }
    freeifaddrs(list);
    return true;
}
