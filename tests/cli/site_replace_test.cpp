// rovd site replace on loopback: the blank unit at the role's address takes
// the role, is commissioned and verified, and with --update-plan its MAC
// goes into the role's cell, every other byte of the plan as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "config/image_fields.h"
#include "tests/cli/device_frames.h"
#include "tests/cli/rovd_program.h"
#include "tests/link/link_sim_fixture.h"
#include "tests/sim/sim_fleet.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

// Counted among the codes a device received to show which devices had settings written.
constexpr uint32_t REPLACE_CODE_WRITE_CONFIG = 5;

class RovdSiteReplace : public ::testing::Test {
public:
    void SetUp() override
    {
        // Device 0 already holds its role's settings; device 1 holds factory settings, the blank
        // unit the replace looks for.
        ASSERT_TRUE(devices.start(linktest::current_test_key(), 2)) << "no loopback addresses free";
        fs::create_directories(site);
        write_dev(site / "template.dev", factory_workspace().config);
        // A spreadsheet's file: a byte-order mark, CR LF, quoted cells.
        plan_text = "\xEF\xBB\xBF" "address,role,mac,basic.device_name\r\n" + devices[0].address +
                    ",unit-0,02:00:00:00:00:0A,\"line, one\"\r\n" + devices[1].address +
                    ",unit-1,\"02:00:00:00:00:0B\",\"unit \"\"one\"\"\"\r\n";
        // atomic_replace must return 1; the plan is written through it with its byte-order mark
        // and CR LF kept as given.
        write_text(site / "plan.csv", plan_text);
        // The CSV cell "line, one" unquotes to this name.
        devices[0].dev.edit([&](sim::device_state& s) { s.image = bytes_of(planned("line, one")); });
        devices[1].dev.edit([&](sim::device_state& s) { s.image = bytes_of(factory_workspace().config); });
    }
    static device_config planned(const std::string& name)
    {
        device_config cfg = factory_workspace().config;
        EXPECT_TRUE(set_image_field(cfg, "basic.device_name", name).ok);
        return cfg;
    }
    static void write_text(const fs::path& p, const std::string& text)
    {
        ASSERT_EQ(atomic_replace(p, text.data(), text.size()), 1) << p;
    }
    // Copies the device's current image into a config's raw bytes for comparison.
    device_config image_of(size_t i)
    {
        const sim::device_state s = devices[i].dev.snapshot();
        device_config c;
        std::copy(s.image.begin(), s.image.end(), c.raw.begin());
        return c;
    }
    size_t writes(size_t i)
    {
        const auto c = devices.codes(i);
        return static_cast<size_t>(std::count(c.begin(), c.end(), REPLACE_CODE_WRITE_CONFIG));
    }

    // dir is declared above site, so site can be built from dir.path().
    std::string plan_text;
    testsupport::temp_dir dir;
    const fs::path site = dir.path() / "site";
    sim::fleet devices;
};

TEST_F(RovdSiteReplace, TheBlankUnitTakesTheRoleAndThePlanChangesInItsCellAlone)
{
    const std::string plan = path_utf8(site / "plan.csv");
    // Without --update-plan the plan stays as it was.
    const auto r = rovd({"site", "replace", plan, "unit-1", "--mac", "02:00:00:00:00:cc", "--yes"});
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    // The doubled quotes in the plan cell unquote to the name unit "one".
    EXPECT_EQ(image_of(1).raw, planned("unit \"one\"").raw);
    // The plan, with its byte-order mark, CR LF and quoting, is byte-for-byte unchanged.
    EXPECT_EQ(testsupport::read_file(site / "plan.csv"), plan_text);
    // The other role's device receives no settings write.
    EXPECT_EQ(writes(0), 0u);

    // The unit holds the role now, not the factory settings: a second
    // replace needs the unit's MAC, and --update-plan names it.
    const auto again = rovd({"site", "replace", plan, "unit-1", "--yes", "--update-plan"});
    // Device 1 now holds the role, not factory settings, so without --mac there is no blank unit
    // to find; the run fails with status 1 and the plan stays untouched.
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("holds no unit with the factory settings"), std::string::npos) << again.err;
    EXPECT_EQ(testsupport::read_file(site / "plan.csv"), plan_text);

    // Puts device 1 back to factory settings so it is a blank unit again.
    devices[1].dev.edit([&](sim::device_state& s) { s.image = bytes_of(factory_workspace().config); });
    const auto upd = rovd({"site", "replace", plan, "unit-1", "--mac", "02:00:00:00:00:cc", "--yes", "--update-plan"});
    EXPECT_EQ(upd.status, 0) << upd.err << upd.out;
    // Only unit-1's MAC cell changes: the quoted old value becomes the given MAC unquoted, with
    // "cc" written as "CC".
    std::string want = plan_text;
    const std::string old_cell = "\"02:00:00:00:00:0B\"";
    want.replace(want.find(old_cell), old_cell.size(), "02:00:00:00:00:CC");
    EXPECT_EQ(testsupport::read_file(site / "plan.csv"), want);
    EXPECT_EQ(image_of(1).raw, planned("unit \"one\"").raw);
    EXPECT_EQ(writes(0), 0u);
}

// Each refusal exits 2 and names its reason, before any device is contacted or the plan rewritten.
TEST_F(RovdSiteReplace, RefusalsTouchNoDevice)
{
    const std::string plan = path_utf8(site / "plan.csv");
    struct refusal {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const refusal cases[] = {
        {{"site", "replace", plan, "unit-9", "--yes"}, 2, "no role unit-9"},
        {{"site", "replace", plan, "unit-1", "--mac", "02:00", "--yes"}, 2, "not a MAC address"},
        {{"site", "replace", plan, "unit-1"}, 2, "give --yes"},
        {{"site", "replace", plan, "unit-1", "--dry-run", "--yes"}, 2, "takes no option --dry-run"},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.says);
        const auto r = rovd(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // No device received any code at all.
    for (size_t i = 0; i < 2; ++i)
        EXPECT_TRUE(devices.codes(i).empty()) << i;
    // The plan file is unchanged after all four refusals.
    EXPECT_EQ(testsupport::read_file(site / "plan.csv"), plan_text);
}

} // namespace
} // namespace clitest
