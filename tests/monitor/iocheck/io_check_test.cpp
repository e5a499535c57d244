// The loopback I/O check against the simulated module wired back to itself,
// without a window: the runner on a connection of its own, fed the frames
// the module pushes. A healthy loopback passes; each injected fault fails
// exactly the channel it is on; Stop sets the outputs back to 0 at once; the
// report's CSV reads back and its PDF has pages.
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "monitor/conn/monitor_conn.h"
#include "monitor/decode/monitor_routes.h"
#include "monitor/iocheck/io_check_report.h"
#include "monitor/iocheck/io_check_runner.h"
#include "ops/module/mod_codes.h"
#include "tests/monitor/io_check_support.h"
#include "tests/monitor/monitor_fixture.h"
#include "tests/sim/sim_monitor_module.h"

namespace montest {
namespace {

// Ignores every notice; run() polls take_frames itself, so no callback is needed.
class quiet_sink final : public monitor_conn_sink {
public:
    void frames_waiting() override {}
    void connection_lost(int, uint32_t) override {}
};

class IoCheck : public ::testing::Test {
protected:
    // Each test gets its own simulated module named after the test, wired as a loopback, and a
    // connection with a one-second connect time-out; a failed open ends the test before any runner
    // starts.
    void SetUp() override
    {
        ASSERT_TRUE(mod_.start(test_name()));
        wire_loopback(mod_);
        conn_.timeouts.connect_s = 1;
        ASSERT_EQ(conn_.open(mod_.address(), &sink_), monitor_conn_record::opened::ok);
    }
    void TearDown() override
    {
        conn_.close();
        mod_.stop();
    }

