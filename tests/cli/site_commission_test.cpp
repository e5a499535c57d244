// rovd site commission against simulated devices on loopback: the firmware
// first (the patch, then the version read again), then the settings,
// each verified on the device; a wrong version after the patch fails that
// role alone; Ctrl-C lets no new step begin and the table says what was
// and was not done.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <fstream>
#include <regex>
#include <thread>

#include "cli/cli_site_record_json.h"
#include "config/image_fields.h"
#include "ops/image_ops.h"
#include "link/worker_ctx.h"
#include "ops/module/mod_codes.h"
#include "platform/text/text.h"
#include "tests/cli/device_frames.h"
#include "tests/cli/rovd_program.h"
#include "tests/cli/site_record_support.h"
#include "platform/net/sock.h"
#include "tests/link/link_sim_fixture.h"
#include "tests/ops/iocheck/io_check_support.h"
#include "tests/sim/sim_monitor_module.h"
#include "tests/sim/sim_fleet.h"
#include "tests/spawned_program.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t SITE_CODE_WRITE_CONFIG = 5;
constexpr uint32_t SITE_CODE_READ_CONFIG = 6;
constexpr uint32_t SITE_CODE_FILE_START = 8;
constexpr uint32_t SITE_CODE_FILE_END = 10;
constexpr uint32_t SITE_CODE_VERSION = 13;
constexpr const char* FW_OLD = "RK7300 V1.0.0";
constexpr const char* FW_NEW = "RK7300 V2.0.0";

class RovdSiteCommission : public ::testing::Test {
public:
    void start(size_t n)
    {
        ASSERT_TRUE(devices.start(linktest::current_test_key(), n)) << "no loopback addresses free";
        fs::create_directories(site / "fw" / "app");
        write_dev(site / "template.dev", factory_workspace().config);
        std::ofstream(site / "fw" / "app" / "prog", std::ios::binary) << std::string(9000, 'p');
        std::ofstream(site / "fw" / "list.txt", std::ios::binary) << "cp -f /mnt/udisk/app/prog /usr/bin/\r\nreboot\r\n";
        std::string plan = "address,role,firmware,patch,basic.device_name\n";
        for (size_t i = 0; i < n; ++i) {
            devices[i].dev.edit([&](sim::device_state& s) {
                s.image = bytes_of(planned(i));
                s.version = FW_NEW;
            });
            plan += devices[i].address + ",unit-" + std::to_string(i) + "," + FW_NEW + ",fw/list.txt,unit-" +
                    std::to_string(i) + "\n";
        }
        std::ofstream(site / "plan.csv", std::ios::binary) << plan;
    }
    static device_config planned(size_t i)
    {
        device_config cfg = factory_workspace().config;
        EXPECT_TRUE(set_image_field(cfg, "basic.device_name", "unit-" + std::to_string(i)).ok);
        return cfg;
    }
    void drift(size_t i)
    {
        device_config cfg = planned(i);
        EXPECT_TRUE(set_image_field(cfg, "basic.device_name", "old-name").ok);
        devices[i].dev.edit([&](sim::device_state& s) { s.image = bytes_of(cfg); });
    }
    device_config image_of(size_t i)
    {
        const sim::device_state s = devices[i].dev.snapshot();
        device_config c;
        std::copy(s.image.begin(), s.image.end(), c.raw.begin());
        return c;
    }
    size_t count(size_t i, uint32_t code)
    {
        const auto c = devices.codes(i);
        return static_cast<size_t>(std::count(c.begin(), c.end(), code));
    }
    // Unit 0's module on its module port, wired for a loopback check.
    void start_wired_module(sim::monitor_module& mod)
    {
        uint32_t ip = 0;
        ASSERT_TRUE(parse_ipv4_strict(devices[0].address.c_str(), &ip));
        ASSERT_TRUE(mod.start_at({ip, MODULE_PORT}));
        mod.edit([](sim::mon_state& st, sim::mon_faults&) {
            montest::wire_loopback_state(st.loopback);
            return 0;
        });
        mod.start_io_cycle(montest::TEST_CYCLE_MIN, montest::TEST_CYCLE_MAX);
    }
    // The run's record (the only one in records/), read.
    json_value record() const
    {
        json_value doc;
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(site / "records"))
            if (e.path().extension() == ".json")
                found.push_back(e.path());
        EXPECT_EQ(found.size(), 1u);
        std::string why;
        size_t line = 0;
        if (!found.empty()) {
            EXPECT_TRUE(json_parse(testsupport::read_file(found[0]), &doc, &why, &line)) << why;
        }
        return doc;
    }
    static std::string member(const json_value& v, std::initializer_list<const char*> path)
    {
        return record_text(v, path);
    }
    // The table line of a role.
    static std::string line_of(const std::string& out, const std::string& role)
    {
        const size_t at = out.find("\n" + role + " ");
        return at == std::string::npos ? std::string() : out.substr(at + 1, out.find('\n', at + 1) - at - 1);
    }

    testsupport::temp_dir dir;
    const fs::path site = dir.path() / "site";
    sim::fleet devices;
};

