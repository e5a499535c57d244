// rovd iocheck against the simulated module wired back to itself: the
// program run as a subprocess, the exact requests the module received, the
// outputs set back to 0 at every end (Ctrl-C and termination included), the
// report's CSV and PDF, and the refusals that touch no module.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ops/module/mod_codes.h"
#include "tests/cli/rovd_program.h"
#include "tests/ops/iocheck/io_check_support.h"
#include "tests/sim/sim_address.h"
#include "tests/sim/sim_monitor_module.h"
#include "tests/spawned_program.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;
using testsupport::read_file;

// The exact request frames the module must receive, compared byte for byte below: the opening info
// request, and the two requests that set every digital and every analog output back to 0.
const sim::bytes INFO_REQUEST{MOD_GET_INFO, 0};
const sim::bytes DQ_ZERO{MOD_SET_DQ, 10, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0};
const sim::bytes AQ_ZERO{MOD_SET_AQ, 18, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// n digital wires Q0k>DI0k, then the settle time.
std::string digital_plan(int n)
{
    std::string p;
    // Numbers below 10 are padded to two digits. digital_plan(3) gives "Q01>DI01 Q02>DI02 Q03>DI03
    // settle=" followed by TEST_SETTLE_MS, and i = 10 gives "Q10>DI10".
    for (int i = 1; i <= n; ++i)
        p += (i < 10 ? "Q0" : "Q") + std::to_string(i) + (i < 10 ? ">DI0" : ">DI") + std::to_string(i) + " ";
    return p + "settle=" + std::to_string(montest::TEST_SETTLE_MS);
}

class RovdIocheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Each test starts its own module under a name built from the test's name. The start must
        // succeed before the state is edited or the address is read.
        ASSERT_TRUE(mod_.start(std::string("cli.") + info->name()));
        mod_.edit([](sim::mon_state& st, sim::mon_faults&) {
            montest::wire_loopback_state(st.loopback);
            // Adds digital loopback pairs 8 through 15, each joining an index to itself, on top of
            // the standard wiring. The 16-wire plans in the later tests depend on them.
            for (int i = 8; i < 16; ++i)
                st.loopback.digital.push_back({i, i});
            return 0;
        });
        mod_.start_io_cycle(montest::TEST_CYCLE_MIN, montest::TEST_CYCLE_MAX);
        address_ = sim::ip_text(mod_.address());
    }
    void TearDown() override { mod_.stop(); }
    fs::path plan_file(const std::string& text)
    {
        // Every call writes the same plan.txt and replaces the previous plan. Binary mode keeps
        // the text byte for byte.
        const fs::path p = dir_.path() / "plan.txt";
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    std::vector<sim::bytes> frames_after(size_t n)
    {
        bool arrived = false;
        // Waits up to 20 seconds for n recorded frames. On a timeout it marks the test failed but
        // still returns what arrived, so callers check the size themselves.
        auto f = montest::frames_after(rec_, n, std::chrono::seconds(20), &arrived);
        EXPECT_TRUE(arrived) << n << " frames";
        return f;
    }

    testsupport::temp_dir dir_;
    sim::recorder rec_;
    sim::monitor_module mod_{rec_};
    std::string address_;
};