    // Runs the runner to its end (or until `stop_after` steps have begun,
    // then Stop), feeding it every frame that arrives. Bounded.
    void run(io_check_runner& r, size_t stop_after = SIZE_MAX)
    {
        r.start(io_check_runner::clock::now());
        // A 60 s wall-clock cap keeps a runner that never finishes from hanging the test; the
        // assert after the loop reports it.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> ends;
        while (!r.finished() && std::chrono::steady_clock::now() < limit) {
            // take_frames hands over the bytes of the frames received so far and, in ends, the
            // offset just past each one, so frame k spans from the previous end (0 for the first)
            // to ends[k].
            conn_.take_frames(bytes, ends);
            uint32_t start = 0;
            for (uint32_t end : ends) {
                // Only frames that decode with result 1 feed the runner's inputs; any other frame
                // is skipped.
                const monitor_decode_result d = monitor_decode_frame(bytes.data() + start, end - start, {12, 0, 0, 0});
                start = end;
                if (d.result == 1)
                    r.on_inputs(monitor_inputs_of(d), io_check_runner::clock::now());
                // Stop feeding once finished, so inputs after the last verdict are not applied.
                if (r.finished())
                    break;
            }
            // With stop_after = 3, stop() is called once current_step() reaches 3, that is once
            // the fourth step has begun; the default SIZE_MAX never triggers it.
            if (r.current_step() >= stop_after)
                r.stop();
            // tick lets the runner check its step deadline against the clock; the 1 ms sleep keeps
            // the loop from spinning.
            r.tick(io_check_runner::clock::now());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(r.finished()) << "the run ended within its limit";
    }

    io_check_runner make_runner(const io_check_plan& plan)
    {
        // The runner's send callback writes each request on this fixture's connection and counts
        // it as sent only when send_frame returns a positive value.
        return io_check_runner(plan, 0, [this](const std::vector<uint8_t>& p) {
            return conn_.send_frame(p.data(), p.size()) > 0;
        });
    }

    // What the module recorded, in the order received.
    std::vector<sim::bytes> frames() const { return rec_.frames(); }

    sim::recorder rec_;
    sim::monitor_module mod_{rec_};
    quiet_sink sink_;
    monitor_conn_record conn_;
};

// The input names (e.g. "DI03") of every verdict that did not pass; a set, so comparison ignores
// order and duplicates.
std::set<std::string> failed_channels(const io_check_runner& r)
{
    std::set<std::string> out;
    for (const io_channel_verdict& v : r.verdicts())
        if (!v.pass)
            out.insert(v.input);
    return out;
}

TEST_F(IoCheck, AHealthyLoopbackPassesEveryChannel)
{
    io_check_runner r = make_runner(test_plan());
    run(r);
    EXPECT_EQ(r.state(), io_run_state::done);
    EXPECT_TRUE(r.passed());
    EXPECT_TRUE(failed_channels(r).empty());
    // One verdict per input of the default plan: eight DI and eight CH.
    EXPECT_EQ(r.verdicts().size(), 16u);
    for (const auto& s : r.results())
        EXPECT_TRUE(s.passed());
    // The walk's first request: only Q01 on; the last two: every output back to 0.
    const auto f = frames();
    // At least the first step's request plus the two closing zero requests.
    ASSERT_GE(f.size(), 3u);
    EXPECT_EQ(f[0], (sim::bytes{MOD_SET_DQ, 10, 0, 64, 1, 0, 0, 0, 0, 0, 0, 0}));
    // The run ends with two zero requests: the digital outputs first, then the analog ones.
    EXPECT_EQ(f[f.size() - 2], (sim::bytes{MOD_SET_DQ, 10, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(f.back(), (sim::bytes{MOD_SET_AQ, 18, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

struct fault_case {
    const char* name;
    void (*inject)(sim::mon_loopback&);
    std::set<std::string> failed;
};

TEST_F(IoCheck, EachInjectedFaultFailsExactlyItsChannel)
{
    const fault_case cases[] = {
        {"DI03 stuck at 1", [](sim::mon_loopback& l) { l.stuck_di = 2, l.stuck_level = 1; }, {"DI03"}},
        {"DI08 stuck at 0", [](sim::mon_loopback& l) { l.stuck_di = 7, l.stuck_level = 0; }, {"DI08"}},
        {"CH05 offset 0.5", [](sim::mon_loopback& l) { l.offset_ai = 4, l.offset_raw = 500; }, {"CH05"}},
        {"CH02 never updates", [](sim::mon_loopback& l) { l.silent_ai = 1; }, {"CH02"}},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rewiring before each case clears the previous case's fault; stuck_di and offset_ai count
        // from 0, so stuck_di = 2 lands on DI03 and offset_ai = 4 on CH05.
        mod_.edit([&](sim::mon_state& st, sim::mon_faults&) {
            wire_loopback_state(st.loopback);
            c.inject(st.loopback);
            return 0;
        });
        io_check_runner r = make_runner(test_plan());
        run(r);
        // A failed step still lets every step run, so the run ends done, not stopped.
        EXPECT_EQ(r.state(), io_run_state::done) << "a failed step never stops the plan";
        EXPECT_FALSE(r.passed());
        EXPECT_EQ(failed_channels(r), c.failed);
        for (const auto& s : r.results())
            EXPECT_TRUE(s.ran);
    }
}

TEST_F(IoCheck, StopSetsTheOutputsBackToZeroAtOnce)
{
    io_check_runner r = make_runner(test_plan());
    run(r, 3); // Stop once the fourth step has begun (Q04 on)
    EXPECT_EQ(r.state(), io_run_state::stopped);
    EXPECT_FALSE(r.passed());
    // Requests reach the module asynchronously, so the test waits until six are recorded before
    // counting them.
    ASSERT_TRUE(rec_.wait_for(
        [](const std::vector<sim::conn_record>& conns) { return !conns.empty() && conns[0].frames.size() >= 6; },
        std::chrono::seconds(5)));
    const auto f = frames();
    // Requests for steps 0 to 3 were sent, then the zero pair, and no step after the stop.
    ASSERT_EQ(f.size(), 6u) << "four steps, then the two zero requests, nothing after";
    EXPECT_EQ(f[3], (sim::bytes{MOD_SET_DQ, 10, 0, 64, 8, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(f[4], (sim::bytes{MOD_SET_DQ, 10, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(f[5], (sim::bytes{MOD_SET_AQ, 18, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The module's outputs are 0 again.
    mod_.edit([](sim::mon_state& st, sim::mon_faults&) {
        EXPECT_EQ(st.loopback.dq, (std::array<uint8_t, 8>{}));
        EXPECT_EQ(st.loopback.aq, (std::array<int16_t, 32>{}));
        return 0;
    });
    // Counting again after 100 ms shows nothing more was sent after the stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(frames().size(), 6u);
}

TEST_F(IoCheck, TheReportCsvReadsBackStepByStep)
{
    // Puts the analog offset on index 0, so every CH01 row in the report shows observed 0.5 above
    // expected.
    mod_.edit([](sim::mon_state& st, sim::mon_faults&) {
        st.loopback.offset_ai = 0;
        return 0;
    });
    io_check_runner r = make_runner(test_plan());
    run(r);
    // The module text holds commas and quotes, so the CSV must quote it and double its quotes for
    // parse_csv to give it back unchanged.
    const io_check_report rep = io_make_report(r, "RK type 12, V 1.23, \"bench\"", 1781611200000000);
    const auto rows = parse_csv(io_report_csv(rep));
    ASSERT_GT(rows.size(), 8u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"module", "RK type 12, V 1.23, \"bench\""}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"date", "2026-06-16T12:00:00Z"}));
    EXPECT_EQ(rows[2][1], io_plan_text(test_plan()));
    EXPECT_EQ(rows[3], (std::vector<std::string>{"range", "0~10V"}));
    EXPECT_EQ(rows[4], (std::vector<std::string>{"points", "1 5 9"}));
    EXPECT_EQ(rows[6], (std::vector<std::string>{"step", "kind", "output", "input", "expected", "observed", "result"}));
    // Step lines: 16 digital steps x 8 inputs, 24 analog steps x 8 inputs.
    size_t steps = 0, fails = 0;
    // Step rows begin at row 7, after the header in row 6, and run until the first row whose first
    // field is "channel".
    size_t i = 7;
    for (; i < rows.size() && rows[i][0] != "channel"; ++i, ++steps) {
        ASSERT_EQ(rows[i].size(), 7u);
        if (rows[i][6] == "fail") {
            ++fails;
            EXPECT_EQ(rows[i][3], "CH01");
            EXPECT_NEAR(std::stod(rows[i][5]) - std::stod(rows[i][4]), 0.5, 1e-6);
        }
    }
    // Each step reports all eight inputs of its kind: 16 x 8 + 24 x 8 = 128 + 192 = 320 rows.
    EXPECT_EQ(steps, 16u * 8u + 24u * 8u);
    // 24 = 8 analog outputs x 3 points, one CH01 row in each.
    EXPECT_EQ(fails, 24u) << "CH01 fails in every analog step";
    // After the "channel" header, rows i+1 to i+8 are DI01 to DI08 and i+9 to i+16 are CH01 to
    // CH08, so row i+16 must exist.
    ASSERT_LT(i + 17, rows.size() + 1);
    EXPECT_EQ(rows[i + 1][0], "DI01");
    EXPECT_EQ(rows[i + 1][2], "pass");
    EXPECT_EQ(rows[i + 9][0], "CH01");
    EXPECT_EQ(rows[i + 9][2], "fail");
    EXPECT_EQ(rows.back(), (std::vector<std::string>{"verdict", "FAIL"}));
}

struct range_case {
    const char* range;
    std::array<int16_t, 3> raw; // the output word at 10 %, 50 % and 90 %
    const char* points;
};

TEST_F(IoCheck, TheAnalogPointsFollowTheChosenRange)
{
    // Big-endian words of value x 1000, worked out by hand from each range.
    const range_case cases[] = {
        {"0~10V", {1000, 5000, 9000}, "1 5 9"},       {"0~5V", {500, 2500, 4500}, "0.5 2.5 4.5"},
        {"-10~10V", {-8000, 0, 8000}, "-8 0 8"},      {"0~20mA", {2000, 10000, 18000}, "2 10 18"},
        {"4~20mA", {5600, 12000, 18400}, "5.6 12 18.4"},
    };
    for (const range_case& c : cases) {
        SCOPED_TRACE(c.range);
        const size_t before = frames().size();
        // A one-wire plan with no digital wire sends four requests: three points, then a single
        // analog zero request.
        auto plan = io_plan_parse("AQ02>CH02");
        ASSERT_TRUE(plan);
        const auto index = io_range_by_name(c.range);
        ASSERT_TRUE(index);
        plan->range = IO_ANALOG_RANGES[*index];
        plan->step_deadline_ms = 150;
        io_check_runner r = make_runner(*plan);
        run(r);
        EXPECT_TRUE(r.passed());
        ASSERT_TRUE(rec_.wait_for(
            [&](const std::vector<sim::conn_record>& conns) {
                return !conns.empty() && conns[0].frames.size() >= before + 4;
            },
            std::chrono::seconds(5)));
        const auto f = frames();
        ASSERT_EQ(f.size(), before + 4) << "three points, then every output back to 0";
        for (size_t k = 0; k < 3; ++k) {
            // The signed word is taken as unsigned before splitting into high and low byte: -8000
            // becomes 57536, sent as 0xE0 then 0xC0.
            const auto w = static_cast<uint16_t>(c.raw[k]);
            // AQ02's word fills the second two-byte slot after the four leading bytes; every other
            // slot stays 0.
            EXPECT_EQ(f[before + k], (sim::bytes{MOD_SET_AQ, 18, 0, 8, 0, 0, static_cast<uint8_t>(w >> 8),
                                                 static_cast<uint8_t>(w & 0xFF), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                 0, 0}))
                << "point " << k;
        }
        EXPECT_EQ(f[before + 3], (sim::bytes{MOD_SET_AQ, 18, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        const auto rows = parse_csv(io_report_csv(io_make_report(r, "info", 1781611200000000)));
        ASSERT_GT(rows.size(), 4u);
        EXPECT_EQ(rows[3], (std::vector<std::string>{"range", c.range}));
        EXPECT_EQ(rows[4], (std::vector<std::string>{"points", c.points}));
    }
    // Names must match exactly: "0~10" without the unit is no range.
    EXPECT_FALSE(io_range_by_name("0~10"));
}

TEST(IoCheckPlan, ParsesWiresAndRefusesWhatItCannotRun)
{
    // Commas, semicolons and spaces all separate wires; channels are stored zero-based (Q01>DI02
    // gives output 0, input 1), and io_plan_text writes them back separated by spaces.
    const auto p = io_plan_parse("Q01>DI02, Q02>DI01; AQ03>CH08");
    ASSERT_TRUE(p);
    ASSERT_EQ(p->digital.size(), 2u);
    EXPECT_EQ(p->digital[0].output, 0);
    EXPECT_EQ(p->digital[0].input, 1);
    ASSERT_EQ(p->analog.size(), 1u);
    EXPECT_EQ(p->analog[0].input, 7);
    EXPECT_EQ(io_plan_text(*p), "Q01>DI02 Q02>DI01 AQ03>CH08");
    // Refused: no input, channel 0 or 65, a digital output into an analog input, AQ33, one output
    // used twice, and an unknown prefix.
    for (const char* bad : {"Q01", "Q00>DI01", "Q65>DI01", "Q01>CH01", "AQ33>CH01", "Q01>DI01 Q01>DI02", "X1>DI1"})
        EXPECT_FALSE(io_plan_parse(bad)) << bad;
    // Eight digital wires with two steps each and eight analog wires with three points each make
    // 40 steps.
    EXPECT_EQ(io_plan_steps(io_plan_default()).size(), 8u * 2u + 8u * 3u);
}

} // namespace
} // namespace montest
