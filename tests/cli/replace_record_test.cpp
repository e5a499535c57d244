// The record `rovd site replace` leaves beside the plan: one of kind
// replace, holding the replaced role's entry alone (the new unit's MAC as
// given, its settings before and after, the fields changed, the steps and
// the outcome), its digests verifying, and an edit of the MAC named by the
// role's entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/cli_site.h"
#include "cli/cli_site_record_json.h"
#include "config/field_rules.h"
#include "config/image_fields.h"
#include "config/sha256.h"
#include "tests/cli/device_frames.h"
#include "tests/cli/rovd_program.h"
#include "tests/cli/site_record_support.h"
#include "tests/link/link_sim_fixture.h"
#include "tests/sim/sim_fleet.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

// Each unit's firmware text is set to this before the run, and the record's firmware "before" must
// read the same text back.
constexpr const char* REPLACE_FIRMWARE = "RK7300 V2.0.0";
// The command line at 507 passes this MAC in lower case, so the record is expected to hold it in
// this upper-case form.
constexpr const char* REPLACE_NEW_UNIT_MAC = "02:00:00:00:00:CC";

// Factory settings with only basic.device_name changed; a name the field rejects fails the test
// through EXPECT_TRUE, while the config is still returned.
device_config replace_named(const std::string& name)
{
    device_config cfg = factory_workspace().config;
    EXPECT_TRUE(set_image_field(cfg, "basic.device_name", name).ok);
    return cfg;
}

