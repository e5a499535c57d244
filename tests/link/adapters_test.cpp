// The adapter table: entry 0, labels, the 16-entry limit, the address that
// ends an adapter's list, the gateway from the route table, and the combo
// box the view is given.
#include <gtest/gtest.h>

#include "link/adapters.h"
#include "tests/link/fake_search_view.h"

namespace {

// Returns a source that copies the given list into *out and reports success; the lambda holds its
// own copy of the list, so it stays valid after this call returns.
adapter_source fixed(std::vector<system_adapter> list)
{
    return [list](std::vector<system_adapter>* out) {
        *out = list;
        return true;
    };
}

// Every address gets the mask 0xFFFFFF00, so each test adapter sits on a /24 network.
system_adapter adapter(const std::string& name, uint32_t gw, std::vector<uint32_t> addrs)
{
    system_adapter a;
    a.description = name;
    a.gateway = gw;
    for (uint32_t ad : addrs)
        a.addresses.push_back({ad, 0xFFFFFF00u});
    return a;
}

TEST(AdapterTable, EntriesFollowTheSystemOrder)
{
    adapter_table t;
    t.set_source(fixed({adapter("eth0", 0xC0A80101, {0xC0A80107, 0xC0A80208}),
                        adapter("wlan0", 0, {0x0A000005})}));
    // Entry 0 is the fixed "LAN all Adapter" with all fields zero, and each address becomes its
    // own entry labelled "name==<dotted address>". For example, 0xC0A80107 shows as 192.168.1.7.
    // Both eth0 entries carry eth0's gateway.
    const adapter_snapshot s = t.rebuild(0);
    ASSERT_EQ(s.entries.size(), 4u);
    EXPECT_EQ(s.entries[0].label, "LAN all Adapter");
    EXPECT_EQ(s.entries[0].addr, 0u);
    EXPECT_EQ(s.entries[0].mask, 0u);
    EXPECT_EQ(s.entries[0].gateway, 0u);
    EXPECT_EQ(s.entries[1].label, "eth0==<192.168.1.7>");
    EXPECT_EQ(s.entries[1].gateway, 0xC0A80101u);
    EXPECT_EQ(s.entries[1].mask, 0xFFFFFF00u);
    EXPECT_EQ(s.entries[2].label, "eth0==<192.168.2.8>");
    EXPECT_EQ(s.entries[2].gateway, 0xC0A80101u);
    EXPECT_EQ(s.entries[3].label, "wlan0==<10.0.0.5>");
}

TEST(AdapterTable, ZeroAddressEndsThatAdaptersList)
{
    adapter_table t;
    // The 0 stops the list of adapter a, so 0x0A000002 after it is never listed. Adapter b's list
    // is still read, which gives entry 0 plus two addresses.
    t.set_source(fixed({adapter("a", 0, {0x0A000001, 0, 0x0A000002}), adapter("b", 0, {0x0A000101})}));
    const adapter_snapshot s = t.rebuild(0);
    ASSERT_EQ(s.entries.size(), 3u);
    EXPECT_EQ(s.entries[1].addr, 0x0A000001u);
    EXPECT_EQ(s.entries[2].addr, 0x0A000101u);
}

TEST(AdapterTable, AtMostFifteenAddresses)
{
    std::vector<uint32_t> addrs;
    for (uint32_t i = 1; i <= 20; ++i)
        addrs.push_back(0x0A000000u | i);
    adapter_table t;
    t.set_source(fixed({adapter("many", 0, addrs)}));
    // Twenty addresses are offered, but the table holds 16 entries counting entry 0. Only the
    // first fifteen addresses are kept, so the last entry is 0x0A00000F.
    const adapter_snapshot s = t.rebuild(0);
    ASSERT_EQ(s.entries.size(), 16u);
    EXPECT_EQ(s.entries[15].addr, 0x0A00000Fu);
}

TEST(AdapterTable, SourceFailureLeavesEntryZeroAlone)
{
    adapter_table t;
    t.set_source([](std::vector<system_adapter>*) { return false; });
    // The source fails, so only entry 0 exists and the requested selection 3 falls back to 0.
    const adapter_snapshot s = t.rebuild(3);
    ASSERT_EQ(s.entries.size(), 1u);
    EXPECT_EQ(s.sel, 0);
}

TEST(AdapterTable, SelectionOutOfRangeFallsBackToZero)
{
    adapter_table t;
    t.set_source(fixed({adapter("eth0", 0, {0x0A000001, 0x0A000002})}));
    // One adapter with two addresses gives entries 0 to 2. Selection 2 is kept, while 3 and -1
    // fall back to 0.
    EXPECT_EQ(t.rebuild(2).sel, 2);
    EXPECT_EQ(t.rebuild(3).sel, 0);
    EXPECT_EQ(t.rebuild(-1).sel, 0);
}

TEST(AdapterTable, LabelCutTo255BytesAtACharacterBoundary)
{
    std::string desc;
    // Each character takes 3 bytes in UTF-8, and 255 is a multiple of 3. The cut therefore lands
    // after 85 whole characters, and the label equals the first 255 bytes.
    for (int i = 0; i < 100; ++i)
        desc += "网"; // 300 bytes
    adapter_table t;
    t.set_source(fixed({adapter(desc, 0, {0x0A000001})}));
    const std::string label = t.rebuild(0).entries[1].label;
    EXPECT_EQ(label.size(), 255u);
    EXPECT_EQ(label, desc.substr(0, 255));
}

TEST(AdapterTable, RefreshPostsTheComboItems)
{
    adapter_table t;
    std::string desc;
    for (int i = 0; i < 200; ++i)
        desc += 'x';
    t.set_source(fixed({adapter("eth0", 0, {0x0A000001}), adapter(desc, 0, {0x0A000002})}));
    fake_search_view v;
    // The items are posted to the view rather than written, so the combo stays empty until
    // pump_until runs them.
    EXPECT_EQ(refresh_adapters(1, &v, t), 1);
    EXPECT_TRUE(v.combo.empty()); // posted, not written from here
    v.pump_until([&] { return !v.combo.empty(); }, std::chrono::seconds(1));
    ASSERT_EQ(v.combo.size(), 3u);
    EXPECT_EQ(v.combo[0], (std::pair<std::string, int>{"LAN all Adapter", 0}));
    EXPECT_EQ(v.combo[1], (std::pair<std::string, int>{"eth0==<10.0.0.1>", 1}));
    EXPECT_EQ(v.combo[2].first, std::string(127, 'x')); // the combo shows 127 characters
    EXPECT_EQ(v.combo[2].second, 2);
    EXPECT_EQ(v.combo_sel, 1);

    // Selection 5 lies past the three entries, so both the view's combo and the table's selection
    // go back to 0.
    on_adapter_changed(5, &v, t);
    v.pump_for(std::chrono::milliseconds(50));
    EXPECT_EQ(v.combo_sel, 0);
    EXPECT_EQ(t.selection(), 0);
}

TEST(AdapterRoutes, GatewayOfTheDefaultRoute)
{
    // The hex fields are little-endian, so "0101A8C0" reads as 0xC0A80101. Destination 00000000
    // marks a default route, and flags 0003 include RTF_GATEWAY.
    const char* routes =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "eth0\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
        "eth1\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
        "eth0\t00000000\t FE01A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
        "eth0\t00000000\t0201A8C0\t0003\t0\t0\t200\t00000000\t0\t0\t0\n"
        "wlan0\t00000000\t0501A8C0\t0001\t0\t0\t0\t00000000\t0\t0\t0\n";
    EXPECT_EQ(route_gateway(routes, "eth1"), 0xC0A80101u);
    // The value of eth0's first default route is still read despite its leading blank, and its
    // second default route, with metric 200, is ignored.
    EXPECT_EQ(route_gateway(routes, "eth0"), 0xC0A801FEu); // the first default route
    EXPECT_EQ(route_gateway(routes, "wlan0"), 0u);        // no RTF_GATEWAY flag
    EXPECT_EQ(route_gateway(routes, "eth9"), 0u);
}

TEST(AdapterRoutes, SystemSourceLeavesLoopbackOut)
{
    std::vector<system_adapter> list;
    // This runs against the real system, and no address with top byte 127 may appear in the list.
    ASSERT_TRUE(system_adapter_source(&list));
    for (const system_adapter& a : list)
        for (const auto& ad : a.addresses)
            EXPECT_NE(ad.addr >> 24, 127u) << a.description;
}

} // namespace
