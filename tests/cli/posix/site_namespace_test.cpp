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

#include "cli/cli_site.h"
#include "cli/cli_site_record_json.h"
#include "link/discovery.h"
#include "link/worker_ctx.h"
#include "tests/cli/posix/site_namespace_site.h"
#include "tests/cli/rovd_program.h"
#include "tests/cli/site_record_support.h"
#include "tests/namespace_support.h"
#include "tests/sim/sim_monitor_module.h"

namespace clitest {
namespace {

using namespace site_ns;
using namespace std::chrono_literals;

constexpr const char* SITE_CHILD_ENV = "ROVD_CLI_SITE_NS_CHILD";

TEST(RovdSiteNamespace, InANetworkNamespaceOfItsOwn)
{
    testsupport::run_inner_test_in_own_namespace(SITE_CHILD_ENV, "RovdSiteNamespaceInner.*", 240);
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
    // A header, 23 roles, 2 unplanned, then the three drifted name fields
    // and the swapped pair's addresses.
    EXPECT_EQ(lines, 1u + 23u + 2u + 3u + 2u) << table.out;
    for (size_t i : {SWAP_A, SWAP_B})
        EXPECT_NE(table.out.find(role_of(i) + " wan.ip_address: " + s.home[other_of(i)] + " -> " + s.home[i] + "\n"),
                  std::string::npos)
            << table.out;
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

    // A dry run with the search: its record names each role's unit by the
    // MAC its answer gave, and the two devices no role names.
    const auto dry = rovd({"site", "commission", plan, "--dry-run", "--search", "--jobs", "8", "--password-file",
                           s.password});
    EXPECT_EQ(dry.status, 1) << dry.err << dry.out; // the spare's unit is missing
    s.expect_one_session_each("dry run", all_units());
    expect_dry_run_record(s);
    for (size_t i = 0; i < UNITS; ++i)
        EXPECT_EQ(s.devices[i].dev.snapshot().restarts, 0) << "a dry run touches nothing";

    // The unit of the role with a loopback check has its module wired.
    sim::recorder module_rec;
    sim::monitor_module module{module_rec};
    ASSERT_TRUE(module.start_at({site_host_address(s.devices[CHECKED].address), MODULE_PORT}));
    module.edit([](sim::mon_state& st, sim::mon_faults&) {
        montest::wire_loopback_state(st.loopback);
        return 0;
    });
    module.start_io_cycle(montest::TEST_CYCLE_MIN, montest::TEST_CYCLE_MAX);

    // Commission, with the search so each role's unit is known by its MAC:
    // every role but the missing and the refused one to plan. The swapped
    // pair each get their own role's settings, address included, and at
    // their restart each takes its role's address.
    const auto done =
        rovd({"site", "commission", plan, "--search", "--yes", "--jobs", "8", "--password-file", s.password});
    EXPECT_EQ(done.status, 1) << done.err << done.out;
    for (size_t i = 0; i < UNITS; ++i) {
        SCOPED_TRACE(role_of(i));
        if (i == BLANK || i == UNPLANNED || i == REFUSED) {
            EXPECT_EQ(s.devices[i].dev.snapshot().restarts, 0);
            continue;
        }
        const size_t role = other_of(i); // the role whose unit this is
        EXPECT_EQ(s.image_of(s.devices[i].dev).raw, planned(role_of(role), s.home[role]).raw);
        EXPECT_EQ(s.devices.address(i), s.home[role]);
        EXPECT_EQ(s.devices[i].dev.snapshot().version, FW_NEW);
        EXPECT_EQ(s.devices[i].dev.snapshot().restarts, kind_of(i) == found::behind || role != i ? 1 : 0);
        EXPECT_NE(line_of(done.out, role_of(i)).find("completed"), std::string::npos) << done.out;
    }
    for (size_t i : {SWAP_A, SWAP_B}) {
        const std::string line = line_of(done.out, role_of(i));
        EXPECT_NE(line.find("  " + s.home[i] + " "), std::string::npos) << done.out;
        EXPECT_NE(line.find("  moved "), std::string::npos) << done.out;
    }
    EXPECT_EQ(s.image_of(s.devices[REFUSED].dev).raw, planned(role_of(REFUSED), s.home[REFUSED]).raw);
    EXPECT_EQ(line_of(done.out, "spare").find("completed"), std::string::npos) << done.out;
    EXPECT_EQ(s.image_of(s.devices[BLANK].dev).raw, factory_workspace().config.raw);
    std::vector<size_t> planned_units;
    for (size_t i = 0; i < UNITS; ++i)
        if (i != BLANK && i != UNPLANNED)
            planned_units.push_back(i);
    s.expect_one_session_each("commission", all_units(), true);
    module.stop();

    // Its record: every role's entry, the run's members, digests that verify.
    const std::vector<json_value> recs = s.records("-commission.json");
    ASSERT_EQ(recs.size(), 1u);
    const std::string record = s.paths.back();
    expect_run_members(s, recs[0], false,
                       {{"roles", "23"}, {"completed", "21"}, {"failed", "0"}, {"not reached", "2"}, {"unplanned", "2"}});
    expect_commission_roles(s, recs[0]);
    const auto verified = rovd({"site", "verify", record});
    EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
    // The units witness it: as recorded, then one renamed behind the
    // tool's back is named, and only it. The missing role's unit was never
    // found, so the record holds nothing of its own to check; the refused
    // one's (its MAC, from the search) is checked, and it refuses again.
    const std::vector<size_t> read_units = planned_units;
    const auto same = rovd({"site", "verify", record, "--devices", "--password-file", s.password});
    EXPECT_EQ(same.status, 0) << same.out << same.err;
    EXPECT_NE(same.out.find("every one of the 22 devices holds what the record says"), std::string::npos) << same.out;
    s.expect_one_session_each("verify --devices", read_units);
    constexpr size_t RENAMED = 15;
    s.devices[RENAMED].dev.edit(
        [&](sim::device_state& st) { st.image = bytes_of(planned("renamed", s.home[RENAMED])); });
    const auto differ = rovd({"site", "verify", record, "--devices", "--json", "--password-file", s.password});
    EXPECT_EQ(differ.status, 1) << differ.out << differ.err;
    json_value dv;
    std::string why;
    size_t line = 0;
    ASSERT_TRUE(json_parse(differ.out, &dv, &why, &line)) << differ.out;
    EXPECT_EQ(record_text(dv, {"digest"}), "verifies");
    const json_value& differing = *dv.find("devices_differ");
    ASSERT_EQ(differing.items.size(), 1u) << differ.out;
    EXPECT_EQ(record_text(differing.items[0], {"role"}), role_of(RENAMED));
    EXPECT_EQ(record_text(differing.items[0], {"address"}), s.devices[RENAMED].address);
    EXPECT_EQ(record_text(differing.items[0], {"what"}), "settings crc");
    EXPECT_EQ(record_text(differing.items[0], {"recorded"}), image_crc_text(planned(role_of(RENAMED), s.home[RENAMED])));
    EXPECT_EQ(record_text(differing.items[0], {"now"}), image_crc_text(planned("renamed", s.home[RENAMED])));
    s.expect_one_session_each("verify --devices again", read_units);
    s.devices[RENAMED].dev.edit(
        [&](sim::device_state& st) { st.image = bytes_of(planned(role_of(RENAMED), s.home[RENAMED])); });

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
    EXPECT_EQ(s.image_of(s.devices[BLANK].dev).raw, planned("spare", SPARE_ADDRESS).raw);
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
