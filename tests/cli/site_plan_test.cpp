// rovd site against simulated devices on their own loopback addresses, run
// as the real program: a plan that is not sound is refused whole, each
// problem named by line and column, and no device hears a byte; a sound
// plan's survey gives each role its verdict, and commission brings the
// roles it can reach to the plan, verified on each device's image.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string_view>

#include "config/image_fields.h"
#include "link/discovery.h"
#include "tests/cli/device_frames.h"
#include "tests/cli/rovd_program.h"
#include "tests/system_support.h"
#include "tests/link/link_sim_fixture.h"
#include "tests/sim/sim_address.h"
#include "tests/sim/sim_fleet.h"

#ifdef QT_CORE_LIB
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#endif

namespace clitest {
namespace {

namespace fs = std::filesystem;

// The eight columns every row must fill; row() writes address, role, an empty mac, template.dev,
// the firmware cell, empty patch and iocheck cells, and the device name, e.g.
// "<address>,pump-1,,template.dev,,,,pump-1".
constexpr const char* SITE_HEADER = "address,role,mac,template,firmware,patch,iocheck,basic.device_name\n";

class RovdSite : public ::testing::Test {
public:
    // Must run before anything else in a test: it starts n simulated devices, gives each the image
    // its plan row asks for and firmware RK7300 V2.0.0, and writes template.dev into the plan
    // folder, so an unchanged device surveys as planned.
    void start(size_t n)
    {
        // ASSERT in a void helper only leaves start(); the test goes on to use devices that were
        // never started.
        ASSERT_TRUE(devices.start(linktest::current_test_key(), n)) << "no loopback addresses free";
        for (size_t i = 0; i < n; ++i)
            devices[i].dev.edit([&](sim::device_state& s) {
                s.image = bytes_of(planned(i));
                s.version = "RK7300 V2.0.0";
            });
        fs::create_directories(site);
        // Rows name template.dev, so it must exist before any plan is read; it holds tmpl, the
        // factory configuration.
        write_dev(site / "template.dev", tmpl);
    }
    // The target image for row i: the template with basic.device_name set to the same name the
    // row's last cell gives, e.g. "pump-1" for i = 0.
    device_config planned(size_t i) const
    {
        device_config cfg = tmpl;
        EXPECT_TRUE(set_image_field(cfg, "basic.device_name", name_of(i)).ok);
        return cfg;
    }
    static std::string name_of(size_t i) { return "pump-" + std::to_string(i + 1); }
    // An empty firmware cell is the default; only the firmware test passes one, which fills the
    // fifth column.
    std::string row(size_t i, const std::string& firmware = "") const
    {
        return devices[i].address + "," + name_of(i) + ",,template.dev," + firmware + ",,," + name_of(i) + "\n";
    }
    void write_plan(const std::string& text) const { write_text(site / "plan.csv", text); }
    static void write_text(const fs::path& p, const std::string& text)
    {
        // Fails the test, naming the path, unless atomic_replace returns 1.
        ASSERT_EQ(atomic_replace(p, text.data(), text.size()), 1) << p;
    }
    // True only when the request codes recorded for every device are empty, which the refusal
    // tests require after both commands.
    bool nothing_sent() const
    {
        bool none = true;
        for (size_t i = 0; i < devices.size(); ++i)
            none = none && devices.codes(i).empty();
        return none;
    }
    // Copies the image bytes the simulated device holds now into a device_config, so a test
    // compares what commission left on the device.
    device_config image_of(size_t i)
    {
        return devices[i].dev.edit([](sim::device_state& s) {
            device_config c;
            std::copy(s.image.begin(), s.image.end(), c.raw.begin());
            return c;
        });
    }