TEST_F(RovdIocheck, AHealthyLoopbackPassesAndLeavesTheReport)
{
    const fs::path report = dir_.path() / "report";
    fs::create_directory(report);
    const std::string plan = digital_plan(3) + " AQ01>CH01";
    const auto r = rovd({"iocheck", address_, plan_file(plan).string(), "--report", report.string()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The 9 steps are two per digital wire (walking one, then walking zero) over three wires, plus
    // three analog points. Add the info request and the two zeroing requests and that makes the 12
    // frames awaited below.
    EXPECT_NE(r.out.find("\nverdict: PASS (completed, 9 steps)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\noutputs: set back to 0\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("DI03  fed by Q03   pass"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("rovd: iocheck: step 9 of 9 (analog AQ01): pass\n"), std::string::npos) << r.err;
    // The info request, the walking one and zero over three wires, three
    // analog points, then every output of the plan back to 0.
    const auto f = frames_after(12);
    ASSERT_EQ(f.size(), 12u);
    EXPECT_EQ(f[0], INFO_REQUEST);
    EXPECT_EQ(f[1], (sim::bytes{MOD_SET_DQ, 10, 0, 64, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(f[4], (sim::bytes{MOD_SET_DQ, 10, 0, 64, 6, 0, 0, 0, 0, 0, 0, 0})) << "walking zero: Q01 off";
    EXPECT_EQ(f[10], DQ_ZERO);
    EXPECT_EQ(f[11], AQ_ZERO);
    // One CSV and one PDF, the CSV reading back as the window's does.
    std::vector<fs::path> csv, pdf;
    for (const auto& e : fs::directory_iterator(report))
        (e.path().extension() == ".csv" ? csv : pdf).push_back(e.path());
    ASSERT_EQ(csv.size(), 1u);
    ASSERT_EQ(pdf.size(), 1u);
    EXPECT_EQ(csv[0].stem(), pdf[0].stem());
    const auto rows = montest::parse_csv(read_file(csv[0]));
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], "module");
    // rfind anchored at position 0 returns 0 only when the cell starts with this prefix.
    EXPECT_EQ(rows[0][1].rfind("RK7304-V1.2.3/I1-", 0), 0u) << rows[0][1];
    EXPECT_EQ(rows[2], (std::vector<std::string>{"plan", "Q01>DI01 Q02>DI02 Q03>DI03 AQ01>CH01 settle=150"}))
        << "the plan as the parser writes it: wires first";
    EXPECT_EQ(rows.back(), (std::vector<std::string>{"verdict", "PASS"}));
    EXPECT_EQ(read_file(pdf[0]).substr(0, 5), "%PDF-");
    EXPECT_NE(r.out.find("report: " + csv[0].string() + "\n"), std::string::npos) << r.out;
}

TEST_F(RovdIocheck, ThePdfWrapsAPlanLineWiderThanThePage)
{
    const fs::path tool = "/usr/bin/pdftotext";
    // Skips rather than fails where the text extractor is not installed.
    if (!fs::exists(tool))
        GTEST_SKIP() << "no pdftotext here (poppler-utils)";
    const fs::path report = dir_.path() / "report";
    fs::create_directory(report);
    const std::string plan = digital_plan(16); // 165 characters on the plan line
    const auto r = rovd({"iocheck", address_, plan_file(plan).string(), "--report", report.string(), "--json"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    fs::path pdf;
    for (const auto& e : fs::directory_iterator(report))
        if (e.path().extension() == ".pdf")
            pdf = e.path();
    ASSERT_FALSE(pdf.empty());
    const fs::path text = dir_.path() / "report.txt";
    const auto t = testsupport::run_program({tool.string(), "-layout", pdf.string(), text.string()});
    ASSERT_EQ(t.status, 0) << t.err;
    std::istringstream in(read_file(text));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    const auto first = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string& l) { return l.find("Plan: Q01>DI01") != std::string::npos; });
    ASSERT_NE(first, lines.end());
    ASSERT_NE(first + 1, lines.end());
    // Broken at a space: the first line ends on a whole wire, the next goes
    // on indented, and together they hold the plan as written.
    const auto trim = [](std::string s) {
        s.erase(0, s.find_first_not_of(' '));
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    };
    const std::string a = trim(*first), b = trim(*(first + 1));
    EXPECT_LT(a.size(), std::string("Plan: ").size() + plan.size()) << "the first line holds only part of the plan";
    EXPECT_EQ(b.substr(b.size() - 10), "settle=150") << b;
    // Joining the two trimmed lines with one space gives back "Plan: " plus the exact plan only if
    // the break fell on a space between wires.
    EXPECT_EQ(a + " " + b, "Plan: " + plan);
    // Indentation is compared on the untrimmed lines, since trimming removed it from a and b.
    EXPECT_GT((first + 1)->find_first_not_of(' '), first->find_first_not_of(' ')) << "the continuation is indented";
}

struct stop_case {
    const char* name;
    bool interrupt; // Ctrl-C, else termination
};

TEST_F(RovdIocheck, CtrlCOrTerminationSetsTheOutputsBackToZeroAndSaysWhatWasDone)
{
    // Both cases share one module and one recorder, each running a fresh rovd against the same
    // 16-wire plan.
    const stop_case cases[] = {{"Ctrl-C", true}, {"termination", false}};
    for (const stop_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder keeps the frames of the earlier case, so every count and index below is
        // offset by before.
        const size_t before = rec_.frames().size();
        const fs::path out = dir_.path() / "out", err = dir_.path() / "err";
        const testsupport::process_id pid = testsupport::spawn_program(
            {ROVD_CLI_PROGRAM, "iocheck", address_, plan_file(digital_plan(16)).string()}, out.string(),
            err.string());
        ASSERT_GT(pid, 0);
        // Stopped once the info request and three steps' requests are in.
        const bool running = rec_.wait_for(
            [before](const std::vector<sim::conn_record>& conns) {
                size_t got = 0;
                for (const auto& cr : conns)
                    got += cr.frames.size();
                // before + 4 is the info request plus the requests of three steps.
                return got >= before + 4;
            },
            std::chrono::seconds(20));
        EXPECT_TRUE(running);
        // If no stop request can be delivered here, the child is waited on only briefly. The whole
        // test is then skipped, including any case not yet run.
        if (!testsupport::ask_program_to_stop(pid, c.interrupt)) {
            testsupport::wait_program(pid, std::chrono::milliseconds(1));
            GTEST_SKIP() << "no stop request can be sent to a program here";
        }
        // A stopped run exits with status 1, where a pass gives 0 and a refusal gives 2.
        EXPECT_EQ(testsupport::wait_program(pid, std::chrono::seconds(20)), 1) << read_file(err);
        const std::string o = read_file(out);
        EXPECT_NE(o.find("\nverdict: STOPPED (stopped (interrupted) after "), std::string::npos) << o;
        // 16 wires at two steps each give the 32 steps.
        EXPECT_NE(o.find(" of 32 steps)\n"), std::string::npos) << o;
        EXPECT_NE(o.find("\noutputs: set back to 0\n"), std::string::npos) << o;
        // Stopped after a few steps, the last wire is listed as not tested.
        EXPECT_NE(o.find("DI16  fed by Q16   not tested"), std::string::npos) << o;
        // The last requests the module got: every digital output off. The
        // plan has no analog wire, so no analog request at all.
        const auto f = frames_after(before + 5);
        ASSERT_GE(f.size(), before + 5);
        EXPECT_EQ(f[before], INFO_REQUEST);
        EXPECT_EQ(f.back(), DQ_ZERO);
        for (size_t i = before; i < f.size(); ++i)
            EXPECT_NE(f[i][0], MOD_SET_AQ) << i;
        // Upper bound: the info request, at most all 32 step requests, and one zeroing request.
        EXPECT_LE(f.size(), before + 1 + 32 + 1);
    }
}

struct refusal_case {
    std::vector<std::string> args; // after "iocheck"; "@" is the module's address, "%" the plan file
    const char* plan;
    const char* error;
};

TEST_F(RovdIocheck, RefusalsTouchNoModule)
{
    const refusal_case cases[] = {
        {{"@"}, "Q01>DI01", "usage: rovd iocheck ADDRESS PLAN"},
        {{"127.0.0.300", "%"}, "Q01>DI01", "127.0.0.300: not the address of one module"},
        {{"@:65333", "%"}, "Q01>DI01", ": a module is reached on its module port 65528 only"},
        {{"@", "%"}, "Q01", "Plan: Q01: not a wire (output>input, as Q01>DI01 or AQ01>CH01)"},
        {{"@", "%"}, "Q01>DI01 settle=10001", "Plan: settle=10001: the settle time is 0-10000 ms"},
        {{"@", "%"}, nullptr, "plan.txt: cannot be read"},
        {{"@", "%", "--report", "no-such-folder"}, "Q01>DI01", "no-such-folder: no such folder for the report"},
        {{"@", "%", "--jobs", "2"}, "Q01>DI01", "--jobs"},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.error);
        // Removing plan.txt first makes the case with a null plan run against a missing file,
        // which gives the "cannot be read" refusal.
        fs::remove(dir_.path() / "plan.txt");
        const fs::path plan = c.plan ? plan_file(c.plan) : dir_.path() / "plan.txt";
        std::vector<std::string> args{"iocheck"};
        for (const std::string& a : c.args)
            args.push_back(a == "@" ? address_ : a == "@:65333" ? address_ + ":65333" : a == "%" ? plan.string() : a);
        const auto r = rovd(args);
        // Every refusal exits with 2 and writes nothing to standard output. The message only has
        // to appear somewhere in standard error.
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Checked once after all cases: none of the eight refusals opened a connection to the module.
    EXPECT_EQ(rec_.conn_count(), 0u) << "nothing reached the module";
}

} // namespace
} // namespace clitest
