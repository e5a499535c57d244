// The device list found by MAC and mode: the same answers as a walk of the
// list, and a flood of new devices costs one lookup each.
#include <gtest/gtest.h>

#include <chrono>

#include "link/device_list.h"
#include "link/remote_conn.h"
#include "platform/net/sock.h"
#include "tests/link/paired_conn.h"
#include "tests/link/test_identity.h"
#include "tests/system_support.h"

namespace {

device_record record(const mac_address& mac, int32_t mode, uint32_t ip)
{
    device_record r;
    r.info.set_mac(mac);
    r.info.set_ipv4(ip);
    r.mode = mode;
    return r;
}

TEST(DeviceIndex, LookupsKeepTheListsRules)
{
    device_list list;
    const mac_address a = test_mac(1), b = test_mac(2);
    // Hand-made records may repeat a MAC: the first one is found.
    list.append(record(a, DEVICE_MODE_LOCAL, 1));
    list.append(record(a, DEVICE_MODE_LOCAL, 2));
    EXPECT_EQ(list.find(DEVICE_MODE_LOCAL, a)->info.ipv4(), 1u);
    // A search reply for a listed Local MAC is not added again; the same MAC
    // as Remote is another device.
    EXPECT_FALSE(list.append_local_if_new(record(a, DEVICE_MODE_LOCAL, 3)));
    EXPECT_FALSE(list.find(DEVICE_MODE_REMOTE, a));
    EXPECT_TRUE(list.append_local_if_new(record(b, DEVICE_MODE_LOCAL, 4)));
    EXPECT_FALSE(list.append_local_if_new(record(b, DEVICE_MODE_LOCAL, 5)));

    // The server: a second connection of the same device keeps one record.
    int end1 = -1, end2 = -1;
    auto c1 = paired_conn(&end1);
    auto c2 = paired_conn(&end2);
    ASSERT_TRUE(c1 && c2);
    device_info ia = record(a, DEVICE_MODE_REMOTE, 6).info;
    std::shared_ptr<remote_conn> old;
    list.keep_remote(ia, c1, &old);
    EXPECT_FALSE(old);
    ia.set_ipv4(7);
    EXPECT_EQ(list.keep_remote(ia, c2, &old).info.ipv4(), 7u);
    EXPECT_EQ(old, c1);
    EXPECT_EQ(list.size(), 4u);
    EXPECT_EQ(list.find(DEVICE_MODE_REMOTE, a)->conn, c2);

    // Removal drops it from the lookups too; the Local records stay.
    EXPECT_FALSE(list.remove_remote(c1->id()));
    EXPECT_EQ(list.remove_remote(c2->id()), a);
    EXPECT_FALSE(list.find(DEVICE_MODE_REMOTE, a));
    EXPECT_EQ(list.find(DEVICE_MODE_LOCAL, a)->info.ipv4(), 1u);
    // A Remote record added anew after the removal is found again.
    list.keep_remote(ia, c1, &old);
    EXPECT_EQ(list.find(DEVICE_MODE_REMOTE, a)->conn, c1);

    list.close_remote_sockets();
    list.clear();
    EXPECT_EQ(list.size(), 0u);
    EXPECT_FALSE(list.find(DEVICE_MODE_LOCAL, a));
    EXPECT_TRUE(list.append_local_if_new(record(a, DEVICE_MODE_LOCAL, 8)));
    sock_release(end1);
    sock_release(end2);
}

mac_address flood_mac(unsigned i)
{
    return {0x02, 0x10, 0, static_cast<uint8_t>(i >> 16), static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
}

// Seconds for `lookups` finds of MACs the list does not hold.
double time_absent_lookups(const device_list& list, unsigned lookups)
{
    const auto t0 = std::chrono::steady_clock::now();
    unsigned found = 0;
    for (unsigned i = 0; i < lookups; ++i)
        found += list.find(DEVICE_MODE_LOCAL, flood_mac(0x800000 + i)) ? 1 : 0;
    EXPECT_EQ(found, 0u);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

TEST(DeviceIndex, LookupCostDoesNotGrowWithTheList)
{
    // Each discovery reply looks its MAC up: with a walk of the list, 40
    // times the records cost 40 times as much per reply; found by hash, the
    // same. Measured against each other, so a slow machine does not matter.
    device_list small, large;
    for (unsigned i = 0; i < 1000; ++i)
        small.append(record(flood_mac(i), DEVICE_MODE_LOCAL, i));
    for (unsigned i = 0; i < 40000; ++i)
        large.append(record(flood_mac(i), DEVICE_MODE_LOCAL, i));
    constexpr unsigned lookups = 20000;
    time_absent_lookups(small, 1000); // warm up
    const double t_small = time_absent_lookups(small, lookups);
    const double t_large = time_absent_lookups(large, lookups);
    EXPECT_LT(t_large, 8 * t_small + 0.05) << "small " << t_small << " s, large " << t_large << " s";
    EXPECT_EQ(large.find(DEVICE_MODE_LOCAL, flood_mac(39999))->info.ipv4(), 39999u);
}

} // namespace
