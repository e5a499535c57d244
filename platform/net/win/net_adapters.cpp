// The adapter list from IP Helper: each adapter with an IPv4 address, its
// description, its first IPv4 gateway and its IPv4 addresses with their
// masks (from the prefix length). Loopback is left out, as on the POSIX side.
#include "platform/net/net_adapters.h"

#include <winsock2.h>
#include <iphlpapi.h>
#include <ws2tcpip.h>

#include <memory>

namespace {

uint32_t sockaddr_v4(const SOCKET_ADDRESS& a)
{
    if (!a.lpSockaddr || a.lpSockaddr->sa_family != AF_INET)
        return 0;
    return ntohl(reinterpret_cast<const sockaddr_in*>(a.lpSockaddr)->sin_addr.s_addr);
}

uint32_t prefix_mask(unsigned length)
{
    if (length == 0)
        return 0;
    if (length >= 32)
        return 0xFFFFFFFFu;
    return 0xFFFFFFFFu << (32 - length);
}

std::string utf8(const wchar_t* text)
{
    if (!text || !*text)
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

} // namespace

bool system_adapter_source(std::vector<system_adapter>* out)
{
    if (!out)
        return false;
    constexpr ULONG FLAGS = GAA_FLAG_INCLUDE_GATEWAYS | GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                            GAA_FLAG_SKIP_DNS_SERVER;
    // The list may grow between the call that sizes it and the one that
    // fills it: a few tries, each with the size the last one asked for.
    ULONG size = 16 * 1024;
    std::unique_ptr<unsigned char[]> buf;
    ULONG r = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 4 && r == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buf = std::make_unique<unsigned char[]>(size);
        r = GetAdaptersAddresses(AF_INET, FLAGS, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.get()), &size);
    }
    out->clear();
    if (r == ERROR_NO_DATA)
        return true;
    if (r != NO_ERROR)
        return false;
    for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.get()); a; a = a->Next) {
        if (a->IfType == IF_TYPE_SOFTWARE_LOOPBACK)
            continue;
        system_adapter entry;
        entry.description = utf8(a->Description);
        for (auto* g = a->FirstGatewayAddress; g && !entry.gateway; g = g->Next)
            entry.gateway = sockaddr_v4(g->Address);
        for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
            const uint32_t addr = sockaddr_v4(u->Address);
            if (u->Address.lpSockaddr && u->Address.lpSockaddr->sa_family == AF_INET)
                entry.addresses.push_back({addr, prefix_mask(u->OnLinkPrefixLength)});
        }
        if (!entry.addresses.empty())
            out->push_back(std::move(entry));
    }
    return true;
}
