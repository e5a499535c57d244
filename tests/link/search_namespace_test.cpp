// The real limited broadcast, inside a network namespace this test creates
// (unshare -rn, lo up, a veth pair): the request goes to
// 255.255.255.255:55002 and the device broadcasts its reply, which Linux
// delivers only to the receiver bound to 0.0.0.0:55001.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "link/adapters.h"
#include "link/search.h"
#include "platform/net/sock.h"
#include "tests/link/fake_search_view.h"
#include "tests/link/test_identity.h"
#include "tests/namespace_support.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* CHILD_ENV = "ROVD_NS_CHILD";
constexpr uint32_t VETH_ADDR = 0x0A630001; // 10.99.0.1/24

TEST(SearchNamespace, LimitedBroadcastReplyIsHeard)
{
    testsupport::run_inner_test_in_own_namespace(CHILD_ENV, "SearchNamespaceInner.*", 60);
}

struct namespace_search {
    explicit namespace_search(bool wildcard)
    {
        adapters.set_source([](std::vector<system_adapter>* out) {
            system_adapter a;
            a.description = "veth0";
            a.addresses.push_back({VETH_ADDR, 0xFFFFFF00u});
            *out = {a};
            return true;
        });
        adapters.rebuild(0);
        s.view = &view;
        s.devices = &devices;
        s.adapters = &adapters;
        s.cfg.rounds = 3; // destination and ports as in the field
        s.cfg.wildcard_receiver = wildcard;
    }
    bool run()
    {
        on_search(s);
        return view.pump_until(
            [&] { return !s.rx_running.load() && !s.tx_running.load() && view.has_status("UDP搜索完成"); }, 10s);
    }
    fake_search_view view;
    device_list devices;
    adapter_table adapters;
    search_context s;
};

TEST(SearchNamespaceInner, BroadcastRequestAndBroadcastReply)
{
    if (!std::getenv(CHILD_ENV))
        GTEST_SKIP() << "runs inside the namespace the outer test creates";
    net_guard_allow_own_namespace(true);
    int status = 0;
    const std::string setup = testsupport::set_up_veth("10.99.0.1/24", "default dev veth0", &status);
    ASSERT_EQ(status, 0) << setup;

    sim::disc_responder device;
    ASSERT_TRUE(device.start(ipv4_endpoint(IPV4_ANY, DISCOVERY_DEVICE_PORT)));
    sim::disc_identity id = test_identity(0x51, "far-away");
    id.broadcast = true;
    device.add_identity(id);

    {
        namespace_search with_wildcard(true);
        ASSERT_TRUE(with_wildcard.run());
        // The request arrived as a limited broadcast from the adapter address.
        size_t requests = 0;
        for (const sim::disc_datagram& d : device.received())
            if (d.word() == sim::SIM_DISC_SEARCH && d.from.addr == VETH_ADDR &&
                d.from.port == DISCOVERY_REPLY_PORT)
                ++requests;
        EXPECT_EQ(requests, 3u);
        ASSERT_EQ(with_wildcard.view.rows.size(), 1u);
        EXPECT_EQ(with_wildcard.view.rows[0],
                  (std::vector<std::string>{"far-away", "192.168.1.81", mac_text(test_mac(0x51)), "Local"}));
    }
    {
        // The adapter's own socket alone does not hear a limited broadcast.
        namespace_search without(false);
        ASSERT_TRUE(without.run());
        EXPECT_TRUE(without.view.rows.empty());
    }
}

} // namespace
