// The records the namespace test's runs leave, asserted field by field
// from what each simulated unit held and what the plan asks.
#include <regex>

#include "cli/cli_site.h"
#include "config/sha256.h"
#include "ops/image_ops.h"
#include "tests/cli/posix/site_namespace_site.h"
#include "tests/cli/rovd_program.h"
#include "tests/cli/site_record_support.h"

namespace clitest::site_ns {

namespace {

const std::regex UTC_SECOND(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
const std::regex UTC_MILLISECOND(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");

std::string device_type_of(const device_config& image)
{
    const image_field* t = find_image_field("profinet.device_type");
    return t ? field_show(t->rule, image.raw.data() + t->offset) : "<no field>";
}

} // namespace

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
        // Where the unit answers now: a swapped one has taken its role's address.
        EXPECT_EQ(record_text(e, {"address"}), spare ? SPARE_ADDRESS : s.home[i]);
        // The search named every unit that answered by its MAC.
        const std::string null = "<null>";
        EXPECT_EQ(record_text(e, {"mac"}), spare ? null : unit_mac_text(i));
        // What the unit held: a swapped one its role's settings but for the
        // address, which was the other's.
        device_config before = spare ? device_config{} : planned(role, s.home[other_of(i)]);
        if (kind == found::drift) {
            EXPECT_TRUE(set_image_field(before, "basic.device_name", "old-name").ok);
        }
        const device_config after = planned(role, spare ? SPARE_ADDRESS : s.home[i]);
        EXPECT_EQ(record_text(e, {"device_type"}), reached ? device_type_of(before) : null);
        EXPECT_EQ(record_text(e, {"firmware", "before"}), !reached ? null : kind == found::behind ? FW_OLD : FW_NEW);
        EXPECT_EQ(record_text(e, {"firmware", "after"}), reached ? FW_NEW : null);
        EXPECT_EQ(record_text(e, {"settings_crc", "before"}), reached ? image_crc_text(before) : null);
        EXPECT_EQ(record_text(e, {"settings_crc", "after"}), reached ? image_crc_text(after) : null);
        const json_value& changed = *e.find("fields_changed");
        const bool renamed = kind == found::drift, moved = kind == found::swapped;
        ASSERT_EQ(changed.items.size(), renamed || moved ? 1u : 0u);
        if (renamed) {
            EXPECT_EQ(record_text(changed.items[0], {"field"}), "basic.device_name");
            EXPECT_EQ(record_text(changed.items[0], {"before"}), "old-name");
            EXPECT_EQ(record_text(changed.items[0], {"after"}), role);
        }
        if (moved) {
            EXPECT_EQ(record_text(changed.items[0], {"field"}), "wan.ip_address");
            EXPECT_EQ(record_text(changed.items[0], {"before"}), s.home[other_of(i)]);
            EXPECT_EQ(record_text(changed.items[0], {"after"}), s.home[i]);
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
        want.push_back({"settings", renamed || moved ? OPS_TEXT_WRITE_OK : "unchanged"});
        if (moved)
            want.push_back({"address", "answers at " + s.home[i]});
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
                              : moved                  ? "moved"
                              : renamed                ? "settings differ"
                                                       : "as planned";
        EXPECT_EQ(record_text(e, {"verdict"}), verdict);
        EXPECT_EQ(record_text(e, {"outcome"}), reached ? "completed" : "not reached");
    }
}

// The dry run with the search: each role's unit named by the MAC its answer
// gave (a swapped role's at the other's address), the two devices no role
// names with what they hold, digests that verify.
void expect_dry_run_record(SiteInNamespace& s)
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
        EXPECT_EQ(record_text(roles.items[k], {"mac"}), unit_mac_text(i));
        EXPECT_EQ(record_text(roles.items[k], {"address"}), s.home[other_of(i)]);
        if (swapped) {
            EXPECT_EQ(record_text(roles.items[k], {"verdict"}), "moved");
        }
    }
    const json_value& unplanned = *doc.find("unplanned");
    ASSERT_EQ(unplanned.items.size(), 2u);
    for (size_t n = 0; n < 2; ++n) {
        const size_t i = n == 0 ? BLANK : UNPLANNED;
        const json_value& u = unplanned.items[n];
        SCOPED_TRACE(s.home[i]);
        const device_config held = i == BLANK ? factory_workspace().config : planned(role_of(i), s.home[i]);
        EXPECT_EQ(record_text(u, {"address"}), s.home[i]);
        EXPECT_EQ(record_text(u, {"mac"}), unit_mac_text(i));
        EXPECT_EQ(record_text(u, {"device_type"}), device_type_of(held));
        EXPECT_EQ(record_text(u, {"firmware"}), FW_NEW);
        EXPECT_EQ(record_text(u, {"settings_crc"}), image_crc_text(held));
        EXPECT_EQ(record_text(u, {"verdict"}), "not in the plan");
    }
    EXPECT_EQ(rovd({"site", "verify", s.paths.back()}).status, 0);
}

} // namespace clitest::site_ns
