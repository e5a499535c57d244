// rovd site on a site of 24 simulated devices inside a network namespace
// this test creates (unshare -rn, lo up, a veth pair with 10.99.0.1/24), so
// the search and the address assignment are real and reach nothing else.
// The site as found: two units swapped, a blank unit on its factory address,
// a role whose unit is missing, an unplanned device, two units a firmware
// behind, three with settings drift and one that refuses the password.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "config/image_fields.h"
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
using namespace std::chrono_literals;

constexpr const char* SITE_CHILD_ENV = "ROVD_CLI_SITE_NS_CHILD";
constexpr const char* FW_OLD = "RK7300 V1.0.0";
constexpr const char* FW_NEW = "RK7300 V2.0.0";
constexpr const char* SPARE_ADDRESS = "10.99.0.2"; // the adapter's plus one: where the assignment puts a unit
constexpr size_t UNITS = 24;
constexpr size_t SWAP_A = 0, SWAP_B = 1, BLANK = 2, UNPLANNED = 3, REFUSED = 9;

// What each unit is when found; the rest are as planned.
enum class found { as_planned, swapped, blank, unplanned, behind, drift, refused };
constexpr found KIND[UNITS] = {found::swapped, found::swapped, found::blank, found::unplanned, found::behind,
                               found::behind,  found::drift,   found::drift, found::drift,     found::refused};

found kind_of(size_t i) { return i < std::size(KIND) ? KIND[i] : found::as_planned; }

TEST(RovdSiteNamespace, InANetworkNamespaceOfItsOwn)
{
    testsupport::run_inner_test_in_own_namespace(SITE_CHILD_ENV, "RovdSiteNamespaceInner.*", 240);
}

std::array<uint8_t, 6> unit_mac(size_t i) { return {0x02, 0, 0, 0, 0x5E, static_cast<uint8_t>(0x10 + i)}; }

std::string unit_mac_text(size_t i)
{
    const auto m = unit_mac(i);
    mac_address a{};
    std::copy(m.begin(), m.end(), a.begin());
    return mac_text(a);
}

uint32_t site_host_address(const std::string& text)
{
    uint32_t a = 0;
    EXPECT_TRUE(parse_ipv4_strict(text.c_str(), &a)) << text;
    return a;
}

std::string role_of(size_t i) { return "unit-" + std::to_string(i); }

device_config planned(const std::string& role)
{
    device_config cfg = factory_workspace().config;
    EXPECT_TRUE(set_image_field(cfg, "basic.device_name", role).ok);
    return cfg;
}

// The table line of a role, or for an unplanned device the line with its address.
std::string line_of(const std::string& out, const std::string& first)
{
    const bool address = first.find('.') != std::string::npos;
    const size_t at = out.find(address ? "  " + first + " " : "\n" + first + " ");
    if (at == std::string::npos)
        return {};
    const size_t from = out.rfind('\n', at) + 1;
    return out.substr(from, out.find('\n', at + 1) - from);
}

class SiteInNamespace {
public:
    void start()
    {
        ASSERT_TRUE(devices.start(linktest::current_test_key(), UNITS)) << "no loopback addresses free";
        fs::create_directories(site / "fw" / "app");
        write_dev(site / "template.dev", factory_workspace().config);
        std::ofstream(site / "fw" / "app" / "prog", std::ios::binary) << std::string(9000, 'p');
        std::ofstream(site / "fw" / "list.txt", std::ios::binary) << "cp -f /mnt/udisk/app/prog /usr/bin/\r\nreboot\r\n";
        std::string plan = "address,role,mac,firmware,patch,basic.device_name\n";
        for (size_t i = 0; i < UNITS; ++i) {
            const found k = kind_of(i);
            // The swapped units hold the other's role, at the other's address.
            const size_t unit = i == SWAP_A ? SWAP_B : i == SWAP_B ? SWAP_A : i;
            device_config image = planned(role_of(unit));
            if (k == found::drift) {
                EXPECT_TRUE(set_image_field(image, "basic.device_name", "old-name").ok);
            }
            if (k == found::blank)
                image = factory_workspace().config;
            devices[i].dev.edit([&](sim::device_state& s) {
                s.image = bytes_of(image);
                s.version = k == found::behind ? FW_OLD : FW_NEW;
                s.version_after_restart = FW_NEW;
                s.password = k == found::refused ? "another" : "pw-ok";
            });
            sim::disc_identity id;
            id.mac = unit_mac(unit);
            id.ip = site_host_address(devices[i].address);
            id.name = "u" + std::to_string(i);
            id.takes_assignment = k == found::blank;
            responder.add_identity(id);
            if (k == found::blank || k == found::unplanned)
                continue;
            const std::string mac = k == found::swapped ? unit_mac_text(i) : "";
            plan += devices[i].address + "," + role_of(i) + "," + mac +
                    "," + FW_NEW + ",fw/list.txt," + role_of(i) + "\n";
        }
        plan += std::string(SPARE_ADDRESS) + ",spare,,,,spare\n";
        std::ofstream(site / "plan.csv", std::ios::binary) << plan;
        password = path_utf8(write_password_file(dir.path() / "pw", "pw-ok\n"));
    }
    // The job's connections and logins of each unit since the last call:
    // one of each on a unit the job touched; a unit patched has three (the
    // session before, the patch's own, the session after the restart).
    void expect_one_session_each(const char* job, const std::vector<size_t>& touched, bool patched = false)
    {
        SCOPED_TRACE(job);
        for (size_t i = 0; i < UNITS; ++i) {
            const size_t t = std::find(touched.begin(), touched.end(), i) == touched.end() ? 0u
                             : patched && kind_of(i) == found::behind                    ? 3u
                                                                                         : 1u;
            const size_t conns = devices[i].rec.conn_count(), logins = devices[i].dev.snapshot().login_fields.size();
            EXPECT_EQ(conns - conns_seen[i], t) << role_of(i);
            EXPECT_EQ(logins - logins_seen[i], t) << role_of(i);
            conns_seen[i] = conns;
            logins_seen[i] = logins;
        }
    }
    device_config image_of(sim::device& d)
    {
        const sim::device_state s = d.snapshot();
        device_config c;
        std::copy(s.image.begin(), s.image.end(), c.raw.begin());
        return c;
    }