TEST_F(RovdSiteCommission, FirmwareFirstThenSettingsAndAWrongVersionFailsThatRoleAlone)
{
    start(3);
    constexpr size_t PATCHED = 0, WRONG_VERSION = 1, AS_PLANNED = 2;
    for (size_t i : {PATCHED, WRONG_VERSION}) {
        drift(i);
        devices[i].dev.edit([&](sim::device_state& s) {
            s.version = FW_OLD;
            s.version_after_restart = i == PATCHED ? FW_NEW : "RK7300 V1.5.0";
        });
    }
    const auto r = rovd({"site", "commission", path_utf8(site), "--yes", "--jobs", "3"});
    EXPECT_EQ(r.status, 1) << r.err;
    // Patched, its version read again, then its settings written and verified.
    EXPECT_EQ(devices[PATCHED].dev.snapshot().restarts, 1);
    EXPECT_EQ(devices[PATCHED].dev.snapshot().uploads.size(), 1u);
    EXPECT_EQ(image_of(PATCHED).raw, planned(PATCHED).raw);
    EXPECT_EQ(line_of(r.out, "unit-0").find("completed") != std::string::npos, true) << r.out;
    // The wrong version stops its role before the settings: never written.
    EXPECT_EQ(count(WRONG_VERSION, SITE_CODE_WRITE_CONFIG), 0u);
    EXPECT_NE(image_of(WRONG_VERSION).raw, planned(WRONG_VERSION).raw);
    EXPECT_NE(line_of(r.out, "unit-1").find("the firmware after the patch is RK7300 V1.5.0, not RK7300 V2.0.0"),
              std::string::npos)
        << r.out;
    // Nothing to do for the third: no upload, no write.
    EXPECT_EQ(count(AS_PLANNED, SITE_CODE_FILE_START), 0u);
    EXPECT_EQ(count(AS_PLANNED, SITE_CODE_WRITE_CONFIG), 0u);
    EXPECT_NE(line_of(r.out, "unit-2").find("completed"), std::string::npos) << r.out;
}

// The whole job on one device (the survey's read, the read to compare, the
// write and the read back) goes over one connection with one login.
TEST_F(RovdSiteCommission, EachDeviceSeesOneConnectionAndOneLogin)
{
    start(3);
    drift(0);
    drift(2);
    for (size_t i = 0; i < 3; ++i)
        devices[i].dev.edit([](sim::device_state& s) { s.password = "pw-ok"; });
    const fs::path pwfile = write_password_file(dir.path() / "pw", "pw-ok\n");
    const auto r = rovd({"site", "commission", path_utf8(site), "--yes", "--jobs", "2", "--password-file",
                         path_utf8(pwfile)});
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(image_of(i).raw, planned(i).raw);
        EXPECT_EQ(devices[i].rec.conn_count(), 1u);
        EXPECT_EQ(devices[i].dev.snapshot().login_fields.size(), 1u);
        EXPECT_EQ(count(i, SITE_CODE_WRITE_CONFIG), i == 1 ? 0u : 1u);
    }
}

