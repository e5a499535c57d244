// The text of Linux's /proc/net/route, read on any system (the adapter list
// of the POSIX side uses it; the file format is fixed, so is its parsing).
#include "platform/net/net_adapters.h"

#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// The route's flag "uses a gateway" (RTF_GATEWAY in the file's flags column).
constexpr unsigned long ROUTE_FLAG_GATEWAY = 0x0002;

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
        if (d != 0 || !(f & ROUTE_FLAG_GATEWAY))
            continue;
        const unsigned long g = std::strtoul(gw.c_str(), nullptr, 16);
        // The hexadecimal shows the network-order bytes as a little-endian
        // word: the low byte is the first octet.
        const uint32_t v = static_cast<uint32_t>(g);
        return (v & 0xFF) << 24 | ((v >> 8) & 0xFF) << 16 | ((v >> 16) & 0xFF) << 8 | (v >> 24);
    }
    return 0;
}