    testsupport::temp_dir dir;
    const fs::path site = dir.path() / "site";
    sim::fleet devices;
    sim::disc_responder responder;
    std::string password;
    size_t conns_seen[UNITS] = {}, logins_seen[UNITS] = {};
};

std::vector<size_t> all_units()
{
    std::vector<size_t> v;
    for (size_t i = 0; i < UNITS; ++i)
        v.push_back(i);
    return v;
}

TEST(RovdSiteNamespaceInner, SurveyCommissionReplaceAndSurveyAgain)
{
    if (!std::getenv(SITE_CHILD_ENV))
        GTEST_SKIP() << "runs inside the namespace the outer test creates";
    net_guard_allow_own_namespace(true);
    int status = 0;
    const std::string setup = testsupport::set_up_veth("10.99.0.1/24", "default via 10.99.0.254 dev veth0", &status);
    ASSERT_EQ(status, 0) << setup;
    const std::string spare_net = testsupport::add_loopback_address(std::string(SPARE_ADDRESS) + "/32", &status);
    ASSERT_EQ(status, 0) << spare_net;
    SiteInNamespace s;
    ASSERT_TRUE(s.responder.start(ipv4_endpoint(IPV4_ANY, DISCOVERY_DEVICE_PORT)));
    s.start();
    if (::testing::Test::HasFatalFailure())
        return;
    const std::string plan = path_utf8(s.site / "plan.csv");

    // The survey: each role's verdict, the two unplanned by their addresses.
    struct want {
        std::string first;
        const char* verdict;
    };
    std::vector<want> wants = {{role_of(SWAP_A), "moved"},
                               {role_of(SWAP_B), "moved"},
                               {s.devices[BLANK].address, "not in the plan"},
                               {s.devices[UNPLANNED].address, "not in the plan"},
                               {"spare", "missing"},
                               {role_of(REFUSED), "login refused"}};
    for (size_t i = 4; i < UNITS; ++i)
        if (i != REFUSED)
            wants.push_back({role_of(i), i < 6 ? "firmware differs" : i < 9 ? "settings differ" : "as planned"});
    const auto table = rovd({"site", "survey", plan, "--search", "--jobs", "8", "--password-file", s.password});
    EXPECT_EQ(table.status, 1) << table.err << table.out;
    size_t lines = 0;
    for (char c : table.out)
        lines += c == '\n';
    // A header, 23 roles, 2 unplanned, then the three drifted name fields.
    EXPECT_EQ(lines, 1u + 23u + 2u + 3u) << table.out;
    for (const want& w : wants) {
        SCOPED_TRACE(w.first);
        const std::string line = line_of(table.out, w.first);
        EXPECT_NE(line.find(std::string("  ") + w.verdict), std::string::npos) << table.out;
    }
    for (size_t i : {6u, 7u, 8u}) {
        EXPECT_NE(line_of(table.out, role_of(i)).find("1 field"), std::string::npos) << table.out;
        EXPECT_EQ(line_of(table.out, role_of(i)).find("1 fields"), std::string::npos) << table.out;
        EXPECT_NE(table.out.find(role_of(i) + " basic.device_name: old-name -> " + role_of(i) + "\n"),
                  std::string::npos)
            << table.out;
    }
    s.expect_one_session_each("survey table", all_units());

    const auto json = rovd({"site", "survey", plan, "--search", "--json", "--password-file", s.password});
    EXPECT_EQ(json.status, 1) << json.err;
    for (const want& w : wants) {
        SCOPED_TRACE(w.first);
        const bool is_role = w.first.find('.') == std::string::npos;
        const std::string key = is_role ? "{\"role\": \"" + w.first + "\"" : "\"address\": \"" + w.first + "\"";
        const size_t at = json.out.find(key);
        ASSERT_NE(at, std::string::npos) << json.out;
        const size_t end = json.out.find("\"verdict\": ", at);
        EXPECT_EQ(json.out.compare(end, 12 + std::string(w.verdict).size() + 1,
                                   std::string("\"verdict\": \"") + w.verdict + "\""),
                  0)
            << json.out.substr(at, 300);
    }
    EXPECT_EQ(json.out.find("\"unplanned\": [\n{\"role\": null"), json.out.find("\"unplanned\": [")) << json.out;
    s.expect_one_session_each("survey json", all_units());

    // Commission: every role but the missing and the refused one to plan.
    const auto done = rovd({"site", "commission", plan, "--yes", "--jobs", "8", "--password-file", s.password});
    EXPECT_EQ(done.status, 1) << done.err << done.out;
    for (size_t i = 0; i < UNITS; ++i) {
        SCOPED_TRACE(role_of(i));
        if (i == BLANK || i == UNPLANNED || i == REFUSED) {
            EXPECT_EQ(s.devices[i].dev.snapshot().restarts, 0);
            continue;
        }
        // Where no neighbour table names a unit (loopback), the unit at a
        // role's address is that role's: the swapped pair each get the
        // settings of the role whose address they answer at.
        EXPECT_EQ(s.image_of(s.devices[i].dev).raw, planned(role_of(i)).raw);
        EXPECT_EQ(s.devices[i].dev.snapshot().version, FW_NEW);
        EXPECT_EQ(s.devices[i].dev.snapshot().restarts, kind_of(i) == found::behind ? 1 : 0);
        EXPECT_NE(line_of(done.out, role_of(i)).find("completed"), std::string::npos) << done.out;
    }
    EXPECT_EQ(s.image_of(s.devices[REFUSED].dev).raw, planned(role_of(REFUSED)).raw);
    EXPECT_EQ(line_of(done.out, "spare").find("completed"), std::string::npos) << done.out;
    EXPECT_EQ(s.image_of(s.devices[BLANK].dev).raw, factory_workspace().config.raw);
    std::vector<size_t> planned_units;
    for (size_t i = 0; i < UNITS; ++i)
        if (i != BLANK && i != UNPLANNED)
            planned_units.push_back(i);
    s.expect_one_session_each("commission", planned_units, true);

    // Replace: the blank unit answers at its factory address; the search's
    // assignment gives it the spare's address, where it then serves.
    sim::recorder spare_rec;
    sim::command_port spare_port{s.devices[BLANK].dev, spare_rec};
    std::thread serve([&] {
        if (s.responder.wait_for([](const std::vector<sim::disc_datagram>& got) {
                return std::any_of(got.begin(), got.end(), [](const sim::disc_datagram& g) {
                    return g.word() == sim::SIM_DISC_ASSIGN;
                });
            },
                                 60s))
            spare_port.start_at(ipv4_endpoint(site_host_address(SPARE_ADDRESS), sim::COMMAND_PORT));
    });
    const auto rep = rovd({"site", "replace", plan, "spare", "--mac", unit_mac_text(BLANK), "--adapter", "10.99.0.1",
                           "--yes", "--password-file", s.password});
    serve.join();
    EXPECT_EQ(rep.status, 0) << rep.err << rep.out;
    EXPECT_EQ(s.image_of(s.devices[BLANK].dev).raw, planned("spare").raw);
    EXPECT_EQ(spare_rec.conn_count(), 1u);
    EXPECT_EQ(s.devices[BLANK].dev.snapshot().login_fields.size() - s.logins_seen[BLANK], 1u);
    s.logins_seen[BLANK] = s.devices[BLANK].dev.snapshot().login_fields.size();
    s.expect_one_session_each("replace", {});

    // The second survey: only the refused one is not as planned.
    const auto again = rovd({"site", "survey", plan, "--password-file", s.password});
    EXPECT_EQ(again.status, 1) << again.err << again.out;
    for (size_t i = 0; i < UNITS; ++i) {
        if (i == REFUSED || i == BLANK || i == UNPLANNED)
            continue;
        EXPECT_NE(line_of(again.out, role_of(i)).find("  as planned"), std::string::npos) << again.out;
    }
    EXPECT_NE(line_of(again.out, "spare").find("  as planned"), std::string::npos) << again.out;
    EXPECT_NE(line_of(again.out, role_of(REFUSED)).find("  login refused"), std::string::npos) << again.out;
    spare_port.stop();
}

} // namespace
} // namespace clitest