    const device_config tmpl = factory_workspace().config;
    testsupport::temp_dir dir;
    const fs::path site = dir.path() / "site";
    mutable sim::fleet devices; // its members' addresses are read by the const helpers
};

// The verdict of the table line that begins with `start`: the first of the
// verdict words found in it ("" when there is no such line).
std::string verdict_of_line(const std::string& out, const std::string& start)
{
    // Checked in this order, and the first word found in the line is returned.
    static const char* const WORDS[] = {"as planned", "settings differ", "firmware differs", "missing", "replaced",
                                        "blank", "moved", "login refused", "unreadable", "not in the plan"};
    for (size_t at = 0; at < out.size();) {
        // On a last line without '\n', find gives npos and min clamps it to the end of the text.
        const size_t end = std::min(out.find('\n', at), out.size());
        const std::string line = out.substr(at, end - at);
        // A prefix test: true only when the line starts with `start`.
        if (line.rfind(start, 0) == 0)
            for (const char* w : WORDS)
                if (line.find(w) != std::string::npos)
                    return w;
        // Past the last line this exceeds out.size() and ends the loop.
        at = end + 1;
    }
    return "";
}

// Each unsound plan: what is done to the folder, and the line and column
// named in the refusal with a part of its text.
struct site_bad_plan {
    const char* what;
    // Sets *text to the whole plan; some cases also write or link files in the folders first.
    std::function<void(RovdSite&, std::string*)> make; // edits the plan text (or the folder)
    const char* where;                                  // "line 3, column role"
    const char* says;
};

TEST_F(RovdSite, AnUnsoundPlanIsRefusedWholeAndNoDeviceHearsAByte)
{
    start(3);
    auto with_row = [](size_t k, std::string cells) {
        return [k, cells](RovdSite& t, std::string* text) {
            // Replaces row k (0-based after the header).
            std::string out = SITE_HEADER;
            for (size_t i = 0; i < 3; ++i)
                out += i == k ? cells + "\n" : t.row(i);
            *text = out;
        };
    };
    // Rows put at position 1 keep device 1's own address, so the only fault on the line is the one
    // the case tests.
    const std::string a1 = devices[1].address;
    const site_bad_plan cases[] = {
        {"role twice", with_row(1, a1 + ",pump-1,,template.dev,,,,x"), "line 3, column role", "pump-1 is named twice"},
        {"address twice", with_row(1, devices[0].address + ",pump-2,,template.dev,,,,x"), "line 3, column address",
         "is named twice"},
        {"mac twice",
         [&](RovdSite& t, std::string* text) {
             *text = std::string(SITE_HEADER) + t.devices[0].address + ",pump-1,02:00:00:00:00:01,,,,,a\n" +
                     t.devices[1].address + ",pump-2,02:00:00:00:00:01,,,,,b\n" + t.row(2);
         },
         "line 3, column mac", "is named twice"},
        {"mac not a mac", with_row(2, devices[2].address + ",pump-3,02:00:zz,template.dev,,,,x"),
         "line 4, column mac", "is not a MAC address"},
        {"unknown column",
         [&](RovdSite& t, std::string* text) {
             *text = "address,role,colour\n" + t.devices[0].address + ",pump-1,red\n";
         },
         "line 1, column colour", "no column or field named colour"},
        {"no role column",
         [&](RovdSite& t, std::string* text) { *text = "address,basic.device_name\n" + t.devices[0].address + ",a\n"; },
         "line 1, column role", "no column role"},
        {"value refused", with_row(0, devices[0].address + ",pump-1,,template.dev,,,," + std::string(80, 'n')),
         "line 2, column basic.device_name", "basic.device_name"},
        {"role not a file name", with_row(0, devices[0].address + ",a/b,,template.dev,,,,x"), "line 2, column role",
         "is not a name for a file"},
        {"template missing", with_row(0, devices[0].address + ",pump-1,,gone.dev,,,,x"), "line 2, column template",
         "no such file: gone.dev"},
        {"template leaves the folder",
         [&](RovdSite& t, std::string* text) {
             // Written beside the plan folder, so "../outside.dev" names a real .dev file that
             // lies outside it.
             write_dev(t.dir.path() / "outside.dev", t.tmpl);
             with_row(0, t.devices[0].address + ",pump-1,,../outside.dev,,,,x")(t, text);
         },
         "line 2, column template", "is not inside the plan folder"},
        {"template linked outside",
         [&](RovdSite& t, std::string* text) {
             write_dev(t.dir.path() / "outside.dev", t.tmpl);
             // The link lies inside the plan folder but leads outside; the expected refusal shows
             // the template is judged by where the link leads.
             fs::create_symlink(t.dir.path() / "outside.dev", t.site / "linked.dev");
             with_row(0, t.devices[0].address + ",pump-1,,linked.dev,,,,x")(t, text);
         },
         "line 2, column template", "is not inside the plan folder"},
        {"template not a .dev",
         [&](RovdSite& t, std::string* text) {
             write_text(t.site / "notes.txt", "x");
             with_row(0, t.devices[0].address + ",pump-1,,notes.txt,,,,x")(t, text);
         },
         "line 2, column template", "is not a .dev file"},
        {"template without signature",
         [&](RovdSite& t, std::string* text) {
             // A .dev name whose content is only repeated 'j' bytes, expected to be refused as not
             // a settings file.
             write_text(t.site / "junk.dev", std::string(6618, 'j'));
             with_row(0, t.devices[0].address + ",pump-1,,junk.dev,,,,x")(t, text);
         },
         "line 2, column template", "not a settings file"},
        {"patch list missing", with_row(0, devices[0].address + ",pump-1,,,V3,fw/list.txt,,x"), "line 2, column patch",
         "no such file: fw/list.txt"},
        {"iocheck absolute outside",
         [&](RovdSite& t, std::string* text) {
             // An absolute path to a file that exists, beside the plan folder.
             write_text(t.dir.path() / "elsewhere.txt", "Q01>DI01\n");
             // An absolute path is accepted as written, so the file has to exist for the refusal
             // to come from its place outside the folder.
             with_row(1, a1 + ",pump-2,,,,," + path_utf8(t.dir.path() / "elsewhere.txt") + ",x")(t, text);
         },
         "line 3, column iocheck", "is not inside the plan folder"},
        {"iocheck not a loopback plan",
         [&](RovdSite& t, std::string* text) {
             // Not in the "Q01>DI01" form the other case writes, so the expected refusal begins
             // with the file's name.
             write_text(t.site / "check.txt", "Q01 to DI01 please");
             with_row(1, a1 + ",pump-2,,,,,check.txt,x")(t, text);
         },
         "line 3, column iocheck", "check.txt: "},
        {"row short", with_row(2, devices[2].address + ",pump-3"), "line 4:", "2 cells where the header has 8"},
    };
    for (const site_bad_plan& c : cases) {
        SCOPED_TRACE(c.what);
        // Wine's run-time makes no symbolic links: that case needs one.
        if (std::string_view(c.what) == "template linked outside" && !testsupport::symbolic_links_supported()) {
            std::cout << "[ NOTE     ] " << c.what << ": left out, no symbolic links here\n";
            continue;
        }
        // Clears the link a previous run of the loop may have made, so create_symlink in that case
        // does not meet an existing file.
        fs::remove_all(site / "linked.dev");
        std::string text;
        c.make(*this, &text);
        write_plan(text);
        // Even with --yes, commission must stop with status 2 before it contacts any device,
        // naming the line and column.
        const auto r = rovd({"site", "commission", path_utf8(site), "--yes"});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(std::string(c.where)), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("no device was touched"), std::string::npos) << r.err;
        // Given the plan.csv file rather than the folder, survey refuses the same way and prints
        // nothing on standard output.
        const auto s = rovd({"site", "survey", path_utf8(site / "plan.csv")});
        EXPECT_EQ(s.status, 2) << s.err;
        EXPECT_NE(s.err.find(std::string(c.where)), std::string::npos) << s.err;
        EXPECT_TRUE(s.out.empty()) << s.out;
        EXPECT_TRUE(nothing_sent());
    }
}

// Every problem of a plan is named, not only the first.
TEST_F(RovdSite, EveryProblemOfAPlanIsNamed)
{
    start(2);
    write_plan(std::string(SITE_HEADER) + devices[0].address + ",pump-1,,gone.dev,,,,a\n" + devices[1].address +
               ",pump-1,,,,,,b\n");
    // Both faults must appear, so reading the plan goes on after the first problem.
    const auto r = rovd({"site", "survey", path_utf8(site)});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("line 2, column template: no such file: gone.dev"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("line 3, column role: pump-1 is named twice"), std::string::npos) << r.err;
    EXPECT_TRUE(nothing_sent());
}

// The survey's verdicts by address, then commission brings each role it
// can reach to the plan, the refused login and the missing role aside.
TEST_F(RovdSite, SurveyThenCommissionBringsEachReachableRoleToPlan)
{
    start(5);
    // The indices match the rows and role names: index i is line i + 2 and role pump-(i+1).
    constexpr size_t AS_PLANNED = 0, DRIFT = 1, REFUSES = 2, OLD_FIRMWARE = 3, UNREADABLE = 4;
    device_config drifted = planned(DRIFT);
    ASSERT_TRUE(set_image_field(drifted, "basic.device_name", "drifted").ok);
    // Only the device name differs from the plan, so the JSON reports exactly one difference.
    devices[DRIFT].dev.edit([&](sim::device_state& s) { s.image = bytes_of(drifted); });
    devices[REFUSES].dev.edit([](sim::device_state& s) { s.password = "not-this"; });
    // Only this row names firmware RK7300 V2.0.0, so this device alone reports that its firmware
    // differs.
    devices[OLD_FIRMWARE].dev.edit([](sim::device_state& s) { s.version = "RK7300 V1.9.0"; });
    // With hang_up set, the survey expects this role to be "missing", like the absent one.
    devices[UNREADABLE].dev.edit([](sim::device_state& s) { s.hang_up = true; });
    // An address from a separate key, on which no device is started, so the sixth role pump-6 is
    // expected missing.
    const std::string absent = ipv4_text(sim::address_candidate(linktest::current_test_key() + "/absent", 0));
    std::string plan = SITE_HEADER;
    for (size_t i = 0; i < 5; ++i)
        plan += row(i, i == OLD_FIRMWARE ? "RK7300 V2.0.0" : "");
    plan += absent + ",pump-6,,,,,,pump-6\n";
    write_plan(plan);

    // Status 1: the survey runs but not every role is as planned.
    const auto s = rovd({"site", "survey", path_utf8(site), "--jobs", "4", "--json"}, {"ROVD_PASSWORD=wrong"});
    EXPECT_EQ(s.status, 1) << s.err;
#ifdef QT_CORE_LIB
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(s.out));
    ASSERT_TRUE(doc.isObject()) << s.out;
    const QJsonArray roles = doc.object()["roles"].toArray();
    ASSERT_EQ(roles.size(), 6);
    // One verdict per plan row, in row order; role i is expected to be named pump-(i+1).
    const char* want[] = {"as planned", "settings differ", "login refused", "firmware differs", "missing", "missing"};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(roles[i].toObject()["verdict"].toString().toStdString(), want[i]);
        EXPECT_EQ(roles[i].toObject()["role"].toString().toStdString(), name_of(size_t(i)));
    }
    // Each difference carries the device's value as "old" and the plan's value as "new".
    const QJsonArray diff = roles[DRIFT].toObject()["differences"].toArray();
    ASSERT_EQ(diff.size(), 1);
    EXPECT_EQ(diff[0].toObject()["old"].toString().toStdString(), "drifted");
    EXPECT_EQ(diff[0].toObject()["new"].toString().toStdString(), "pump-2");
    EXPECT_FALSE(doc.object()["ok"].toBool());
