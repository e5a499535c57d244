// rovd site verify --devices --search inside a network namespace this test
// creates (unshare -rn, lo up, a veth pair with 10.99.0.1/24): the search
// is a real limited broadcast there and reaches nothing else. A record of
// three roles holds each unit's MAC; the units answer the search with their
// MACs, so the record verifies against them. Then another unit answers at
// one role's address (the same settings and firmware, another MAC), and
// verify names that role and its MAC, and no other.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "cli/cli_site.h"
#include "cli/cli_site_record.h"
#include "config/field_rules.h"
#include "config/image_fields.h"
#include "platform/files/files.h"
#include "link/discovery.h"
#include "platform/net/sock.h"
#include "platform/text/text.h"
#include "tests/cli/device_frames.h"
#include "tests/cli/rovd_program.h"
#include "tests/link/link_sim_fixture.h"
#include "tests/namespace_support.h"
#include "tests/sim/sim_discovery.h"
#include "tests/sim/sim_fleet.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

constexpr const char* VERIFY_MAC_CHILD_ENV = "ROVD_CLI_VERIFY_MAC_NS_CHILD";
constexpr const char* VERIFY_FIRMWARE = "RK7300 V2.0.0";
constexpr size_t VERIFY_UNITS = 3, VERIFY_SWAPPED = 1;

TEST(VerifyMacNamespace, InANetworkNamespaceOfItsOwn)
{
    testsupport::run_inner_test_in_own_namespace(VERIFY_MAC_CHILD_ENV, "VerifyMacNamespaceInner.*", 120);
}

std::array<uint8_t, 6> verify_unit_mac(uint8_t n) { return {0x02, 0, 0, 0, 0x7A, n}; }

std::string verify_mac_text(const std::array<uint8_t, 6>& m)
{
    mac_address a{};
    std::copy(m.begin(), m.end(), a.begin());
    return mac_text(a);
}

sim::disc_identity verify_identity(uint8_t mac, const std::string& address)
{
    sim::disc_identity id;
    id.mac = verify_unit_mac(mac);
    EXPECT_TRUE(parse_ipv4_strict(address.c_str(), &id.ip)) << address;
    id.name = "u" + std::to_string(mac);
    return id;
}

device_config verify_named(const std::string& name)
{
    device_config cfg = factory_workspace().config;
    EXPECT_TRUE(set_image_field(cfg, "basic.device_name", name).ok);
    return cfg;
}

void verify_write_file(const fs::path& p, const std::string& text)
{
    ASSERT_EQ(atomic_replace(p, text.data(), text.size()), 1) << p;
}

struct verify_mismatch {
    std::string role, what, recorded, now;
};

// The devices verify lists under --json (fails the test when it is no JSON).
std::vector<verify_mismatch> verify_differing(const testsupport::program_result& r)
{
    json_value v;
    std::string why;
    size_t line = 0;
    EXPECT_TRUE(json_parse(r.out, &v, &why, &line)) << r.out << r.err;
    std::vector<verify_mismatch> out;
    if (const json_value* d = v.find("devices_differ"))
        for (const json_value& e : d->items)
            out.push_back({e.find("role")->text, e.find("what")->text, e.find("recorded")->text, e.find("now")->text});
    return out;
}