TEST(ReplaceRecord, HoldsTheReplacedRoleWithTheNewUnitsMacAndVerifies)
{
    testsupport::temp_dir dir;
    sim::fleet devices;
    // Two simulated units on loopback addresses: index 0 is pump-a's unit, index 1 is the new unit
    // for pump-b.
    ASSERT_TRUE(devices.start(linktest::current_test_key(), 2)) << "no loopback addresses free";
    const fs::path site = dir.path() / "site";
    fs::create_directories(site);
    write_dev(site / "template.dev", factory_workspace().config);
    // The plan's mac column gives pump-b 02:00:00:00:00:0B, not the new unit's CC, so the record's
    // mac at 543 shows the MAC given on the command line rather than the plan's.
    const std::string plan_text = "address,role,mac,firmware,basic.device_name\n" + devices[0].address +
                                  ",pump-a,02:00:00:00:00:0A," + REPLACE_FIRMWARE + ",pump a\n" + devices[1].address +
                                  ",pump-b,02:00:00:00:00:0B," + REPLACE_FIRMWARE + ",pump b\n";
    // Written in binary so the bytes on disk are exactly plan_text, which the plan sha256 at 535
    // is compared against.
    std::ofstream(site / "plan.csv", std::ios::binary) << plan_text;
    devices[0].dev.edit([](sim::device_state& s) {
        s.image = bytes_of(replace_named("pump a"));
        s.version = REPLACE_FIRMWARE;
    });
    // The new unit for pump-b, straight from the factory.
    devices[1].dev.edit([](sim::device_state& s) {
        // Factory settings on pump-b's unit make the record's settings_crc "before" the factory
        // image's CRC and leave basic.device_name as the one field changed.
        s.image = bytes_of(factory_workspace().config);
        s.version = REPLACE_FIRMWARE;
    });
    const device_config factory = factory_workspace().config;
    const image_field* name_field = find_image_field("basic.device_name");
    ASSERT_NE(name_field, nullptr);
    // The factory device name as the field's rule shows it, the form the record uses for the
    // changed field's "before".
    const std::string factory_name = field_show(name_field->rule, factory.raw.data() + name_field->offset);

    const auto r = rovd({"site", "replace", path_utf8(site / "plan.csv"), "pump-b", "--mac", "02:00:00:00:00:cc",
                         "--yes"});
    // --yes is passed so the replace runs without a prompt; a failure here stops the test.
    ASSERT_EQ(r.status, 0) << r.err << r.out;

    std::vector<fs::path> json, pdf;
    // Files with the .json extension go to the first list and every other file to the second.
    for (const auto& e : fs::directory_iterator(site / "records"))
        (e.path().extension() == ".json" ? json : pdf).push_back(e.path());
    ASSERT_EQ(json.size(), 1u);
    EXPECT_NE(json[0].filename().string().find("-replace"), std::string::npos) << json[0];
    // A real run leaves a record named with "-replace" and without "dry-run".
    EXPECT_EQ(json[0].filename().string().find("dry-run"), std::string::npos) << json[0];
    json_value doc;
    std::string why;
    size_t line = 0;
    // On a parse failure the reason and line are printed so a malformed record can be located.
    ASSERT_TRUE(json_parse(testsupport::read_file(json[0]), &doc, &why, &line)) << why << " at line " << line;

    EXPECT_FALSE(doc.find("dry_run")->flag);
    EXPECT_FALSE(doc.find("interrupted")->flag);
    // Only the replaced role: the other unit was neither read nor written.
    const json_value& roles = *doc.find("roles");
    ASSERT_EQ(roles.items.size(), 1u);
    const json_value& e = roles.items[0];
    struct want {
        const json_value& in;
        std::vector<std::string> path;
        std::string text;
    };
    // Each entry names the object to start from, the key path down from it and the text expected
    // there.
    const want wants[] = {
        {doc, {"run"}, "replace"},
        {doc, {"plan", "sha256"}, sha256_hex(plan_text)},
        {doc, {"counts", "roles"}, "1"},
        {doc, {"counts", "completed"}, "1"},
        {doc, {"counts", "failed"}, "0"},
        {e, {"role"}, "pump-b"},
        {e, {"row", "line"}, "3"},
        {e, {"row", "text"}, devices[1].address + ",pump-b,02:00:00:00:00:0B," + REPLACE_FIRMWARE + ",pump b"},
        {e, {"address"}, devices[1].address},
        {e, {"mac"}, REPLACE_NEW_UNIT_MAC},
        {e, {"firmware", "before"}, REPLACE_FIRMWARE},
        {e, {"settings_crc", "before"}, image_crc_text(factory)},
        {e, {"settings_crc", "after"}, image_crc_text(replace_named("pump b"))},
        {e, {"outcome"}, "completed"},
    };
    for (const want& w : wants)
        EXPECT_EQ(record_text(w.in, w.path), w.text) << w.path.back();
    const json_value& changed = *e.find("fields_changed");
    ASSERT_EQ(changed.items.size(), 1u);
    EXPECT_EQ(record_text(changed.items[0], {"field"}), "basic.device_name");
    EXPECT_EQ(record_text(changed.items[0], {"before"}), factory_name);
    EXPECT_EQ(record_text(changed.items[0], {"after"}), "pump b");
    const json_value& steps = *e.find("steps");
    // Checked as non-empty so the loop below cannot pass without looking at a single step.
    ASSERT_FALSE(steps.items.empty());
    for (const json_value& s : steps.items)
        EXPECT_EQ(record_text(s, {"state"}), "done") << record_text(s, {"name"});
    EXPECT_EQ(record_text(steps.items.back(), {"name"}), "settings");
    // Unit 0's recorded codes must be empty: replacing pump-b sends nothing to pump-a's unit.
    EXPECT_EQ(devices.codes(0).size(), 0u) << "the other role's unit was touched";

    // Without --devices, verify checks only the record's digests and touches no unit.
    const auto v = rovd({"site", "verify", path_utf8(json[0])});
    EXPECT_EQ(v.status, 0) << v.out << v.err;
    EXPECT_NE(v.out.find("digests verify"), std::string::npos) << v.out;

    // The MAC the handover names is covered by the role's digest.
    std::string edited = testsupport::read_file(json[0]);
    const size_t at = edited.find(std::string("\"") + REPLACE_NEW_UNIT_MAC + "\"");
    ASSERT_NE(at, std::string::npos);
    // The quote sits at position at, and the MAC's 17 characters follow it, so at + 1 + 16 is its
    // final C; writing D there turns the MAC into 02:00:00:00:00:CD.
    edited[at + 1 + 16] = 'D';
    std::ofstream(json[0], std::ios::binary | std::ios::trunc) << edited;
    const auto changed_mac = rovd({"site", "verify", path_utf8(json[0])});
    EXPECT_EQ(changed_mac.status, 1) << changed_mac.out;
    // The changed MAC must make verify exit 1 and name pump-b's entry as the part whose digest no
    // longer matches.
    EXPECT_NE(changed_mac.out.find("changed: role pump-b:"), std::string::npos) << changed_mac.out;
}

} // namespace
} // namespace clitest
