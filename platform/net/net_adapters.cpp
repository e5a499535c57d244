#include "platform/net/net_adapters.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <fstream>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sstream>

namespace {

uint32_t sockaddr_v4(const sockaddr* sa)
{
    return ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr);
}

} // namespace

uint32_t route_gateway(std::string_view proc_net_route, std::string_view iface)
{
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
    std::istringstream in{std::string(proc_net_route)};
    std::string line;
    std::getline(in, line); // column titles
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, dest, gw, flags;
        if (!(fields >> name >> dest >> gw >> flags) || name != iface)
            continue;
        char* end = nullptr;
        const unsigned long d = std::strtoul(dest.c_str(), &end, 16);
        const unsigned long f = std::strtoul(flags.c_str(), nullptr, 16);
        if (d != 0 || !(f & RTF_GATEWAY))
            continue;
        const unsigned long g = std::strtoul(gw.c_str(), nullptr, 16);
        // The hexadecimal shows the network-order bytes as a little-endian
        // word: the low byte is the first octet.
        const uint32_t v = static_cast<uint32_t>(g);
        return (v & 0xFF) << 24 | ((v >> 8) & 0xFF) << 16 | ((v >> 16) & 0xFF) << 8 | (v >> 24);
    }
    return 0;
}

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
