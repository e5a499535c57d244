// rovd site commission of units that answer away from their role's address,
// in a network namespace of the test's own so the search names each unit by
// its MAC. A moved unit gets its role's settings, which give it the role's
// address, and takes that address at a restart: only where the address is
// free or its holder leaves it in the same run, and only when the plan's
// settings name that address.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "link/discovery.h"
#include "tests/cli/posix/site_namespace_site.h"
#include "tests/cli/rovd_program.h"
#include "tests/namespace_support.h"

namespace clitest {
namespace {

using namespace site_ns;
namespace fs = std::filesystem;

constexpr const char* MOVES_CHILD_ENV = "ROVD_CLI_SITE_MOVES_CHILD";
constexpr size_t MEMBERS = 3; // m0 (role r0's unit), m1 (r1's), m2 (no role's)
constexpr const char* FREE = "127.0.200.9"; // no unit answers here at first

std::array<uint8_t, 6> member_mac(size_t m) { return {0x02, 0, 0, 0, 0x5F, static_cast<uint8_t>(0x20 + m)}; }

std::string member_mac_text(size_t m)
{
    const auto a = member_mac(m);
    mac_address t{};
    std::copy(a.begin(), a.end(), t.begin());
    return mac_text(t);
}

TEST(RovdSiteMoves, InANetworkNamespaceOfItsOwn)
{
    testsupport::run_inner_test_in_own_namespace(MOVES_CHILD_ENV, "RovdSiteMovesInner.*", 240);
}

struct move_case {
    const char* what;
    // The roles' addresses: 'P' then a member's index (where it answers
    // first), or 'F' for FREE.
    const char* r0_at;
    const char* r1_at;
    bool plan_names_address; // the plan has the wan.ip_address column
    bool m1_keeps_no_write;  // m1's store keeps a byte inverted: its write never verifies
    int status;
    const char* r0_line;     // in r0's line of the table
    bool m0_moves;           // m0 answers at r0's address at the end
    bool m0_written;         // m0 holds r0's settings at the end
};

TEST(RovdSiteMovesInner, EachMoveOnlyWhereTheAddressIsItsOwnToTake)
{
    if (!std::getenv(MOVES_CHILD_ENV))
        GTEST_SKIP() << "runs inside the namespace the outer test creates";
    net_guard_allow_own_namespace(true);
    int status = 0;
    const std::string setup = testsupport::set_up_veth("10.99.0.1/24", "default via 10.99.0.254 dev veth0", &status);
    ASSERT_EQ(status, 0) << setup;
    const move_case cases[] = {
        {"to an address no unit holds", "F", "P1", true, false, 0, "completed", true, true},
        {"a chain: its holder moves on to a free address", "P1", "F", true, false, 0, "completed", true, true},
        {"the holder stays: nothing written", "P2", "P1", true, false, 1,
         "settings failed: not written: {r0} answers with the unit {m2}, which stays there",
         false, false},
        {"the plan's settings name another address: nothing written", "F", "P1", false, false, 1,
         "settings failed: not written: its settings give it the address 192.168.2.98 (wan.ip_address), not its "
         "role's address {r0}",
         false, false},
        {"the holder's own settings fail: written, not restarted", "P1", "F", true, true, 1,
         "address failed: not restarted: {r0} is still held by the unit {m1}, whose own role's settings were not "
         "written; it takes {r0} at its next restart",
         false, true},
    };
    for (const move_case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::temp_dir dir;
        sim::fleet units;
        ASSERT_TRUE(units.start(linktest::current_test_key(), MEMBERS));
        std::string at[MEMBERS];
        for (size_t m = 0; m < MEMBERS; ++m) {
            at[m] = units[m].address;
            ASSERT_NE(at[m], FREE);
        }
        const auto address_of = [&](const char* where) { return where[0] == 'F' ? std::string(FREE) : at[where[1] - '0']; };
        const std::string r0 = address_of(c.r0_at), r1 = address_of(c.r1_at);
        sim::disc_responder responder;
        ASSERT_TRUE(responder.start(ipv4_endpoint(IPV4_ANY, DISCOVERY_DEVICE_PORT)));
        const std::string names[MEMBERS] = {"r0", "r1", "other"};
        for (size_t m = 0; m < MEMBERS; ++m) {
            // Each holds its own role's settings but for the address, which
            // is the one it answers at.
            const device_config held = planned(names[m], at[m]);
            units[m].dev.edit([&](sim::device_state& st) {
                st.image = bytes_of(held);
                if (m == 1 && c.m1_keeps_no_write)
                    st.corrupt_write_at = 200;
            });
            units.move_on_restart(m);
            sim::disc_identity id;
            id.mac = member_mac(m);
            id.ip = site_host_address(at[m]);
            id.name = names[m];
            responder.add_identity(id);
        }
        const fs::path site = dir.path() / "site";
        fs::create_directories(site);
        write_dev(site / "template.dev", site_template());
        std::string plan = std::string("address,role,mac,basic.device_name") +
                           (c.plan_names_address ? ",wan.ip_address" : "") + "\n";
        plan += r0 + ",r0," + member_mac_text(0) + ",r0" + (c.plan_names_address ? "," + r0 : "") + "\n";
        plan += r1 + ",r1," + member_mac_text(1) + ",r1" + (c.plan_names_address ? "," + r1 : "") + "\n";
        std::ofstream(site / "plan.csv", std::ios::binary) << plan;

        // One role at a time: the restarts of units that move together
        // still go out before any of them is waited for.
        const auto run =
            rovd({"site", "commission", path_utf8(site / "plan.csv"), "--search", "--yes", "--jobs", "1"});
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        std::string want = c.r0_line;
        for (const auto& [name, value] : {std::pair<std::string, std::string>{"{r0}", r0}, {"{m1}", member_mac_text(1)},
                                          {"{m2}", member_mac_text(2)}})
            for (size_t p; (p = want.find(name)) != std::string::npos;)
                want.replace(p, name.size(), value);
        EXPECT_NE(line_of(run.out, "r0").find(want), std::string::npos) << want << "\n" << run.out;
        const device_config r0_target = c.plan_names_address ? planned("r0", r0) : [] {
            device_config t = site_template();
            EXPECT_TRUE(set_image_field(t, "basic.device_name", "r0").ok);
            return t;
        }();
        const sim::device_state m0 = units[0].dev.snapshot();
        EXPECT_EQ(units.address(0), c.m0_moves ? r0 : at[0]);
        EXPECT_EQ(m0.restarts, c.m0_moves ? 1 : 0);
        EXPECT_EQ(m0.image_writes, c.m0_written ? 1 : 0);
        EXPECT_EQ(m0.image, bytes_of(c.m0_written ? r0_target : planned("r0", at[0])));
        if (c.status == 0) {
            // Every role as planned where the plan has it, without a search.
            const auto again = rovd({"site", "survey", path_utf8(site / "plan.csv")});
            EXPECT_EQ(again.status, 0) << again.out << again.err;
            EXPECT_EQ(units.address(1), r1);
        }
        responder.stop();
    }
}

} // namespace
} // namespace clitest