TEST(VerifyMacNamespaceInner, TheUnitAnsweringWithAnotherMacIsNamedAlone)
{
    if (!std::getenv(VERIFY_MAC_CHILD_ENV))
        GTEST_SKIP() << "runs inside the namespace the outer test creates";
    net_guard_allow_own_namespace(true);
    int status = 0;
    const std::string setup = testsupport::set_up_veth("10.99.0.1/24", "default via 10.99.0.254 dev veth0", &status);
    ASSERT_EQ(status, 0) << setup;

    testsupport::temp_dir dir;
    sim::fleet devices;
    ASSERT_TRUE(devices.start(linktest::current_test_key(), VERIFY_UNITS)) << "no loopback addresses free";
    sim::disc_responder responder;
    ASSERT_TRUE(responder.start(ipv4_endpoint(IPV4_ANY, DISCOVERY_DEVICE_PORT)));
    const fs::path site = dir.path() / "site";
    fs::create_directories(site);
    write_dev(site / "template.dev", factory_workspace().config);
    std::string plan_text = "address,role,basic.device_name\n";
    for (size_t i = 0; i < VERIFY_UNITS; ++i) {
        const std::string role = "unit-" + std::to_string(i);
        plan_text += devices[i].address + "," + role + "," + role + "\n";
        devices[i].dev.edit([&](sim::device_state& s) {
            s.image = bytes_of(verify_named(role));
            s.version = VERIFY_FIRMWARE;
        });
        responder.add_identity(verify_identity(static_cast<uint8_t>(0x10 + i), devices[i].address));
    }
    verify_write_file(site / "plan.csv", plan_text);

    // The record of the units as they are, each with the MAC it answers with.
    site_plan plan;
    plan.file = site / "plan.csv";
    plan.folder = site;
    plan.roles.resize(VERIFY_UNITS);
    site_survey s;
    for (size_t i = 0; i < VERIFY_UNITS; ++i) {
        plan.roles[i].role = "unit-" + std::to_string(i);
        plan.roles[i].line = i + 2;
        plan.roles[i].address = devices[i].address;
        role_result r;
        r.plan = &plan.roles[i];
        r.address = devices[i].address;
        r.mac = verify_mac_text(verify_unit_mac(static_cast<uint8_t>(0x10 + i)));
        r.firmware_before = VERIFY_FIRMWARE;
        r.crc_before = image_crc_text(verify_named(plan.roles[i].role));
        r.completed = true;
        s.roles.push_back(std::move(r));
    }
    const site_record_run run(plan, "commission", false);
    const fs::path record = site / "record.json";
    verify_write_file(record, site_record_text(run.document(s, false, std::time(nullptr))));
    const std::string rec = path_utf8(record);

    // Without a search no MAC is known on these addresses: nothing to hold against.
    const auto unknown = rovd({"site", "verify", rec, "--devices", "--json"});
    EXPECT_EQ(unknown.status, 0) << unknown.out << unknown.err;
    EXPECT_TRUE(verify_differing(unknown).empty()) << unknown.out;
    const auto same = rovd({"site", "verify", rec, "--devices", "--search", "--json"});
    EXPECT_EQ(same.status, 0) << same.out << same.err;
    EXPECT_TRUE(verify_differing(same).empty()) << same.out;
    EXPECT_GE(responder.count(sim::SIM_DISC_SEARCH), 1u);

    // Another unit at unit-1's address: its settings and firmware as the
    // record says, its MAC not.
    responder.clear_identities();
    for (size_t i = 0; i < VERIFY_UNITS; ++i)
        responder.add_identity(
            verify_identity(static_cast<uint8_t>(i == VERIFY_SWAPPED ? 0x99 : 0x10 + i), devices[i].address));
    const auto swapped = rovd({"site", "verify", rec, "--devices", "--search", "--json"});
    EXPECT_EQ(swapped.status, 1) << swapped.out << swapped.err;
    const std::vector<verify_mismatch> got = verify_differing(swapped);
    ASSERT_EQ(got.size(), 1u) << swapped.out;
    EXPECT_EQ(got[0].role, "unit-1");
    EXPECT_EQ(got[0].what, "mac");
    EXPECT_EQ(got[0].recorded, verify_mac_text(verify_unit_mac(0x11)));
    EXPECT_EQ(got[0].now, verify_mac_text(verify_unit_mac(0x99)));
    const auto table = rovd({"site", "verify", rec, "--devices", "--search"});
    EXPECT_EQ(table.status, 1);
    const std::string line = "differs: unit-1 at " + devices[VERIFY_SWAPPED].address + ": mac recorded " +
                             verify_mac_text(verify_unit_mac(0x11)) + ", now " +
                             verify_mac_text(verify_unit_mac(0x99)) + "\n";
    EXPECT_NE(table.out.find(line), std::string::npos) << table.out;
    EXPECT_EQ(table.out.find("differs: unit-0"), std::string::npos) << table.out;
    EXPECT_EQ(table.out.find("differs: unit-2"), std::string::npos) << table.out;
}

// Refused before any device is read or any datagram sent.
TEST(VerifyMacNamespace, SearchGoesWithDevices)
{
    testsupport::temp_dir dir;
    const std::string rec = path_utf8(dir.path() / "r.json");
    verify_write_file(dir.path() / "r.json", "{}");
    struct refusal {
        std::vector<std::string> args;
        const char* says;
    };
    const refusal cases[] = {
        {{"site", "verify", rec, "--search"}, "--search goes with --devices"},
        {{"site", "verify", rec, "--devices", "--adapter", "127.0.0.1"}, "--adapter goes with --search"},
    };
    for (const refusal& c : cases) {
        const auto r = rovd(c.args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

} // namespace
} // namespace clitest