// The loopback check is the role's last step, on the unit's module port:
// wired as planned it passes, miswired it fails the role, and either way
// the module's outputs end at 0.
TEST_F(RovdSiteCommission, TheLoopbackCheckEndsTheRoleOnItsModulePort)
{
    start(1);
    sim::recorder rec;
    sim::monitor_module mod{rec};
    start_wired_module(mod);
    if (HasFatalFailure())
        return;
    struct wiring {
        const char* plan;
        int status;
        const char* says;
        size_t channels;
    };
    const std::string settle = " settle=" + std::to_string(montest::TEST_SETTLE_MS);
    const wiring cases[] = {
        {"Q01>DI01 Q02>DI02", 0, "completed", 2},
        {"Q01>DI02", 1, "loopback check failed: not passed (completed, outputs set to 0)", 1},
    };
    for (const wiring& c : cases) {
        SCOPED_TRACE(c.plan);
        fs::remove_all(site / "records");
        std::ofstream(site / "check.txt", std::ios::binary) << c.plan << settle;
        std::ofstream(site / "plan.csv", std::ios::binary)
            << "address,role,iocheck,basic.device_name\n" << devices[0].address << ",unit-0,check.txt,unit-0\n";
        const auto r = rovd({"site", "commission", path_utf8(site), "--yes"});
        EXPECT_EQ(r.status, c.status) << r.err << r.out;
        EXPECT_NE(line_of(r.out, "unit-0").find(c.says), std::string::npos) << r.out;
        // The module's last request set the digital outputs to 0.
        const auto frames = rec.frames();
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.back(), (sim::bytes{MOD_SET_DQ, 10, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0}));
        // The check's own report (CSV and PDF, named as rovd iocheck names
        // them) lies in records/, and every channel's verdict names it.
        const json_value doc = record();
        const json_value* loop = doc.find("roles") ? doc.find("roles")->items.at(0).find("loopback") : nullptr;
        ASSERT_NE(loop, nullptr);
        ASSERT_EQ(loop->items.size(), c.channels);
        const std::string csv = member(loop->items[0], {"report", "csv"}), pdf = member(loop->items[0], {"report", "pdf"});
        EXPECT_TRUE(std::regex_match(csv, std::regex(R"(records/io_check_\d{8}_\d{6}_\d{3}\.csv)"))) << csv;
        EXPECT_EQ(pdf, csv.substr(0, csv.size() - 4) + ".pdf");
        for (const json_value& ch : loop->items) {
            EXPECT_EQ(member(ch, {"report", "csv"}), csv);
            EXPECT_EQ(member(ch, {"report", "pdf"}), pdf);
        }
        const std::string csv_text = testsupport::read_file(site / csv);
        for (const json_value& ch : loop->items)
            EXPECT_NE(csv_text.find(member(ch, {"channel"})), std::string::npos) << csv_text;
        EXPECT_NE(csv_text.find(c.status == 0 ? "PASS" : "FAIL"), std::string::npos) << csv_text;
        EXPECT_EQ(testsupport::read_file(site / pdf).rfind("%PDF-", 0), 0u);
    }
    mod.stop();
}

// One unit that goes silent holds up no other: the others are done in their
// normal time, and the silent one fails with its reason once its own
// bounded wait (a request's 5 s, a login's 10 s) has run out.
struct hang_case {
    const char* what;
    std::vector<uint32_t> silent_at; // the requests the unit never answers
    const char* outcome;  // the silent role's in the record
    const char* reason;   // in its step's status, or its own where no step ran
    double min_seconds;   // its step lasted at least its wait
    bool written;         // the unit kept the write it never acknowledged
};

