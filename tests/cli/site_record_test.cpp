// The record a site run leaves in the plan folder's records/: every role's
// entry field by field after a commission of simulated devices on loopback,
// its digests verified, a one-byte edit of each kind of field named by
// entry, a device changed behind the record's back named alone by
// --devices, dry and stopped runs marked, and two runs in one second kept
// apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <span>
#include <sstream>

#include "cli/cli_site.h"
#include "cli/cli_site_record.h"
#include "cli/cli_site_record_json.h"
#include "config/field_rules.h"
#include "config/image_fields.h"
#include "config/sha256.h"
#include "tests/cli/device_frames.h"
#include "tests/cli/rovd_program.h"
#include "tests/cli/site_record_support.h"
#include "tests/link/link_sim_fixture.h"
#include "tests/sim/sim_fleet.h"
#include "tests/spawned_program.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

constexpr const char* FIRMWARE = "RK7300 V2.0.0";
constexpr uint32_t CODE_WRITE_CONFIG = 5;

class SiteRecord : public ::testing::Test {
public:
    // Builds a plan of n roles whose devices already hold their planned names and firmware, so a
    // commission changes nothing until a test renames a device first. A failed ASSERT here returns
    // only from this helper, not from the calling test.
    void start(size_t n)
    {
        ASSERT_TRUE(devices.start(linktest::current_test_key(), n)) << "no loopback addresses free";
        fs::create_directories(site);
        write_dev(site / "template.dev", factory_workspace().config);
        plan_text = "address,role,firmware,basic.device_name\n";
        for (size_t i = 0; i < n; ++i) {
            set_name(i, "unit-" + std::to_string(i));
            devices[i].dev.edit([](sim::device_state& s) { s.version = FIRMWARE; });
            // Device 0's row, for example, reads "<address>,unit-0,RK7300 V2.0.0,unit-0".
            plan_text += devices[i].address + ",unit-" + std::to_string(i) + "," + FIRMWARE + ",unit-" +
                         std::to_string(i) + "\n";
        }
        // Written in binary so no newline is translated; the record's plan digest is compared with
        // sha256 of these exact bytes.
        std::ofstream(site / "plan.csv", std::ios::binary) << plan_text;
    }
    // Uses EXPECT because a function returning a value cannot use ASSERT; the image is returned
    // even if the set fails.
    static device_config named(const std::string& name)
    {
        device_config cfg = factory_workspace().config;
        EXPECT_TRUE(set_image_field(cfg, "basic.device_name", name).ok);
        return cfg;
    }
    void set_name(size_t i, const std::string& name)
    {
        devices[i].dev.edit([&](sim::device_state& s) { s.image = bytes_of(named(name)); });
    }
    // Only the .json records are listed, sorted so indices are stable across calls. The list is
    // empty while no run has made the records folder.
    std::vector<fs::path> records() const
    {
        std::vector<fs::path> out;
        if (fs::exists(site / "records"))
            for (const auto& e : fs::directory_iterator(site / "records"))
                if (e.path().extension() == ".json")
                    out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }
    // On a parse failure the test fails with the reason and line, but the partly filled value is
    // still returned.
    static json_value parsed(const fs::path& p)
    {
        json_value v;
        std::string why;
        size_t line = 0;
        EXPECT_TRUE(json_parse(testsupport::read_file(p), &v, &why, &line)) << why << " at line " << line;
        return v;
    }
    testsupport::temp_dir dir;
    // dir is declared above site, so it is built first and dir.path() is ready when site is
    // initialised.
    const fs::path site = dir.path() / "site";
    std::string plan_text;
    sim::fleet devices;
};