#endif
    (void)UNREADABLE;
    (void)AS_PLANNED;
    // Nothing was written by the survey.
    for (size_t i = 0; i < 5; ++i)
        for (uint32_t code : devices.codes(i))
            EXPECT_NE(code, 5u) << i;

    // Commission: the drifted unit is written and verified; the firmware
    // role has no patch and fails with that reason, the others go on.
    const auto c = rovd({"site", "commission", path_utf8(site), "--yes", "--jobs", "3"}, {"ROVD_PASSWORD=wrong"});
    // Status 1 because some roles cannot be brought to plan, while the ones that can are still
    // written.
    EXPECT_EQ(c.status, 1) << c.err;
    // The drifted unit now holds exactly the planned image bytes.
    EXPECT_EQ(image_of(DRIFT).raw, planned(DRIFT).raw);
    EXPECT_NE(c.out.find("pump-1"), std::string::npos);
    // The firmware role has no patch cell, so commission names that as the reason and leaves its
    // firmware alone.
    EXPECT_NE(c.out.find("the plan names no patch to bring firmware RK7300 V2.0.0"), std::string::npos) << c.out;
    EXPECT_EQ(image_of(OLD_FIRMWARE).raw, planned(OLD_FIRMWARE).raw); // its settings were as planned
    // The refused login leaves the image as start() set it.
    EXPECT_EQ(image_of(REFUSES).raw, planned(REFUSES).raw);
    for (uint32_t code : devices.codes(REFUSES))
        EXPECT_NE(code, 5u);

    // A second survey: the drift is gone.
    const auto again = rovd({"site", "survey", path_utf8(site)}, {"ROVD_PASSWORD=wrong"});
    // Still 1: the refused, firmware and missing roles remain.
    EXPECT_EQ(again.status, 1);
    // The trailing space makes the prefix match only the role column of that row.
    EXPECT_EQ(verdict_of_line(again.out, "pump-2 "), "as planned") << again.out;
    EXPECT_EQ(verdict_of_line(again.out, "pump-1 "), "as planned") << again.out;
    EXPECT_EQ(verdict_of_line(again.out, "pump-3 "), "login refused") << again.out;
    EXPECT_EQ(verdict_of_line(again.out, "pump-4 "), "firmware differs") << again.out;
    EXPECT_EQ(verdict_of_line(again.out, "pump-6 "), "missing") << again.out;
}

} // namespace
} // namespace clitest
