// rovd search, search --assign (with --yes, and declined on a terminal) and
// inventory --search inside a network namespace this test creates (unshare
// -rn, lo up, a veth pair with 10.99.0.1/24 and a default route via
// 10.99.0.254): the requests and
// assignments go out as limited broadcasts there and nowhere else. The
// simulated device records every datagram; its command ports listen on
// loopback addresses inside the namespace.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "link/discovery.h"
#include "platform/net/sock.h"
#include "platform/text/text.h"
#include "tests/cli/rovd_program.h"
#include "tests/cli/posix/rovd_tty.h"
#include "tests/link/link_sim_fixture.h"
#include "tests/link/test_identity.h"
#include "tests/namespace_support.h"
#include "tests/sim/sim_fleet.h"

namespace clitest {
namespace {

using namespace std::chrono_literals;

constexpr const char* CHILD_ENV = "ROVD_CLI_NS_CHILD";
constexpr uint32_t VETH_ADDR = 0x0A630001; // 10.99.0.1/24, gateway 10.99.0.254
constexpr int ROUNDS = 40;

TEST(RovdSearch, InANetworkNamespaceOfItsOwn)
{
    testsupport::run_inner_test_in_own_namespace(CHILD_ENV, "RovdSearchInner.*", 90);
}

// The datagrams with `word` from `from_port` of the veth address.
std::vector<sim::bytes> sent_with(const sim::disc_responder& d, uint32_t word, uint16_t from_port)
{
    std::vector<sim::bytes> out;
    for (const sim::disc_datagram& g : d.received())
        if (g.word() == word && g.from.addr == VETH_ADDR && g.from.port == from_port)
            out.push_back(g.data);
    return out;
}

uint32_t host_address(const std::string& text)
{
    uint32_t a = 0;
    EXPECT_TRUE(parse_ipv4_strict(text.c_str(), &a)) << text;
    return a;
}

TEST(RovdSearchInner, SearchAssignAndInventoryOfTheDevicesFound)
{
    if (!std::getenv(CHILD_ENV))
        GTEST_SKIP() << "runs inside the namespace the outer test creates";
    net_guard_allow_own_namespace(true);
    int status = 0;
    const std::string setup = testsupport::set_up_veth("10.99.0.1/24", "default via 10.99.0.254 dev veth0", &status);
    ASSERT_EQ(status, 0) << setup;

    // Two devices that answer the search (the second without a name) and
    // serve their command ports; one reply that is no reply (its magic).
    sim::fleet fleet;
    ASSERT_TRUE(fleet.start(linktest::current_test_key(), 2));
    const device_config factory = factory_workspace().config;
    for (size_t i = 0; i < 2; ++i)
        fleet[i].dev.edit([&](sim::device_state& s) { s.image.assign(factory.raw.begin(), factory.raw.end()); });
    fleet[0].dev.edit([](sim::device_state& s) { s.version = "RK7300 V3.1"; });
    sim::disc_responder device;
    ASSERT_TRUE(device.start(ipv4_endpoint(IPV4_ANY, DISCOVERY_DEVICE_PORT)));
    sim::disc_identity a = test_identity(0x61, "hall-a"), b = test_identity(0x62, ""), bad = test_identity(0x63, "x");
    a.ip = host_address(fleet[0].address);
    b.ip = host_address(fleet[1].address);
    bad.corrupt_magic_byte = 5;
    for (const sim::disc_identity& id : {a, b, bad})
        device.add_identity(id);
    const std::string mac_a = mac_text(test_mac(0x61)), mac_b = mac_text(test_mac(0x62));

    // The search: every round one request from the adapter's reply port,
    // no assignment, each device listed once.
    const auto found = rovd({"search"});
    ASSERT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.out, mac_a + "  " + c_format("%-15s", fleet[0].address.c_str()) + "  hall-a\n" + mac_b + "  " +
                             c_format("%-15s", fleet[1].address.c_str()) + "  " + mac_b + "\n");
    const sim::bytes request = sim::disc_header(sim::SIM_DISC_SEARCH);
    const auto requests = sent_with(device, sim::SIM_DISC_SEARCH, DISCOVERY_REPLY_PORT);
    EXPECT_EQ(requests, std::vector<sim::bytes>(ROUNDS, request));
    EXPECT_EQ(device.count(sim::SIM_DISC_ASSIGN), 0u);