TEST_F(SiteRecord, CommissionRecordHoldsEveryRoleAndItsDigestsVerify)
{
    start(3);
    // Only device 0 differs from its role, so it alone should show a changed field. --jobs 2 runs
    // roles in parallel, yet the record below must still list them in plan order.
    set_name(0, "old-name");
    const auto r = rovd({"site", "commission", path_utf8(site), "--yes", "--jobs", "2"});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    const auto recs = records();
    ASSERT_EQ(recs.size(), 1u);
    // The path of the record written is announced on stderr.
    EXPECT_NE(r.err.find(path_utf8(recs[0])), std::string::npos) << r.err;
    const json_value doc = parsed(recs[0]);
    EXPECT_EQ(record_text(doc, {"run"}), "commission");
    EXPECT_FALSE(doc.find("dry_run")->flag);
    EXPECT_FALSE(doc.find("interrupted")->flag);
    EXPECT_EQ(record_text(doc, {"plan", "sha256"}), sha256_hex(plan_text));
    EXPECT_EQ(record_text(doc, {"program"}).rfind("rovd ", 0), 0u);
    EXPECT_FALSE(record_text(doc, {"host"}).empty());
    // Run times are whole-second UTC stamps; being fixed width, they compare correctly as strings
    // below.
    const std::regex utc(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
    EXPECT_TRUE(std::regex_match(record_text(doc, {"started"}), utc)) << record_text(doc, {"started"});
    EXPECT_TRUE(std::regex_match(record_text(doc, {"ended"}), utc)) << record_text(doc, {"ended"});
    EXPECT_LE(record_text(doc, {"started"}), record_text(doc, {"ended"}));
    EXPECT_EQ(record_text(doc, {"counts", "roles"}), "3");
    EXPECT_EQ(record_text(doc, {"counts", "completed"}), "3");
    EXPECT_EQ(record_text(doc, {"counts", "failed"}), "0");
    const image_field* type = find_image_field("profinet.device_type");
    ASSERT_NE(type, nullptr);
    // plan_lines[0] is the header, so role i's row text is plan_lines[i + 1].
    const std::vector<std::string> plan_lines = [&] {
        std::vector<std::string> l;
        std::istringstream in(plan_text);
        for (std::string s; std::getline(in, s);)
            l.push_back(s);
        return l;
    }();
    const json_value& roles = *doc.find("roles");
    ASSERT_EQ(roles.items.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const json_value& e = roles.items[i];
        // What the device held before the run: device 0 was renamed, and the others already
        // matched.
        const device_config before = i == 0 ? named("old-name") : named("unit-" + std::to_string(i));
        const device_config after = named("unit-" + std::to_string(i));
        EXPECT_EQ(record_text(e, {"role"}), "unit-" + std::to_string(i));
        EXPECT_EQ(record_text(e, {"row", "line"}), std::to_string(i + 2));
        EXPECT_EQ(record_text(e, {"row", "text"}), plan_lines[i + 1]);
        EXPECT_EQ(record_text(e, {"address"}), devices[i].address);
        // A loopback peer gives no MAC, so only the member's presence is required, not its value.
        ASSERT_NE(e.find("mac"), nullptr); // a loopback peer has no neighbour entry: null
        // The expected device type is read from the before image at the field's offset, shown by
        // its rule.
        EXPECT_EQ(record_text(e, {"device_type"}), field_show(type->rule, before.raw.data() + type->offset));
        EXPECT_EQ(record_text(e, {"firmware", "before"}), FIRMWARE);
        EXPECT_EQ(record_text(e, {"firmware", "after"}), FIRMWARE);
        EXPECT_EQ(record_text(e, {"settings_crc", "before"}), image_crc_text(before));
        EXPECT_EQ(record_text(e, {"settings_crc", "after"}), image_crc_text(after));
        const json_value& changed = *e.find("fields_changed");
        // Only role 0 changed a field; the others list none.
        ASSERT_EQ(changed.items.size(), i == 0 ? 1u : 0u);
        if (i == 0) {
            EXPECT_EQ(record_text(changed.items[0], {"field"}), "basic.device_name");
            EXPECT_EQ(record_text(changed.items[0], {"before"}), "old-name");
            EXPECT_EQ(record_text(changed.items[0], {"after"}), "unit-0");
        }
        const json_value& steps = *e.find("steps");
        ASSERT_EQ(steps.items.size(), 1u);
        EXPECT_EQ(record_text(steps.items[0], {"name"}), "settings");
        EXPECT_EQ(record_text(steps.items[0], {"state"}), "done");
        // The settings step's status is "unchanged" exactly for the roles that needed no write,
        // i.e. every role but 0.
        EXPECT_EQ(record_text(steps.items[0], {"status"}) == "unchanged", i != 0);
        EXPECT_TRUE(std::regex_match(record_text(steps.items[0], {"seconds"}), std::regex(R"(\d+\.\d{3})")));
        // Its time of day, within the run's.
        const std::string at = record_text(steps.items[0], {"at"});
        EXPECT_TRUE(std::regex_match(at, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)"))) << at;
        // Only the first 19 characters (to whole seconds) are compared, since the step's time
        // carries milliseconds and the run's times do not.
        EXPECT_GE(at.substr(0, 19), record_text(doc, {"started"}).substr(0, 19));
        EXPECT_LE(at.substr(0, 19), record_text(doc, {"ended"}).substr(0, 19));
        EXPECT_EQ(record_text(e, {"outcome"}), "completed");
    }
    // The untouched record must verify, with exit status 0.
    const auto v = rovd({"site", "verify", path_utf8(recs[0])});
    EXPECT_EQ(v.status, 0) << v.out << v.err;
    EXPECT_NE(v.out.find("digests verify"), std::string::npos) << v.out;
}

// One byte changed in each kind of field: verify names that entry and no
// other, exit status 1.
struct edit_case {
    // Label for the trace only.
    const char* what;
    const char* line_has; // picks the file's line
    const char* after;    // the byte changed is the first one after this, in that line
    const char* entry;    // what verify names
};

// Each case's edit of the record file, one at a time: verify (as text and
// as JSON) names that entry alone; the file as written verifies again.
void expect_each_edit_named(const fs::path& rec, std::span<const edit_case> cases)
{
    // Every case edits a fresh copy of this text, so each verify sees exactly one changed byte.
    const std::string original = testsupport::read_file(rec);
    for (const edit_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string edited = original;
        const size_t line = edited.find(c.line_has);
        ASSERT_NE(line, std::string::npos);
        // The search for `after` starts at the beginning of the line holding line_has. If no
        // newline precedes it, rfind gives npos and npos + 1 wraps to 0, the start of the file.
        const size_t at = edited.find(c.after, edited.rfind('\n', line) + 1);
        ASSERT_NE(at, std::string::npos);
        char& b = edited[at + std::strlen(c.after)];
        // Each rule yields a byte different from the old one. '1' becomes '2', because the digit
        // rule would give '1' again; 'f' or 't' becomes 'x'; any other digit becomes '1'; 'a'
        // becomes 'b'; anything else becomes 'a'.
        b = b == '1' ? '2' : b == 'f' || b == 't' ? 'x' : std::isdigit(static_cast<unsigned char>(b)) ? '1' : b == 'a' ? 'b' : 'a';
        std::ofstream(rec, std::ios::binary | std::ios::trunc) << edited;
        const auto v = rovd({"site", "verify", path_utf8(rec)});
        EXPECT_EQ(v.status, 1) << v.out;
        // The text output names the entry as "changed: <entry>:".
        EXPECT_NE(v.out.find(std::string("changed: ") + c.entry + ":"), std::string::npos) << v.out;
        // Exactly one newline means exactly one entry is reported.
        EXPECT_EQ(std::count(v.out.begin(), v.out.end(), '\n'), 1) << "one entry named: " << v.out;
        const auto j = rovd({"site", "verify", path_utf8(rec), "--json"});
        json_value jv;
        std::string why;
        size_t jl = 0;
        ASSERT_TRUE(json_parse(j.out, &jv, &why, &jl)) << j.out;
        EXPECT_FALSE(jv.find("ok")->flag);
        // The --json output must agree, naming the same single entry.
        ASSERT_EQ(jv.find("changed")->items.size(), 1u);
        EXPECT_EQ(record_text(jv.find("changed")->items[0], {"entry"}), c.entry);
    }
    // Restoring the file must make verify pass again, showing that the edits, not the file itself,
    // caused the failures.
    std::ofstream(rec, std::ios::binary | std::ios::trunc) << original;
    EXPECT_EQ(rovd({"site", "verify", path_utf8(rec)}).status, 0);
}

TEST_F(SiteRecord, AnyOneByteEditIsNamedByItsEntry)
{
    start(2);
    // Renaming device 1 gives unit-1 a fields_changed entry to edit.
    set_name(1, "old-name");
    ASSERT_EQ(rovd({"site", "commission", path_utf8(site), "--yes"}).status, 0);
    ASSERT_EQ(records().size(), 1u);
    // For example, unit-1's row line is 3, so the digit after "line": becomes '1'. The role digest
    // case hits the first string in the digests' roles array, which belongs to unit-0.
    const edit_case cases[] = {
        {"a role's address", "\"role\":\"unit-1\"", "\"address\":\"127.", "role unit-1"},
        {"a role's row text", "\"role\":\"unit-0\"", "\"text\":\"", "role unit-0"},
        {"a role's row line", "\"role\":\"unit-1\"", "\"line\":", "role unit-1"},
        {"a role's firmware after", "\"role\":\"unit-0\"", "\"after\":\"RK7300 V", "role unit-0"},
        {"a role's settings CRC", "\"role\":\"unit-1\"", "\"settings_crc\":{\"before\":\"", "role unit-1"},
        {"a role's changed field", "\"role\":\"unit-1\"", "\"fields_changed\":[{\"field\":\"basic.device_name\",\"before\":\"",
         "role unit-1"},
        {"a step's status", "\"role\":\"unit-0\"", "\"status\":\"", "role unit-0"},
        {"a step's time", "\"role\":\"unit-1\"", "\"seconds\":", "role unit-1"},
        {"a step's time of day", "\"role\":\"unit-0\"", "\"at\":\"20", "role unit-0"},
        {"a role's outcome", "\"role\":\"unit-1\"", "\"outcome\":\"", "role unit-1"},
        {"a boolean", "\"interrupted\":", "\"interrupted\":", "interrupted"},
        {"the plan's digest", "\"plan\":", "\"sha256\":\"", "plan"},
        {"the host", "\"host\":", "\"host\":\"", "host"},
        {"the start time", "\"started\":", "\"started\":\"", "started"},
        {"a count", "\"counts\":", "\"completed\":", "counts"},
        {"a role's digest", "\"digests\":", "\"roles\":[\"", "role unit-0"},
        {"the digest", "\"digest\":", "\"digest\":\"", "digest"},
    };
    expect_each_edit_named(records()[0], cases);
}

// The kinds of field a commission on loopback cannot give (a device a
// search found that no role names, a loopback check's verdicts and its
// report), in a record made of a run's result as commission makes it.
TEST_F(SiteRecord, EditsOfUnplannedDevicesAndLoopbackReportsAreNamedToo)
{
    start(1);
    site_plan plan;
    std::vector<plan_problem> problems;
    // Loads the plan written by start(1) in-process, so the role can point at it.
    ASSERT_TRUE(load_site_plan(path_utf8(site), field_reading::strict, &plan, &problems));
    site_survey s;
    role_result r;
    r.plan = &plan.roles[0];
    r.address = plan.roles[0].address;
    // A step given an explicit time of day, which commission on loopback would otherwise stamp
    // itself.
    r.steps.push_back({"loopback check", step_state::done, "passed (completed, outputs set to 0)", 1.25,
                       "2026-03-04T05:06:07.089Z"});
    r.loopback = {{"DI01", "PASS"}, {"DI02", "PASS"}};
    r.report = {"records/io_check_20260304_050607_089.csv", "records/io_check_20260304_050607_089.pdf"};
    r.completed = true;
    s.roles.push_back(std::move(r));
    // Two unplanned devices sharing one MAC; they are told apart in verify's names by address.
    for (const char* address : {"127.0.0.7", "127.0.0.8"}) {
        role_result u;
        u.address = address;
        u.mac = "02:00:00:00:5e:10";
        u.firmware_before = FIRMWARE;
        u.crc_before = "1A2B";
        u.verdict = site_verdict::not_in_plan;
        s.unplanned.push_back(std::move(u));
    }
    // Builds the document in-process, as commission does, not as a dry run, stamped with the
    // current time.
    const json_value doc = site_record_run(plan, "commission", false).document(s, false, std::time(nullptr));
    fs::create_directories(site / "records");
    const fs::path rec = site / "records" / "made.json";
    // Serialised with site_record_text so the file is in the same form a run writes.
    std::ofstream(rec, std::ios::binary) << site_record_text(doc);
    // The made record must verify before any edit.
    ASSERT_EQ(rovd({"site", "verify", path_utf8(rec)}).status, 0);
    const json_value back = parsed(rec);
    const json_value& unplanned = *back.find("unplanned");
    ASSERT_EQ(unplanned.items.size(), 2u);
    EXPECT_EQ(record_text(unplanned.items[1], {"address"}), "127.0.0.8");
    EXPECT_EQ(record_text(unplanned.items[1], {"mac"}), "02:00:00:00:5e:10");
    EXPECT_EQ(record_text(unplanned.items[1], {"verdict"}), "not in the plan");
    EXPECT_EQ(record_text(back, {"counts", "unplanned"}), "2");
    const edit_case cases[] = {
        {"a loopback verdict", "\"role\":\"unit-0\"", "\"verdict\":\"PA", "role unit-0"},
        {"a loopback report's path", "\"role\":\"unit-0\"", "\"channel\":\"DI02\",\"verdict\":\"PASS\",\"report\":{\"csv\":\"records/io_check_2",
         "role unit-0"},
        {"a loopback report's PDF", "\"role\":\"unit-0\"", "\"pdf\":\"records/io_check_2", "role unit-0"},
        {"an unplanned device's address", "\"address\":\"127.0.0.8\"", "\"address\":\"127.0.0.", "unplanned 127.0.0.1"},
        {"an unplanned device's MAC", "\"address\":\"127.0.0.7\"", "\"mac\":\"02:00:00:00:5e:1", "unplanned 127.0.0.7"},
        {"an unplanned device's settings CRC", "\"address\":\"127.0.0.8\"", "\"settings_crc\":\"", "unplanned 127.0.0.8"},
        {"an unplanned device's digest", "\"digests\":", "\"unplanned\":[\"", "unplanned 127.0.0.7"},
        {"the unplanned count", "\"counts\":", "\"unplanned\":", "counts"},
    };
    expect_each_edit_named(rec, cases);
}

TEST_F(SiteRecord, DevicesNamesTheOneChangedBehindTheRecordsBack)
{
    // After the commission, verify --devices reads each device's current state and compares it
    // with the record.
    start(3);
    ASSERT_EQ(rovd({"site", "commission", path_utf8(site), "--yes"}).status, 0);
    const fs::path rec = records().at(0);
    const auto same = rovd({"site", "verify", path_utf8(rec), "--devices"});
    EXPECT_EQ(same.status, 0) << same.out << same.err;
    EXPECT_NE(same.out.find("every one of the 3 devices holds what the record says"), std::string::npos) << same.out;
    // Renamed after the record was written, so the file still verifies but device 1 no longer
    // matches it.
    set_name(1, "renamed");
    const auto v = rovd({"site", "verify", path_utf8(rec), "--devices", "--json"});
    EXPECT_EQ(v.status, 1) << v.out << v.err;
    json_value jv;
    std::string why;
    size_t line = 0;
    ASSERT_TRUE(json_parse(v.out, &jv, &why, &line)) << v.out;
    // The file's digest still verifies; only the device comparison fails.
    EXPECT_EQ(record_text(jv, {"digest"}), "verifies");
    const json_value& differ = *jv.find("devices_differ");
    ASSERT_EQ(differ.items.size(), 1u) << v.out;
    EXPECT_EQ(record_text(differ.items[0], {"role"}), "unit-1");
    EXPECT_EQ(record_text(differ.items[0], {"what"}), "settings crc");
    // "now" is the CRC of the image the device holds, i.e. the renamed one.
    EXPECT_EQ(record_text(differ.items[0], {"now"}), image_crc_text(named("renamed")));
    // Verifying writes nothing to a device.
    for (size_t i = 0; i < 3; ++i) {
        // codes(i) is the list of codes device i received; none may be the settings write.
        const auto c = devices.codes(i);
        EXPECT_EQ(std::count(c.begin(), c.end(), CODE_WRITE_CONFIG), 0);
    }
}

TEST_F(SiteRecord, DryRunsAreMarkedAndRunsInOneSecondKeepTheirOwnRecords)
{
    start(2);
    // Device 0 differs from its role, so a dry run has something it would write.
    set_name(0, "old-name");
    // Dry runs are quick: a few pairs at once until one pair began in the
    // same second (nearly always the first).
    bool same_second = false;
    size_t runs = 0;
    // At most 5 attempts; each pair of runs adds two records, which is what runs counts.
    for (int attempt = 0; attempt < 5 && !same_second; ++attempt) {
        const fs::path o1 = dir.path() / "o1", e1 = dir.path() / "e1", o2 = dir.path() / "o2", e2 = dir.path() / "e2";
        const auto p1 = testsupport::spawn_program({ROVD_CLI_PROGRAM, "site", "commission", path_utf8(site), "--dry-run"},
                                                   o1.string(), e1.string());
        const auto p2 = testsupport::spawn_program({ROVD_CLI_PROGRAM, "site", "commission", path_utf8(site), "--dry-run"},
                                                   o2.string(), e2.string());
        ASSERT_GT(p1, 0);
        ASSERT_GT(p2, 0);
        // Each dry run gets up to 60 seconds and must exit 0.
        EXPECT_EQ(testsupport::wait_program(p1, std::chrono::seconds(60)), 0) << testsupport::read_file(e1);
        EXPECT_EQ(testsupport::wait_program(p2, std::chrono::seconds(60)), 0) << testsupport::read_file(e2);
        runs += 2;
        std::set<std::string> starts;
        for (const fs::path& p : records())
            starts.insert(record_text(parsed(p), {"started"}));
        // Fewer distinct start stamps than record files means two runs began in one second yet
        // still left separate files.
        same_second = starts.size() < records().size();
    }
    EXPECT_TRUE(same_second) << "no two runs began in one second";
    const auto recs = records();
    // Every run left its own record; none overwrote another.
    ASSERT_EQ(recs.size(), runs);
    for (const fs::path& p : recs) {
        SCOPED_TRACE(p.filename().string());
        EXPECT_NE(p.filename().string().find("-dry-run"), std::string::npos);
        const json_value doc = parsed(p);
        EXPECT_TRUE(doc.find("dry_run")->flag);
        // Both roles are counted as ones that would run.
        EXPECT_EQ(record_text(doc, {"counts", "would run"}), "2");
        EXPECT_EQ(rovd({"site", "verify", path_utf8(p)}).status, 0);
    }
    // Dry runs must not send the settings write to any device.
    for (size_t i = 0; i < 2; ++i) {
        const auto c = devices.codes(i);
        EXPECT_EQ(std::count(c.begin(), c.end(), CODE_WRITE_CONFIG), 0);
    }
}

TEST_F(SiteRecord, AStoppedRunIsMarkedInterrupted)
{
    start(2);
    // Both devices are renamed, so both roles need a write. With --jobs 1, unit-1 waits behind
    // unit-0.
    set_name(0, "old-name");
    set_name(1, "old-name");
    // Holds device 0's reply to the settings write for 2000 ms, leaving time to stop the program
    // mid-run.
    sim::fault slow;
    slow.on_code = CODE_WRITE_CONFIG;
    slow.delay_ms = 2000;
    devices[0].port.faults().add(slow);
    const fs::path out = dir.path() / "out", err = dir.path() / "err";
    const auto pid = testsupport::spawn_program(
        {ROVD_CLI_PROGRAM, "site", "commission", path_utf8(site), "--yes", "--jobs", "1"}, out.string(), err.string());
    ASSERT_GT(pid, 0);
    // Waits until device 0 has received a frame of at least 4 bytes whose first byte is the write
    // code and whose second is 0.
    const bool reached = devices[0].rec.wait_for(
        [](const std::vector<sim::conn_record>& conns) {
            for (const auto& cr : conns)
                for (const auto& fr : cr.frames)
                    if (fr.size() >= 4 && fr[0] == CODE_WRITE_CONFIG && fr[1] == 0)
                        return true;
            return false;
        },
        std::chrono::seconds(30));
    EXPECT_TRUE(reached);
    // If no stop request can be delivered, the child is reaped and the test skipped.
    if (!testsupport::ask_program_to_stop(pid, true)) {
        testsupport::wait_program(pid, std::chrono::milliseconds(1));
        GTEST_SKIP() << "no Ctrl-C can be sent to a program here";
    }
    // A stopped run exits with status 1 and still leaves one record.
    EXPECT_EQ(testsupport::wait_program(pid, std::chrono::seconds(60)), 1) << testsupport::read_file(err);
    const auto recs = records();
    ASSERT_EQ(recs.size(), 1u) << testsupport::read_file(err);
    const json_value doc = parsed(recs[0]);
    EXPECT_TRUE(doc.find("interrupted")->flag);
    EXPECT_FALSE(doc.find("dry_run")->flag);
    const json_value& roles = *doc.find("roles");
    ASSERT_EQ(roles.items.size(), 2u);
    // unit-1, queued behind the delayed unit-0 with one job, never finished and is recorded as
    // stopped.
    EXPECT_EQ(record_text(roles.items[1], {"outcome"}), "stopped");
    // The stopped count is 2 if unit-0 was also stopped, else 1.
    EXPECT_EQ(record_text(doc, {"counts", "stopped"}), std::to_string(record_text(roles.items[0], {"outcome"}) == "stopped" ? 2 : 1));
    // An interrupted run's record still verifies.
    EXPECT_EQ(rovd({"site", "verify", path_utf8(recs[0])}).status, 0);
}

} // namespace
} // namespace clitest
