// The machine's network adapters with their IPv4 addresses, as the system
// lists them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One adapter as the system lists it: its description (the interface name
// on Linux, the adapter's description in UTF-8 on Windows), its first gateway and its IPv4 addresses with their masks in
// the system's order.
struct system_adapter {
    struct address {
        uint32_t addr = 0;
        uint32_t mask = 0;
    };
    std::string description;
    uint32_t gateway = 0;
    std::vector<address> addresses;
};

// The system's adapters with their IPv4 addresses, loopback left out.
// POSIX: getifaddrs for the interfaces and their addresses, and the default
// route of each interface in /proc/net/route for its gateway. Windows: IP
// Helper's adapter list (the adapter's description, its first IPv4 gateway,
// each IPv4 address with the mask of its prefix length).
// false when the system's list could not be read.
bool system_adapter_source(std::vector<system_adapter>* out);

// The gateway of the default route of `iface` in the text of
// /proc/net/route (first matching line), 0 when there is none. The file
// shows addresses as the hexadecimal of their network-order bytes read as a
// little-endian word: 0101A8C0 is 192.168.1.1.
uint32_t route_gateway(std::string_view proc_net_route, std::string_view iface);