    // Refusals: nothing is sent.
    struct refusal {
        std::vector<std::string> args;
        const char* err_has;
    };
    const refusal refusals[] = {
        {{"search", "--adapter", "10.99.0.1", "--assign"}, "give --yes"}, // no terminal to confirm on
        {{"search", "--assign", "--yes"}, "--assign names no adapter"},
        {{"search", "--adapter", "10.99.0.9"}, "no adapter has this address (adapters: 10.99.0.1)"},
    };
    const size_t before = device.received().size();
    for (const refusal& r : refusals) {
        SCOPED_TRACE(r.err_has);
        const auto got = rovd(r.args);
        EXPECT_EQ(got.status, 2);
        EXPECT_NE(got.err.find(r.err_has), std::string::npos) << got.err;
    }
    // On a terminal the window's warning asks first; no sends nothing.
    const tty_run declined = run_on_tty({"search", "--adapter", "10.99.0.1", "--assign"}, {{"[y/N] ", "n"}});
    EXPECT_EQ(declined.status, 1) << declined.seen;
    EXPECT_NE(declined.seen.find("veth0==<10.99.0.1>\r\n电脑将会给RK73XX分配地址段<10.99.0.0>的IP地址\r\r\n"
                                 "如果RK73XX已经和PLC组态这样会造成RK73XX和PLC通讯失败!!! [y/N] "),
              std::string::npos)
        << declined.seen;
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(device.received().size(), before);

    // Confirmed: each round the assignment from the assignment port, then
    // the request. The new address is the adapter's plus one; mask and
    // gateway are the adapter's.
    const auto assigned = rovd({"search", "--adapter", "10.99.0.1", "--assign", "--yes", "--json"});
    ASSERT_EQ(assigned.status, 0) << assigned.err;
    const sim::bytes assignment = [] {
        sim::bytes d = sim::disc_header(sim::SIM_DISC_ASSIGN);
        for (uint8_t x : {0xC2, 0x46, 0xFF, 0xFF, 0xFF, 0xFF, 10, 99, 0, 2, 255, 255, 255, 0, 10, 99, 0, 254})
            d.push_back(x);
        return d;
    }();
    ASSERT_EQ(assignment.size(), 38u);
    EXPECT_EQ(sent_with(device, sim::SIM_DISC_ASSIGN, DISCOVERY_ASSIGN_PORT),
              std::vector<sim::bytes>(ROUNDS, assignment));
    EXPECT_EQ(sent_with(device, sim::SIM_DISC_SEARCH, DISCOVERY_REPLY_PORT).size(), 2u * ROUNDS);
    EXPECT_EQ(assigned.out, "[\n{\"mac\": \"" + mac_a + "\", \"address\": \"" + fleet[0].address +
                                "\", \"name\": \"hall-a\"},\n{\"mac\": \"" + mac_b + "\", \"address\": \"" +
                                fleet[1].address + "\", \"name\": \"" + mac_b + "\"}\n]\n");

    // The inventory of what the search found, with the MACs of the search.
    const auto inv = rovd({"inventory", "--search", "--csv"}, {"ROVD_PASSWORD="});
    ASSERT_EQ(inv.status, 0) << inv.err << inv.out;
    std::vector<std::string> lines;
    for (size_t from = 0, to; (to = inv.out.find("\r\n", from)) != std::string::npos; from = to + 2)
        lines.push_back(inv.out.substr(from, to - from));
    ASSERT_EQ(lines.size(), 3u) << inv.out;
    EXPECT_EQ(lines[1].substr(0, lines[1].find(",RK7304")), mac_a + "," + fleet[0].address + ",hall-a,RK7300 V3.1");
    const std::string read_ok = ",1,读取OK,read_ok";
    for (size_t i : {1u, 2u})
        EXPECT_EQ(lines[i].substr(lines[i].size() - read_ok.size()), read_ok) << lines[i];
    EXPECT_EQ(lines[2].substr(0, lines[2].find(",RK7304")),
              mac_b + "," + fleet[1].address + "," + mac_b + ",RK7300 V1.0.0");
}

} // namespace
} // namespace clitest
