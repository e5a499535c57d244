#include "link/adapters.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <fstream>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sstream>

#include "link/discovery.h"
#include "link/search_view.h"
#include "platform/text/text.h"

adapter_table g_adapter_table;

namespace {

adapter_entry all_adapters_entry()
{
    adapter_entry e;
    e.label = ADAPTER_ALL_LABEL;
    return e;
}

std::string entry_label(const std::string& description, uint32_t addr)
{
    std::string label = description + "==<" + ipv4_text(addr) + ">";
    label.resize(utf8_cut_length(label, ADAPTER_LABEL_MAX));
    return label;
}

// One table entry per address, in the system's order. The address 0.0.0.0
// ends an adapter's list, as it does in the system's own listing.
std::vector<adapter_entry> build_entries(const std::vector<system_adapter>& adapters)
{
    std::vector<adapter_entry> entries{all_adapters_entry()};
    for (const system_adapter& a : adapters) {
        for (const system_adapter::address& ad : a.addresses) {
            if (ad.addr == 0)
                break;
            if (entries.size() >= static_cast<size_t>(ADAPTER_TABLE_MAX))
                return entries;
            adapter_entry e;
            e.label = entry_label(a.description, ad.addr);
            e.addr = ad.addr;
            e.mask = ad.mask;
            e.gateway = a.gateway;
            entries.push_back(std::move(e));
        }
    }
    return entries;
}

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

adapter_table::adapter_table() : source_(system_adapter_source), entries_{all_adapters_entry()} {}

void adapter_table::set_source(adapter_source source)
{
    std::lock_guard<std::mutex> lock(mu_);
    source_ = std::move(source);
}

adapter_snapshot adapter_table::rebuild(int keep_sel)
{
    adapter_source source;
    {
        std::lock_guard<std::mutex> lock(mu_);
        source = source_;
    }
    std::vector<system_adapter> adapters;
    std::vector<adapter_entry> entries{all_adapters_entry()};
    if (source && source(&adapters))
        entries = build_entries(adapters);

    std::lock_guard<std::mutex> lock(mu_);
    entries_ = std::move(entries);
    sel_ = keep_sel >= 0 && keep_sel < static_cast<int>(entries_.size()) ? keep_sel : 0;
    return adapter_snapshot{entries_, sel_};
}

adapter_snapshot adapter_table::snapshot() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return adapter_snapshot{entries_, sel_};
}

int adapter_table::selection() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return sel_;
}

int refresh_adapters(int keep_sel, search_view* view, adapter_table& table)
{
    const adapter_snapshot snap = table.rebuild(keep_sel);
    if (!view)
        return 1;
    std::vector<std::pair<std::string, int>> items;
    for (size_t i = 0; i < snap.entries.size(); ++i)
        items.emplace_back(view_text_cut(snap.entries[i].label, ADAPTER_COMBO_CHARS + 1), static_cast<int>(i));
    const int sel = snap.sel;
    view->post([view, items = std::move(items), sel] { view->adapter_items(items, sel); });
    return 1;
}

void on_adapter_changed(int sel, search_view* view, adapter_table& table)
{
    refresh_adapters(sel, view, table);
}
