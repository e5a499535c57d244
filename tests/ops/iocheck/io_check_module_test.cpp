// The loopback check on a module connection of its own (what rovd iocheck
// runs), against the simulated module wired back to itself: the exact
// requests it sends, from the info request to the outputs set back to 0,
// on every way a run ends.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "ops/iocheck/io_check_module.h"
#include "ops/iocheck/io_check_report.h"
#include "ops/module/mod_codes.h"
#include "tests/ops/iocheck/io_check_support.h"
#include "tests/sim/sim_monitor_module.h"

namespace montest {
namespace {

// DQ_ZERO sets all 64 digital outputs off: 8 zero bitmap bytes, after a length byte of 10 (2 + 8).
// AQ_ZERO sets 8 analog values of two bytes each to 0, after a length byte of 18 (2 + 16).
const sim::bytes INFO_REQUEST{MOD_GET_INFO, 0};
const sim::bytes DQ_ZERO{MOD_SET_DQ, 10, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0};
const sim::bytes AQ_ZERO{MOD_SET_AQ, 18, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

class IoCheckModule : public ::testing::Test {
protected:
    // Each test starts the simulated module under its own test name, wires every output back to
    // its input and starts the I/O cycle before any run.
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        ASSERT_TRUE(mod_.start(std::string(info->test_suite_name()) + "." + info->name()));
        wire_loopback(mod_);
        mod_.start_io_cycle(TEST_CYCLE_MIN, TEST_CYCLE_MAX);
        opt_.connect_s = 2;
        opt_.info_wait_ms = 2000;
    }
    void TearDown() override { mod_.stop(); }
    // Fails the test if n frames have not arrived within 10 s, but returns whatever was recorded
    // either way.
    std::vector<sim::bytes> frames_after(size_t n)
    {
        bool arrived = false;
        auto f = montest::frames_after(rec_, n, std::chrono::seconds(10), &arrived);
        EXPECT_TRUE(arrived) << n << " frames";
        return f;
    }

    // rec_ is declared before mod_, because mod_ is constructed with it and members are built in
    // declaration order.
    sim::recorder rec_;
    sim::monitor_module mod_{rec_};
    io_check_module_options opt_;
};

TEST_F(IoCheckModule, AHealthyLoopbackPassesAndEndsWithEveryOutputAtZero)
{
    const io_check_module_run run = io_check_run_on_module(mod_.address(), test_plan(), opt_);
    ASSERT_TRUE(run.runner) << run.error;
    EXPECT_EQ(run.module_type, 12);
    // rfind at position 0 tests that module_info starts with the prefix.
    EXPECT_EQ(run.module_info.rfind("RK7304-V1.2.3/I1-", 0), 0u) << run.module_info;
    EXPECT_TRUE(run.runner->passed());
    EXPECT_EQ(run.runner->end(), io_end::completed);
    EXPECT_TRUE(run.runner->zeros_sent());
    // 43 = 1 info request + 40 steps + 2 zero requests.
    const auto f = frames_after(43);
    ASSERT_EQ(f.size(), 43u) << "the info request, 40 steps and the two zero requests";
    EXPECT_EQ(f[0], INFO_REQUEST);
    // The first step turns on only Q01: bitmap byte 0 is 1.
    EXPECT_EQ(f[1], (sim::bytes{MOD_SET_DQ, 10, 0, 64, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(f[41], DQ_ZERO);
    EXPECT_EQ(f[42], AQ_ZERO);
    EXPECT_EQ(rec_.conn_count(), 1u);
}

TEST_F(IoCheckModule, AStopRequestEndsTheRunAtOnceWithTheOutputsAtZero)
{
    // The stop comes once three steps are judged, as Ctrl-C would: the
    // fourth step's request is out, and the zero requests follow it.
    std::atomic<bool> stop{false};
    // stop_asked is polled by the run. on_step raises the flag once three steps have been judged.
    opt_.stop_asked = [&stop] { return stop.load(); };
    opt_.on_step = [&stop](const io_check_runner& r) {
        if (r.steps_complete() >= 3)
            stop = true;
    };
    const io_check_module_run run = io_check_run_on_module(mod_.address(), test_plan(), opt_);
    ASSERT_TRUE(run.runner) << run.error;
    EXPECT_EQ(run.runner->state(), io_run_state::stopped);
    EXPECT_EQ(run.runner->end(), io_end::interrupted);
    EXPECT_EQ(run.runner->steps_complete(), 3u);
    EXPECT_TRUE(run.runner->zeros_sent());
    const auto f = frames_after(7);
    // 7 = 1 info request + 4 steps begun + 2 zero requests.
    ASSERT_EQ(f.size(), 7u) << "info, four steps begun, two zero requests";
    // Byte 8 is bit 3 of the first bitmap byte, which is Q04 here.
    EXPECT_EQ(f[4], (sim::bytes{MOD_SET_DQ, 10, 0, 64, 8, 0, 0, 0, 0, 0, 0, 0})) << "Q04 on";
    EXPECT_EQ(f[5], DQ_ZERO);
    EXPECT_EQ(f[6], AQ_ZERO);
    const io_check_report rep = io_make_report(*run.runner, run.module_info, run.started_us);
    EXPECT_EQ(io_report_end_text(rep), "stopped (interrupted) after 3 of 40 steps");
}

TEST_F(IoCheckModule, ALostConnectionEndsTheRunAsLost)
{
    // The module hangs up after the info request and two steps.
    mod_.edit([](sim::mon_state&, sim::mon_faults& f) {
        // The three requests are the info request and two steps.
        f.close_after_requests = 3;
        return 0;
    });
    const io_check_module_run run = io_check_run_on_module(mod_.address(), test_plan(), opt_);
    ASSERT_TRUE(run.runner) << run.error;
    EXPECT_EQ(run.runner->end(), io_end::connection_lost);
    EXPECT_FALSE(run.runner->passed());
    // Once the connection is gone, no zero requests can be sent.
    EXPECT_FALSE(run.runner->zeros_sent());
    EXPECT_EQ(frames_after(3).size(), 3u);
}

// One case in which the run cannot start: the plan, the module type and silence to set, and the
// error and refused flag expected.
struct no_run_case {
    const char* name;
    const char* plan;
    uint8_t type;
    bool silent;
    const char* error;
    bool refused;
};

TEST_F(IoCheckModule, NothingIsSetWhereTheRunCannotStart)
{
    const no_run_case cases[] = {
        {"a channel the module has not", "AQ01>CH01", 85, false,
         "CH01: module type 85 shows no analog input values", true},
        {"no info reply", "Q01>DI01", 12, true, "the module sent no info within 300 ms", false},
    };
    for (const no_run_case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = rec_.frames().size();
        mod_.edit([&c](sim::mon_state& st, sim::mon_faults& f) {
            st.main.type = c.type;
            f.silent = c.silent;
            return 0;
        });
        auto plan = io_plan_parse(c.plan);
        ASSERT_TRUE(plan);
        // A short info wait keeps the silent case quick; its error text quotes the 300 ms.
        opt_.info_wait_ms = 300;
        const io_check_module_run run = io_check_run_on_module(mod_.address(), *plan, opt_);
        EXPECT_FALSE(run.runner);
        EXPECT_EQ(run.error, c.error);
        EXPECT_EQ(run.refused, c.refused);
        // Each case adds only the info request: nothing is set on the outputs.
        const auto f = frames_after(before + 1);
        ASSERT_EQ(f.size(), before + 1) << "the info request alone";
        EXPECT_EQ(f.back(), INFO_REQUEST);
    }
    // No module at all: a closed port.
    mod_.stop();
    // With the port closed, even the default plan fails before any request.
    const io_check_module_run none = io_check_run_on_module(mod_.address(), io_plan_default(), opt_);
    EXPECT_FALSE(none.runner);
    EXPECT_EQ(none.error, "no connection to the module port");
}

} // namespace
} // namespace montest