// A step's start as the record writes it (2026-01-31T12:00:00.250Z), in
// milliseconds since the epoch; -1 when it is not that.
int64_t start_ms(const std::string& at)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
    if (at.size() != 24 || std::sscanf(at.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ", &y, &mo, &d, &h, &mi, &sec, &ms) != 7)
        return -1;
    // Days from the civil date (the proleptic Gregorian calendar).
    y -= mo <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t days = int64_t{era} * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
    return ((days * 24 + h) * 60 + mi) * 60000 + sec * 1000 + ms;
}

TEST_F(RovdSiteCommission, OneSilentUnitHoldsUpNoOther)
{
    constexpr uint32_t SITE_CODE_QUERY_LOGIN = 16;
    const hang_case cases[] = {
        {"silent at the write", {SITE_CODE_WRITE_CONFIG}, "failed", OPS_TEXT_WRITE_SEND_FAILED,
         OPS_IMAGE_SECONDS - 0.5, true},
        {"accepts and never answers", {SITE_CODE_QUERY_LOGIN, SITE_CODE_READ_CONFIG}, "not reached",
         OPS_TEXT_READ_FAILED, 0, false},
    };
    constexpr size_t UNITS = 4, SILENT = 1;
    start(UNITS);
    for (const hang_case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(site / "records");
        for (size_t i = 0; i < UNITS; ++i)
            drift(i);
        devices[SILENT].port.faults().clear();
        for (uint32_t code : c.silent_at) {
            sim::fault f;
            f.on_code = code;
            f.silence = true;
            devices[SILENT].port.faults().add(f);
        }
        const auto t0 = std::chrono::steady_clock::now();
        const auto r = rovd({"site", "commission", path_utf8(site), "--yes", "--jobs", "4"});
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_EQ(r.status, 1) << r.err << r.out;
        // Loosely: the silent unit's waits (connect, login, a request) and
        // room for a loaded machine, far below what an unbounded wait costs.
        EXPECT_LT(wall, 60.0);
        const json_value doc = record();
        const json_value* roles = doc.find("roles");
        ASSERT_NE(roles, nullptr);
        ASSERT_EQ(roles->items.size(), UNITS);
        const json_value& hung = roles->items[SILENT];
        EXPECT_EQ(member(hung, {"outcome"}), c.outcome);
        const json_value& step = hung.find("steps")->items.at(0);
        const std::string said = c.min_seconds > 0 ? member(step, {"status"}) : member(hung, {"status"});
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        double hung_seconds = 0;
        ASSERT_TRUE(c_parse_double(member(step, {"seconds"}), &hung_seconds));
        EXPECT_GE(hung_seconds, c.min_seconds);
        EXPECT_EQ(image_of(SILENT).raw == planned(SILENT).raw, c.written);
        for (size_t i = 0; i < UNITS; ++i) {
            if (i == SILENT)
                continue;
            SCOPED_TRACE(i);
            const json_value& e = roles->items[i];
            EXPECT_EQ(member(e, {"outcome"}), "completed");
            EXPECT_EQ(image_of(i).raw, planned(i).raw);
            // Its own work took its own time, not the silent unit's wait,
            // and began beside the silent unit's step, not after it.
            const json_value& own = e.find("steps")->items.at(0);
            double seconds = 0;
            ASSERT_TRUE(c_parse_double(member(own, {"seconds"}), &seconds));
            EXPECT_LT(seconds, OPS_IMAGE_SECONDS / 2.0);
            if (c.min_seconds > 0) {
                const int64_t began = start_ms(member(own, {"at"})), silent_began = start_ms(member(step, {"at"}));
                ASSERT_GT(began, 0) << member(own, {"at"});
                ASSERT_GT(silent_began, 0) << member(step, {"at"});
                EXPECT_LT(began, silent_began + OPS_IMAGE_SECONDS * 1000 / 2);
            }
        }
    }
    devices[SILENT].port.faults().clear();
}

TEST_F(RovdSiteCommission, DryRunTouchesNothingAndNoYesRefusesWithoutATerminal)
{
    start(2);
    drift(0);
    devices[1].dev.edit([](sim::device_state& s) { s.version = FW_OLD; });
    const auto dry = rovd({"site", "commission", path_utf8(site), "--dry-run"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    const auto no_yes = rovd({"site", "commission", path_utf8(site)});
    EXPECT_EQ(no_yes.status, 2);
    EXPECT_NE(no_yes.err.find("give --yes"), std::string::npos) << no_yes.err;
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(count(i, SITE_CODE_WRITE_CONFIG), 0u);
        EXPECT_EQ(count(i, SITE_CODE_FILE_START), 0u);
        EXPECT_EQ(devices[i].dev.snapshot().restarts, 0);
    }
}

// Ctrl-C while a step runs: that step ends (the device's reply is only
// late), no later step and no queued role begins, exit status 1.
struct interrupt_case {
    const char* what;
    uint32_t held_code;   // the reply the device holds back for a while
    bool firmware;        // the role needs its firmware
    const char* first_role_says;
    bool first_written;   // the held step was the settings: it ended written
    size_t held_earlier = 0; // requests with that code the role sends before the one held up
};

TEST_F(RovdSiteCommission, CtrlCAtEachKindOfStepBeginsNothingNew)
{
    const interrupt_case cases[] = {
        {"in the firmware step", SITE_CODE_FILE_END, true, "version not started", false},
        {"in the settings step", SITE_CODE_WRITE_CONFIG, false, "completed", true},
        // The survey's version read comes first; the held one is the wait after the restart.
        {"in the version wait after the patch", SITE_CODE_VERSION, true, "settings not started", false, 1},
    };
    start(2);
    for (const interrupt_case& c : cases) {
        SCOPED_TRACE(c.what);
        for (size_t i = 0; i < 2; ++i) {
            drift(i);
            devices[i].dev.edit([&](sim::device_state& s) {
                s.version = c.firmware ? FW_OLD : FW_NEW;
                s.version_after_restart = FW_NEW;
                s.restarts = 0;
            });
        }
        const size_t held_before = count(0, c.held_code) + c.held_earlier;
        sim::fault slow;
        slow.on_code = c.held_code;
        slow.delay_ms = 2000;
        slow.at = static_cast<int>(c.held_earlier);
        devices[0].port.faults().add(slow);
        const fs::path out = dir.path() / "out", err = dir.path() / "err";
        const testsupport::process_id pid = testsupport::spawn_program(
            {ROVD_CLI_PROGRAM, "site", "commission", path_utf8(site), "--yes", "--jobs", "1"}, out.string(),
            err.string());
        ASSERT_GT(pid, 0);
        const uint32_t held = c.held_code;
        const size_t writes_before = count(1, SITE_CODE_WRITE_CONFIG), uploads_before = count(1, SITE_CODE_FILE_START);
        const bool reached = devices[0].rec.wait_for(
            [held, held_before](const std::vector<sim::conn_record>& conns) {
                size_t n = 0;
                for (const auto& cr : conns)
                    for (const auto& fr : cr.frames)
                        n += fr.size() >= 4 && fr[0] == held && fr[1] == 0;
                return n > held_before;
            },
            std::chrono::seconds(30));
        EXPECT_TRUE(reached);
        if (!testsupport::ask_program_to_stop(pid, true)) {
            testsupport::wait_program(pid, std::chrono::milliseconds(1));
            GTEST_SKIP() << "no Ctrl-C can be sent to a program here";
        }
        EXPECT_EQ(testsupport::wait_program(pid, std::chrono::seconds(60)), 1) << testsupport::read_file(err);
        const std::string o = testsupport::read_file(out);
        EXPECT_NE(testsupport::read_file(err).find("stopped by Ctrl-C"), std::string::npos);
        EXPECT_NE(line_of(o, "unit-0").find(c.first_role_says), std::string::npos) << o;
        EXPECT_EQ(image_of(0).raw == planned(0).raw, c.first_written);
        // The queued role began nothing: read by the survey, never written or patched.
        EXPECT_NE(line_of(o, "unit-1").find("not started"), std::string::npos) << o;
        EXPECT_EQ(count(1, SITE_CODE_WRITE_CONFIG), writes_before);
        EXPECT_EQ(count(1, SITE_CODE_FILE_START), uploads_before);
        EXPECT_NE(image_of(1).raw, planned(1).raw);
    }
}

// Ctrl-C while the loopback check holds an output on: the check stops,
// the module's outputs go to 0 and the table says the step was stopped.
TEST_F(RovdSiteCommission, CtrlCInTheLoopbackCheckSetsTheOutputsToZero)
{
    start(1);
    sim::recorder rec;
    sim::monitor_module mod{rec};
    start_wired_module(mod);
    if (HasFatalFailure())
        return;
    // A long settle time: the check is under way, an output on, when Ctrl-C comes.
    std::ofstream(site / "check.txt", std::ios::binary) << "Q01>DI01 Q02>DI02 settle=3000";
    std::ofstream(site / "plan.csv", std::ios::binary)
        << "address,role,iocheck,basic.device_name\n" << devices[0].address << ",unit-0,check.txt,unit-0\n";
    const sim::bytes zero{MOD_SET_DQ, 10, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0};
    const fs::path out = dir.path() / "out", err = dir.path() / "err";
    const testsupport::process_id pid =
        testsupport::spawn_program({ROVD_CLI_PROGRAM, "site", "commission", path_utf8(site), "--yes"}, out.string(),
                                   err.string());
    ASSERT_GT(pid, 0);
    bool output_on = false;
    for (int k = 0; k < 1500 && !output_on; ++k) {
        for (const sim::bytes& f : rec.frames())
            output_on = output_on || (!f.empty() && f[0] == MOD_SET_DQ && f != zero);
        if (!output_on)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(output_on);
    if (!testsupport::ask_program_to_stop(pid, true)) {
        testsupport::wait_program(pid, std::chrono::milliseconds(1));
        mod.stop();
        GTEST_SKIP() << "no Ctrl-C can be sent to a program here";
    }
    EXPECT_EQ(testsupport::wait_program(pid, std::chrono::seconds(60)), 1) << testsupport::read_file(err);
    const std::string o = testsupport::read_file(out);
    EXPECT_NE(testsupport::read_file(err).find("stopped by Ctrl-C"), std::string::npos) << testsupport::read_file(err);
    EXPECT_NE(line_of(o, "unit-0").find("loopback check failed: not passed (interrupted, outputs set to 0)"), std::string::npos) << o;
    const auto frames = rec.frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back(), zero);
    mod.stop();
}

} // namespace
} // namespace clitest
