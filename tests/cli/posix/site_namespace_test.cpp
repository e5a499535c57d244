// rovd site on a site of 24 simulated devices inside a network namespace
// this test creates (unshare -rn, lo up, a veth pair with 10.99.0.1/24), so
// the search and the address assignment are real and reach nothing else.
// The site as found: two units swapped, a blank unit on its factory address,
// a role whose unit is missing, an unplanned device, two units a firmware
// behind, three with settings drift and one that refuses the password.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "cli/cli_site.h"
#include "cli/cli_site_record_json.h"
#include "config/image_fields.h"
#include "config/sha256.h"
#include "link/worker_ctx.h"
#include "ops/image_ops.h"
#include "platform/net/sock.h"
#include "platform/text/text.h"
#include "tests/cli/device_frames.h"
#include "tests/cli/rovd_program.h"
#include "tests/cli/site_record_support.h"
#include "tests/link/link_sim_fixture.h"
#include "tests/namespace_support.h"
#include "tests/ops/iocheck/io_check_support.h"
#include "tests/sim/sim_monitor_module.h"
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
constexpr size_t CHECKED = 12; // its role ends with a loopback check on its module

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
        std::ofstream(site / "check.txt", std::ios::binary)
            << "Q01>DI01 Q02>DI02 settle=" << montest::TEST_SETTLE_MS;
        std::string plan = "address,role,mac,firmware,patch,iocheck,basic.device_name\n";
        for (size_t i = 0; i < UNITS; ++i) {
            const found k = kind_of(i);
            // The swapped units hold the other's role, at the other's address.
            const size_t unit = i == SWAP_A ? SWAP_B : i == SWAP_B ? SWAP_A : i;
            device_config image = planned(role_of(unit));
            if (k == found::drift)
                EXPECT_TRUE(set_image_field(image, "basic.device_name", "old-name").ok);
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
            plan += devices[i].address + "," + role_of(i) + "," + mac + "," + FW_NEW + ",fw/list.txt," +
                    (i == CHECKED ? "check.txt" : "") + "," + role_of(i) + "\n";
            role_units.push_back(i);
        }
        plan += std::string(SPARE_ADDRESS) + ",spare,,,,,spare\n";
        role_units.push_back(SIZE_MAX);
        std::ofstream(site / "plan.csv", std::ios::binary) << plan;
        plan_text = plan;
        password = path_utf8(write_password_file(dir.path() / "pw", "pw-ok\n"));
    }
    // The job's connections and logins of each unit since the last call:
    // one of each on a unit the job touched. A unit patched has two: the
    // patch runs in the session the survey opened, and the restart that
    // ends the patch ends that connection too, so the version read and the
    // settings after it need the one session more.
    void expect_one_session_each(const char* job, const std::vector<size_t>& touched, bool patched = false)
    {
        SCOPED_TRACE(job);
        for (size_t i = 0; i < UNITS; ++i) {
            const size_t t = std::find(touched.begin(), touched.end(), i) == touched.end() ? 0u
                             : patched && kind_of(i) == found::behind                    ? 2u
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

    // The records of the runs so far whose name has `kind` (e.g.
    // "-commission.json"), read.
    std::vector<json_value> records(const std::string& kind) const
    {
        std::vector<json_value> out;
        for (const auto& e : fs::directory_iterator(site / "records")) {
            const std::string name = e.path().filename().string();
            if (name.size() < kind.size() || name.compare(name.size() - kind.size(), kind.size(), kind) != 0)
                continue;
            json_value v;
            std::string why;
            size_t line = 0;
            EXPECT_TRUE(json_parse(testsupport::read_file(e.path()), &v, &why, &line)) << why;
            out.push_back(std::move(v));
            paths.push_back(path_utf8(e.path()));
        }
        return out;
    }

    testsupport::temp_dir dir;
    const fs::path site = dir.path() / "site";
    std::string plan_text;
    std::vector<size_t> role_units; // per role in plan order, the unit at its address (SIZE_MAX: none)
    mutable std::vector<std::string> paths; // of the records read
    sim::fleet devices;
    sim::disc_responder responder;
    std::string password;
    size_t conns_seen[UNITS] = {}, logins_seen[UNITS] = {};
};

const std::regex UTC_SECOND(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
const std::regex UTC_MILLISECOND(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");

std::string device_type_of(const device_config& image)
{
    const image_field* t = find_image_field("profinet.device_type");
    return t ? field_show(t->rule, image.raw.data() + t->offset) : "<no field>";
}

// The run's own members: its plan, program, host, times and counts.
void expect_run_members(const SiteInNamespace& s, const json_value& doc, bool dry_run,
                        std::initializer_list<std::pair<const char*, const char*>> counts)
{
    EXPECT_EQ(record_text(doc, {"run"}), "commission");
    EXPECT_EQ(doc.find("dry_run")->flag, dry_run);
    EXPECT_FALSE(doc.find("interrupted")->flag);
    EXPECT_EQ(record_text(doc, {"plan", "sha256"}), sha256_hex(s.plan_text));
    EXPECT_EQ(record_text(doc, {"plan", "file"}), path_utf8(fs::canonical(s.site / "plan.csv")));
    EXPECT_EQ(record_text(doc, {"program"}).rfind("rovd ", 0), 0u);
    EXPECT_NE(record_text(doc, {"host"}), "");
    EXPECT_TRUE(std::regex_match(record_text(doc, {"started"}), UTC_SECOND)) << record_text(doc, {"started"});
    EXPECT_TRUE(std::regex_match(record_text(doc, {"ended"}), UTC_SECOND)) << record_text(doc, {"ended"});
    EXPECT_LE(record_text(doc, {"started"}), record_text(doc, {"ended"}));
    for (const auto& [name, n] : counts)
        EXPECT_EQ(record_text(doc, {"counts", name}), n) << name;
}

// What the commission run's record says of each role, field by field,
// from what each unit held before the run and what the plan asks.
void expect_commission_roles(SiteInNamespace& s, const json_value& doc)
{
    const json_value* roles = doc.find("roles");
    ASSERT_NE(roles, nullptr);
    ASSERT_EQ(roles->items.size(), s.role_units.size());
    std::vector<std::string> plan_lines;
    for (size_t at = 0; at < s.plan_text.size();) {
        const size_t end = s.plan_text.find('\n', at);
        plan_lines.push_back(s.plan_text.substr(at, end - at));
        at = end + 1;
    }
    for (size_t k = 0; k < roles->items.size(); ++k) {
        const json_value& e = roles->items[k];
        const size_t i = s.role_units[k];
        const bool spare = i == SIZE_MAX;
        const found kind = spare ? found::as_planned : kind_of(i);
        const std::string role = spare ? "spare" : role_of(i);
        SCOPED_TRACE(role);
        const bool reached = !spare && kind != found::refused;
        EXPECT_EQ(record_text(e, {"role"}), role);
        EXPECT_EQ(record_text(e, {"row", "line"}), std::to_string(k + 2));
        EXPECT_EQ(record_text(e, {"row", "text"}), plan_lines[k + 1]);
        EXPECT_EQ(record_text(e, {"address"}), spare ? SPARE_ADDRESS : s.devices[i].address);
        // Without a search no neighbour table names a unit on loopback.
        EXPECT_EQ(record_text(e, {"mac"}), "<null>");
        // What the unit held: the swapped pair the other's settings.
        const size_t held_by = kind == found::swapped ? (i == SWAP_A ? SWAP_B : SWAP_A) : i;
        device_config before = spare ? device_config{} : planned(role_of(held_by));
        if (kind == found::drift)
            EXPECT_TRUE(set_image_field(before, "basic.device_name", "old-name").ok);
        const device_config after = planned(role);
        const std::string null = "<null>";
        EXPECT_EQ(record_text(e, {"device_type"}), reached ? device_type_of(before) : null);
        EXPECT_EQ(record_text(e, {"firmware", "before"}), !reached ? null : kind == found::behind ? FW_OLD : FW_NEW);
        EXPECT_EQ(record_text(e, {"firmware", "after"}), reached ? FW_NEW : null);
        EXPECT_EQ(record_text(e, {"settings_crc", "before"}), reached ? image_crc_text(before) : null);
        EXPECT_EQ(record_text(e, {"settings_crc", "after"}), reached ? image_crc_text(after) : null);
        const json_value& changed = *e.find("fields_changed");
        const bool renamed = kind == found::drift || kind == found::swapped;
        ASSERT_EQ(changed.items.size(), renamed ? 1u : 0u);
        if (renamed) {
            EXPECT_EQ(record_text(changed.items[0], {"field"}), "basic.device_name");
            EXPECT_EQ(record_text(changed.items[0], {"before"}), kind == found::drift ? "old-name" : role_of(held_by));
            EXPECT_EQ(record_text(changed.items[0], {"after"}), role);
        }
        // The steps each role needs, each with its state, status and time.
        struct want_step {
            const char* name;
            std::string status;
        };
        std::vector<want_step> want;
        // A unit never read has no firmware known to be the planned one
        // (the spare's row asks for none).
        if (kind == found::behind || (!reached && !spare))
            want = {{"firmware", "device indx=0 Name=<" + role + "> OK"}, {"version", FW_NEW}};
        want.push_back({"settings", renamed ? OPS_TEXT_WRITE_OK : "unchanged"});
        if (i == CHECKED)
            want.push_back({"loopback check", "passed (completed, outputs set to 0)"});
        const json_value& steps = *e.find("steps");
        ASSERT_EQ(steps.items.size(), want.size());
        for (size_t n = 0; n < want.size(); ++n) {
            const json_value& st = steps.items[n];
            SCOPED_TRACE(want[n].name);
            EXPECT_EQ(record_text(st, {"name"}), want[n].name);
            EXPECT_EQ(record_text(st, {"state"}), reached ? "done" : "skipped");
            if (reached) {
                EXPECT_EQ(record_text(st, {"status"}), want[n].status);
                EXPECT_TRUE(std::regex_match(record_text(st, {"at"}), UTC_MILLISECOND)) << record_text(st, {"at"});
            } else {
                EXPECT_EQ(record_text(st, {"at"}), null);
            }
            EXPECT_TRUE(std::regex_match(record_text(st, {"seconds"}), std::regex(R"(\d+\.\d{3})")));
        }
        // The loopback verdict per channel, each naming the check's report.
        const json_value& loop = *e.find("loopback");
        ASSERT_EQ(loop.items.size(), i == CHECKED ? 2u : 0u);
        for (size_t n = 0; n < loop.items.size(); ++n) {
            EXPECT_EQ(record_text(loop.items[n], {"channel"}), n == 0 ? "DI01" : "DI02");
            EXPECT_EQ(record_text(loop.items[n], {"verdict"}), "pass");
            const std::string csv = record_text(loop.items[n], {"report", "csv"});
            EXPECT_TRUE(std::regex_match(csv, std::regex(R"(records/io_check_\d{8}_\d{6}_\d{3}\.csv)"))) << csv;
            EXPECT_NE(testsupport::read_file(s.site / csv).find("DI01"), std::string::npos) << csv;
            EXPECT_TRUE(fs::is_regular_file(s.site / record_text(loop.items[n], {"report", "pdf"})));
        }
        const char* verdict = spare                    ? "missing"
                              : kind == found::refused ? "login refused"
                              : kind == found::behind  ? "firmware differs"
                              : renamed                ? "settings differ"
                                                       : "as planned";
        EXPECT_EQ(record_text(e, {"verdict"}), verdict);
        EXPECT_EQ(record_text(e, {"outcome"}), reached ? "completed" : "not reached");
    }
}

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

    // A dry run with the search: its record names each role's unit by the
    // MAC its answer gave, and the two devices no role names.
    const auto dry = rovd({"site", "commission", plan, "--dry-run", "--search", "--jobs", "8", "--password-file",
                           s.password});
    EXPECT_EQ(dry.status, 1) << dry.err << dry.out; // the spare's unit is missing
    s.expect_one_session_each("dry run", all_units());
    {
        const std::vector<json_value> recs = s.records("-commission-dry-run.json");
        ASSERT_EQ(recs.size(), 1u);
        const json_value& doc = recs[0];
        expect_run_members(s, doc, true,
                           {{"roles", "23"}, {"would run", "21"}, {"not reached", "2"}, {"unplanned", "2"}});
        const json_value& roles = *doc.find("roles");
        ASSERT_EQ(roles.items.size(), s.role_units.size());
        for (size_t k = 0; k + 1 < roles.items.size(); ++k) {
            const size_t i = s.role_units[k];
            SCOPED_TRACE(role_of(i));
            // A swapped role's unit is its own, at the other's address.
            const bool swapped = kind_of(i) == found::swapped;
            const size_t at = swapped ? (i == SWAP_A ? SWAP_B : SWAP_A) : i;
            EXPECT_EQ(record_text(roles.items[k], {"mac"}), unit_mac_text(i));
            EXPECT_EQ(record_text(roles.items[k], {"address"}), s.devices[at].address);
            if (swapped)
                EXPECT_EQ(record_text(roles.items[k], {"verdict"}), "moved");
        }
        const json_value& unplanned = *doc.find("unplanned");
        ASSERT_EQ(unplanned.items.size(), 2u);
        for (size_t n = 0; n < 2; ++n) {
            const size_t i = n == 0 ? BLANK : UNPLANNED;
            const json_value& u = unplanned.items[n];
            SCOPED_TRACE(s.devices[i].address);
            const device_config held = i == BLANK ? factory_workspace().config : planned(role_of(i));
            EXPECT_EQ(record_text(u, {"address"}), s.devices[i].address);
            EXPECT_EQ(record_text(u, {"mac"}), unit_mac_text(i));
            EXPECT_EQ(record_text(u, {"device_type"}), device_type_of(held));
            EXPECT_EQ(record_text(u, {"firmware"}), FW_NEW);
            EXPECT_EQ(record_text(u, {"settings_crc"}), image_crc_text(held));
            EXPECT_EQ(record_text(u, {"verdict"}), "not in the plan");
        }
        EXPECT_EQ(rovd({"site", "verify", s.paths.back()}).status, 0);
    }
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
    module.stop();

    // Its record: every role's entry, the run's members, digests that verify.
    const std::vector<json_value> recs = s.records("-commission.json");
    ASSERT_EQ(recs.size(), 1u);
    const std::string record = s.paths.back();
    expect_run_members(s, recs[0], false,
                       {{"roles", "23"}, {"completed", "21"}, {"failed", "0"}, {"not reached", "2"}, {"unplanned", "0"}});
    expect_commission_roles(s, recs[0]);
    const auto verified = rovd({"site", "verify", record});
    EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
    // The units witness it: as recorded, then one renamed behind the
    // tool's back is named, and only it. The refused and the missing role's
    // units were never read, so the record holds nothing of theirs to check.
    std::vector<size_t> read_units;
    for (size_t i : planned_units)
        if (i != REFUSED)
            read_units.push_back(i);
    const auto same = rovd({"site", "verify", record, "--devices", "--password-file", s.password});
    EXPECT_EQ(same.status, 0) << same.out << same.err;
    EXPECT_NE(same.out.find("every one of the 21 devices holds what the record says"), std::string::npos) << same.out;
    s.expect_one_session_each("verify --devices", read_units);
    constexpr size_t RENAMED = 15;
    s.devices[RENAMED].dev.edit([&](sim::device_state& st) { st.image = bytes_of(planned("renamed")); });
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
    EXPECT_EQ(record_text(differing.items[0], {"recorded"}), image_crc_text(planned(role_of(RENAMED))));
    EXPECT_EQ(record_text(differing.items[0], {"now"}), image_crc_text(planned("renamed")));
    s.expect_one_session_each("verify --devices again", read_units);
    s.devices[RENAMED].dev.edit([&](sim::device_state& st) { st.image = bytes_of(planned(role_of(RENAMED))); });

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
