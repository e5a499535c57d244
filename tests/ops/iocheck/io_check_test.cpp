// The loopback I/O check against the simulated module wired back to itself,
// without a window: the runner on a connection of its own, fed the frames
// the module pushes on its I/O cycle. A healthy loopback passes; each
// injected fault fails exactly the channel it is on; a plug shifted by one
// terminal with slow inputs fails every channel, run after run, where the
// same lag on a good plug passes; every way a run ends sets the outputs back
// to 0; the report's CSV reads back.
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "link/module_port.h"
#include "ops/decode/monitor_decoders.h"
#include "ops/decode/monitor_inputs.h"
#include "ops/decode/monitor_routes.h"
#include "ops/iocheck/io_check_report.h"
#include "ops/iocheck/io_check_runner.h"
#include "ops/module/mod_codes.h"
#include "ops/module/module_client.h"
#include "platform/net/net_stream.h"
#include "tests/ops/iocheck/io_check_support.h"
#include "tests/sim/sim_monitor_module.h"

namespace montest {
namespace {

std::string test_name()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? std::string(info->test_suite_name()) + "." + info->name() : "iocheck";
}

// One simulated module with a connection of its own: a socket read on the
// test's thread, its payloads unframed as the module-port client does.
struct rig {
    sim::recorder rec;
    sim::monitor_module mod{rec};
    int sock = -1;
    module_unframer unframer;

    ~rig()
    {
        if (sock >= 0)
            sock_close(&sock);
        mod.stop();
    }
    bool open(const std::string& key)
    {
        if (!mod.start(key))
            return false;
        sock = tcp_connect(mod.address(), 1);
        return sock >= 0;
    }
    io_check_runner runner(const io_check_plan& plan, std::function<bool(size_t)> refuse = {})
    {
        return io_check_runner(
            plan, 0,
            [this, refuse, n = size_t{0}](const std::vector<uint8_t>& p) mutable {
                if (refuse && refuse(n++))
                    return false;
                return module_send_frame(sock, p.data(), p.size()) > 0;
            },
            [this] { return sock_connection_gone(sock) == 1; });
    }
    // Every frame that came in so far, decoded as for a type 12 module.
    void feed(io_check_runner& r)
    {
        uint8_t buf[4096];
        while (!r.finished() && sock_wait_readable(sock, 0) == 1) {
            const long n = sock_recv(sock, buf, sizeof buf);
            if (n <= 0)
                break;
            unframer.feed(buf, static_cast<size_t>(n), [&r](const uint8_t* p, size_t len) {
                if (r.finished())
                    return;
                const monitor_decode_result d = monitor_decode_frame(p, len, {12, 0, 0, 0});
                if (d.result == 1)
                    r.on_inputs(monitor_inputs_of(d), io_check_runner::clock::now());
            });
        }
    }
    std::vector<sim::bytes> frames() const { return rec.frames(); }
};

// Runs every runner on its rig to its end, all at once, feeding each the
// frames its module pushes; `stop_at` (when given) ends a run by Stop once
// that many steps have been judged. Bounded. Each run reads its module on
// a thread of its own, as the check reads its one module in the window
// and in rovd: one thread that went round every socket would stamp a
// frame late by the time the others took, and a loaded machine would then
// see a frame from before a step as one after its settle time.
void run_all(const std::vector<std::pair<rig*, io_check_runner*>>& runs, size_t stop_at = SIZE_MAX,
             std::chrono::seconds limit = std::chrono::seconds(120))
{
    const auto until = std::chrono::steady_clock::now() + limit;
    std::vector<std::thread> threads;
    for (const auto& [g, r] : runs)
        threads.emplace_back([g = g, r = r, stop_at, until] {
            r->start(io_check_runner::clock::now());
            while (!r->finished() && std::chrono::steady_clock::now() < until) {
                g->feed(*r);
                if (r->steps_complete() >= stop_at)
                    r->stop();
                r->tick(io_check_runner::clock::now());
                if (!r->finished())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (const auto& [g, r] : runs)
        ASSERT_TRUE(r->finished()) << "the run ended within its limit";
}

class IoCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig_.open(test_name()));
        wire_loopback(rig_.mod);
        rig_.mod.start_io_cycle(TEST_CYCLE_MIN, TEST_CYCLE_MAX);
    }

    void run(io_check_runner& r, size_t stop_at = SIZE_MAX) { run_all({{&rig_, &r}}, stop_at); }
    io_check_runner make_runner(const io_check_plan& plan) { return rig_.runner(plan); }
    std::vector<sim::bytes> frames() const { return rig_.frames(); }

    rig rig_;
    sim::recorder& rec_ = rig_.rec;
    sim::monitor_module& mod_ = rig_.mod;
};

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
    EXPECT_EQ(r.verdicts().size(), 16u);
    for (const auto& s : r.results())
        EXPECT_TRUE(s.passed());
    // The walk's first request: only Q01 on; the last two: every output back to 0.
    ASSERT_TRUE(rec_.wait_for(
        [](const std::vector<sim::conn_record>& conns) { return !conns.empty() && conns[0].frames.size() >= 42; },
        std::chrono::seconds(5)));
    const auto f = frames();
    EXPECT_EQ(f.size(), 42u) << "40 steps and the two zero requests";
    ASSERT_GE(f.size(), 3u);
    EXPECT_EQ(f[0], (sim::bytes{MOD_SET_DQ, 10, 0, 64, 1, 0, 0, 0, 0, 0, 0, 0}));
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
        mod_.edit([&](sim::mon_state& st, sim::mon_faults&) {
            wire_loopback_state(st.loopback);
            c.inject(st.loopback);
            return 0;
        });
        io_check_runner r = make_runner(test_plan());
        run(r);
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
    EXPECT_EQ(r.end(), io_end::stop);
    EXPECT_FALSE(r.passed());
    // The step cut off counts against nothing: Q04's input is not tested,
    // and the report holds only the three steps that ran to their end.
    // Every channel was checked at 0 or 1 in the steps that ran, but none
    // had all its own steps (its walking one and zero, its three points).
    const auto v = r.verdicts();
    EXPECT_EQ(v[0].checks, 3);
    EXPECT_STREQ(v[0].result(), "not tested") << "its walking zero never ran";
    EXPECT_STREQ(v[3].result(), "not tested") << "its walking one was cut off";
    EXPECT_EQ(v[8].checks, 0);
    EXPECT_STREQ(v[8].result(), "not tested") << "no analog step ran";
    const io_check_report rep = io_make_report(r, "info", 1781611200000000);
    ASSERT_EQ(rep.lines.size(), 3u * 8u);
    EXPECT_EQ(rep.lines.back().step, 3);
    EXPECT_EQ(io_report_end_text(rep), "stopped (Stop) after 3 of 40 steps");
    ASSERT_TRUE(rec_.wait_for(
        [](const std::vector<sim::conn_record>& conns) { return !conns.empty() && conns[0].frames.size() >= 6; },
        std::chrono::seconds(5)));
    const auto f = frames();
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
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(frames().size(), 6u);
}

TEST_F(IoCheck, TheReportCsvReadsBackStepByStep)
{
    mod_.edit([](sim::mon_state& st, sim::mon_faults&) {
        st.loopback.offset_ai = 0;
        return 0;
    });
    io_check_runner r = make_runner(test_plan());
    run(r);
    const io_check_report rep = io_make_report(r, "RK type 12, V 1.23, \"bench\"", 1781611200000000);
    const auto rows = parse_csv(io_report_csv(rep));
    ASSERT_GT(rows.size(), 8u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"module", "RK type 12, V 1.23, \"bench\""}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"date", "2026-06-16T12:00:00Z"}));
    EXPECT_EQ(rows[2][1], io_plan_text(test_plan()));
    EXPECT_EQ(rows[3], (std::vector<std::string>{"range", "0~10V"}));
    EXPECT_EQ(rows[4], (std::vector<std::string>{"points", "1 5 9", "V"}));
    EXPECT_EQ(rows[5], (std::vector<std::string>{"tolerance", "0.05", "V"}));
    EXPECT_EQ(rows[6], (std::vector<std::string>{"settle", std::to_string(TEST_SETTLE_MS), "ms"}));
    EXPECT_EQ(rows[7], (std::vector<std::string>{"step", "kind", "output", "input", "expected", "observed", "unit",
                                                 "frame", "frame ms", "result"}));
    // Step lines: 16 digital steps x 8 inputs, 24 analog steps x 8 inputs,
    // each naming the frame it was judged by, which came after the settle time.
    size_t steps = 0, fails = 0;
    size_t i = 8;
    int last_frame = 0;
    for (; i < rows.size() && rows[i][0] != "channel"; ++i, ++steps) {
        ASSERT_EQ(rows[i].size(), 10u);
        EXPECT_EQ(rows[i][6], rows[i][3].rfind("CH", 0) == 0 ? "V" : "");
        EXPECT_GE(std::stoi(rows[i][8]), TEST_SETTLE_MS) << "step " << rows[i][0] << " " << rows[i][3];
        EXPECT_GE(std::stoi(rows[i][7]), last_frame / 2) << "frames are counted over the run";
        last_frame = std::max(last_frame, std::stoi(rows[i][7]));
        if (rows[i][9] == "fail") {
            ++fails;
            EXPECT_EQ(rows[i][3], "CH01");
            EXPECT_NEAR(std::stod(rows[i][5]) - std::stod(rows[i][4]), 0.5, 1e-6);
        }
    }
    EXPECT_EQ(steps, 16u * 8u + 24u * 8u);
    EXPECT_EQ(fails, 24u) << "CH01 fails in every analog step";
    ASSERT_LT(i + 17, rows.size() + 1);
    EXPECT_EQ(rows[i], (std::vector<std::string>{"channel", "fed by", "result", "seen min", "seen max", "unit",
                                                 "failed steps"}));
    EXPECT_EQ(rows[i + 1][0], "DI01");
    EXPECT_EQ(rows[i + 1][2], "pass");
    EXPECT_EQ(rows[i + 9][0], "CH01");
    EXPECT_EQ(rows[i + 9][2], "fail");
    EXPECT_EQ(rows[i + 9][6], "17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39 40");
    EXPECT_EQ(rows[rows.size() - 2], (std::vector<std::string>{"end", "completed, 40 steps"}));
    EXPECT_EQ(rows.back(), (std::vector<std::string>{"verdict", "FAIL"}));
}

struct range_case {
    const char* range;
    std::array<int16_t, 3> raw; // the output word at the three points
    int16_t idle;               // the other outputs meanwhile
    const char* points;
};

TEST_F(IoCheck, TheAnalogPointsFollowTheChosenRange)
{
    // Big-endian words of value x 1000, worked out by hand from each range:
    // 10 %, 50 % and 90 %, but no point on the idle value (-10~10V's middle
    // goes to 5 V), and idle outputs at 4 mA where the range starts there.
    const range_case cases[] = {
        {"0~10V", {1000, 5000, 9000}, 0, "1 5 9"},
        {"0~5V", {500, 2500, 4500}, 0, "0.5 2.5 4.5"},
        {"-10~10V", {-8000, 5000, 8000}, 0, "-8 5 8"},
        {"0~20mA", {2000, 10000, 18000}, 0, "2 10 18"},
        {"4~20mA", {5600, 12000, 18400}, 4000, "5.6 12 18.4"},
    };
    for (const range_case& c : cases) {
        SCOPED_TRACE(c.range);
        const size_t before = frames().size();
        auto plan = io_plan_parse("AQ02>CH02");
        ASSERT_TRUE(plan);
        const auto index = io_range_by_name(c.range);
        ASSERT_TRUE(index);
        plan->range = IO_ANALOG_RANGES[*index];
        plan->settle_ms = TEST_SETTLE_MS;
        plan->step_deadline_ms = TEST_DEADLINE_MS;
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
            sim::bytes want{MOD_SET_AQ, 18, 0, 8};
            for (int ch = 0; ch < 8; ++ch)
                sim::put_be16(want, ch == 1 ? c.raw[k] : c.idle);
            EXPECT_EQ(f[before + k], want) << "point " << k;
        }
        EXPECT_EQ(f[before + 3], (sim::bytes{MOD_SET_AQ, 18, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        const auto rows = parse_csv(io_report_csv(io_make_report(r, "info", 1781611200000000)));
        ASSERT_GT(rows.size(), 4u);
        EXPECT_EQ(rows[3], (std::vector<std::string>{"range", c.range}));
        EXPECT_EQ(rows[4], (std::vector<std::string>{"points", c.points, IO_ANALOG_RANGES[*index].unit}));
    }
    EXPECT_FALSE(io_range_by_name("0~10"));
}

TEST(IoCheckPlan, ParsesWiresAndRefusesWhatItCannotRun)
{
    const auto p = io_plan_parse("Q01>DI02, Q02>DI01; AQ03>CH08");
    ASSERT_TRUE(p);
    ASSERT_EQ(p->digital.size(), 2u);
    EXPECT_EQ(p->digital[0].output, 0);
    EXPECT_EQ(p->digital[0].input, 1);
    ASSERT_EQ(p->analog.size(), 1u);
    EXPECT_EQ(p->analog[0].input, 7);
    EXPECT_EQ(io_plan_text(*p), "Q01>DI02 Q02>DI01 AQ03>CH08");
    EXPECT_EQ(p->settle_ms, IO_SETTLE_DEFAULT_MS);
    const auto s = io_plan_parse("Q001>DI064 settle=300");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->settle_ms, 300);
    EXPECT_EQ(io_plan_text(*s), "Q01>DI64 settle=300");
    EXPECT_EQ(io_plan_steps(io_plan_default()).size(), 8u * 2u + 8u * 3u);
}

struct refusal_case {
    std::string plan;
    const char* why;
};

TEST(IoCheckPlan, EachRefusalNamesTheWordAndWhy)
{
    // Channels are compared by number, so a zero-padded spelling is the
    // same output; the bounds keep what a plan can cost linear and small.
    const refusal_case cases[] = {
        {"", "Plan: no wire (write output>input, as Q01>DI01 AQ01>CH01)"},
        {" ,; \t", "Plan: no wire (write output>input, as Q01>DI01 AQ01>CH01)"},
        {"Q01", "Plan: Q01: not a wire (output>input, as Q01>DI01 or AQ01>CH01)"},
        {"Q01>DI01 Q02>DI01", "Plan: Q02>DI01: input DI01 is fed by Q01 and Q02 (one output per input)"},
        {"AQ01>CH03 AQ02>CH3", "Plan: AQ02>CH3: input CH03 is fed by AQ01 and AQ02 (one output per input)"},
        {"Q1>DI01 Q01>DI02", "Plan: Q01>DI02: output Q01 is used twice"},
        {"AQ1>CH01,AQ001>CH02", "Plan: AQ001>CH02: output AQ01 is used twice"},
        {"Q00>DI01", "Plan: Q00>DI01: Q00 is no output (Q01-Q64, AQ01-AQ32)"},
        {"Q65>DI01", "Plan: Q65>DI01: Q65 is no output (Q01-Q64, AQ01-AQ32)"},
        {"X1>DI1", "Plan: X1>DI1: X1 is no output (Q01-Q64, AQ01-AQ32)"},
        {"Q01>CH01", "Plan: Q01>CH01: CH01 is no digital input (DI01-DI64)"},
        {"AQ33>CH01", "Plan: AQ33>CH01: AQ33 is no output (Q01-Q64, AQ01-AQ32)"},
        {"AQ01>CH33", "Plan: AQ01>CH33: CH33 is no analog input (CH01-CH32)"},
        {"Q01>DI\x1b[2J", "Plan: Q01>DI\\x1b[2J: DI\\x1b[2J is no digital input (DI01-DI64)"},
        {"Q0000000000000001>DI01", "Plan: Q000000000000000...: too long for a wire"},
        {"settle=10001", "Plan: settle=10001: the settle time is 0-10000 ms"},
        {"settle=1 Q01>DI01 settle=2", "Plan: settle=2: the settle time is given twice"},
        {std::string(4097, ' ') , "Plan: longer than 4096 characters"},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.plan.substr(0, 40));
        std::string why;
        EXPECT_FALSE(io_plan_parse(c.plan, &why));
        EXPECT_EQ(why, c.why);
    }
    // The longest plan taken holds every output once: 96 wires.
    std::string all;
    // Appended piece by piece: GCC 12 takes "Q" + std::to_string(i) for an
    // overlapping copy when this file is compiled with others (-Wrestrict).
    for (int i = 1; i <= 64; ++i)
        all.append("Q").append(std::to_string(i)).append(">DI").append(std::to_string(65 - i)).append(" ");
    for (int i = 1; i <= 32; ++i)
        all.append("AQ").append(std::to_string(i)).append(">CH").append(std::to_string(i)).append(",");
    const auto p = io_plan_parse(all);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->digital.size() + p->analog.size(), 96u);
}

struct module_case {
    const char* plan;
    uint8_t type;
    int selection;
    const char* why; // "" when the module has every channel
};

TEST(IoCheckPlan, AModuleThatLacksAChannelIsRefusedByName)
{
    const module_case cases[] = {
        {"AQ08>CH01", 35, 0, ""},
        {"AQ12>CH01", 35, 0, "AQ12: module type 35 has 8 analog outputs (AQ01-AQ08)"},
        {"AQ16>CH16", 27, 1, ""},
        {"AQ17>CH01", 27, 1, "AQ17: module type 27 has 16 analog outputs (AQ01-AQ16)"},
        {"AQ01>CH01", 85, 0, "CH01: module type 85 shows no analog input values"},
        {"AQ01>CH02", 27, 0, "CH02: module type 27 shows no analog input values"},
        {"AQ01>CH01", 0, 0, "CH01: module type 0 shows no analog input values"},
        {"Q64>DI64", 0, 0, ""},
    };
    for (const module_case& c : cases) {
        SCOPED_TRACE(c.plan);
        const auto p = io_plan_parse(c.plan);
        ASSERT_TRUE(p);
        EXPECT_EQ(io_plan_module_refusal(*p, c.type, c.selection), c.why);
    }
    EXPECT_EQ(io_module_analog_outputs(68), 16);
    EXPECT_EQ(io_module_analog_outputs(35), 8);
}


// 20 runs at once, each against a module of its own on the real I/O cycle:
// a push every 50-100 ms, inputs that follow the outputs 150 ms late. So
// the first one to three pushes after each step still show the outputs
// before it (a runner that judged them would fail a good plug), and a push
// after the settle time has 250 ms to spare for a loaded machine.
class IoCheckSlowInputs : public ::testing::Test {
protected:
    static constexpr int RUNS = 20;
    static io_check_plan plan()
    {
        // The default settle time, as a technician runs it.
        auto p = io_plan_parse("Q01>DI01 Q02>DI02 Q03>DI03 Q04>DI04 AQ01>CH01 AQ02>CH02");
        EXPECT_TRUE(p);
        return *p;
    }
    void run_each(void (*wire)(sim::mon_loopback&))
    {
        std::vector<std::unique_ptr<rig>> rigs;
        std::vector<io_check_runner> runners;
        for (int i = 0; i < RUNS; ++i) {
            rigs.push_back(std::make_unique<rig>());
            ASSERT_TRUE(rigs.back()->open(test_name() + "." + std::to_string(i)));
            rigs.back()->mod.edit([&](sim::mon_state& st, sim::mon_faults&) {
                wire(st.loopback);
                return 0;
            });
            rigs.back()->mod.start_io_cycle(std::chrono::milliseconds(50), std::chrono::milliseconds(100),
                                            std::chrono::milliseconds(150));
            runners.push_back(rigs.back()->runner(plan()));
        }
        std::vector<std::pair<rig*, io_check_runner*>> runs;
        for (int i = 0; i < RUNS; ++i)
            runs.push_back({rigs[static_cast<size_t>(i)].get(), &runners[static_cast<size_t>(i)]});
        run_all(runs);
        runners_ = std::move(runners);
    }
    std::vector<io_check_runner> runners_;
};

TEST_F(IoCheckSlowInputs, APlugShiftedByOneTerminalFailsEveryChannelInEveryRun)
{
    // Q01 -> DI02, Q02 -> DI03, Q03 -> DI04, Q04 -> DI01; AQ01 -> CH02, AQ02 -> CH01.
    run_each([](sim::mon_loopback& l) { wire_shifted_state(l, 4, 2); });
    ASSERT_EQ(runners_.size(), static_cast<size_t>(RUNS));
    for (size_t n = 0; n < runners_.size(); ++n) {
        SCOPED_TRACE("run " + std::to_string(n + 1));
        const io_check_runner& r = runners_[n];
        EXPECT_EQ(r.state(), io_run_state::done);
        EXPECT_FALSE(r.passed());
        for (const io_channel_verdict& v : r.verdicts())
            EXPECT_STREQ(v.result(), "fail") << v.input;
        // Step 3 (Q03 on) shows what Q03 really drives: DI04, not DI03,
        // judged by a frame that came after the settle time.
        const io_step_result& q03 = r.results()[2];
        ASSERT_EQ(q03.observed.size(), 4u);
        EXPECT_EQ(q03.observed[2], 0.0);
        EXPECT_EQ(q03.observed[3], 1.0);
        for (const io_step_result& s : r.results())
            for (size_t i = 0; i < s.frame.size(); ++i) {
                EXPECT_GT(s.frame[i], 0);
                EXPECT_GE(s.frame_ms[i], IO_SETTLE_DEFAULT_MS);
            }
    }
}

TEST_F(IoCheckSlowInputs, AGoodPlugWithTheSameLagPassesInEveryRun)
{
    run_each([](sim::mon_loopback& l) { wire_loopback_state(l); });
    ASSERT_EQ(runners_.size(), static_cast<size_t>(RUNS));
    for (size_t n = 0; n < runners_.size(); ++n) {
        SCOPED_TRACE("run " + std::to_string(n + 1));
        EXPECT_TRUE(runners_[n].passed());
        for (const io_channel_verdict& v : runners_[n].verdicts())
            EXPECT_STREQ(v.result(), "pass") << v.input;
    }
}

TEST_F(IoCheck, ARefusedSendEndsTheRunAndTheOutputsGoBackToZero)
{
    // The connection takes the first three steps and refuses the fourth;
    // the zero outputs after it go out again.
    io_check_runner r = rig_.runner(test_plan(), [](size_t n) { return n == 3; });
    run(r);
    EXPECT_EQ(r.state(), io_run_state::stopped);
    EXPECT_EQ(r.end(), io_end::send_refused);
    EXPECT_TRUE(r.zeros_sent());
    ASSERT_TRUE(rec_.wait_for(
        [](const std::vector<sim::conn_record>& conns) { return !conns.empty() && conns[0].frames.size() >= 5; },
        std::chrono::seconds(5)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto f = frames();
    ASSERT_EQ(f.size(), 5u) << "three steps, then the two zero requests";
    EXPECT_EQ(f[3], (sim::bytes{MOD_SET_DQ, 10, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(f[4], (sim::bytes{MOD_SET_AQ, 18, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const io_check_report rep = io_make_report(r, "info", 1781611200000000);
    EXPECT_EQ(rep.verdict, "STOPPED");
    EXPECT_EQ(io_report_end_text(rep), "stopped (send refused) after 3 of 40 steps");
}

TEST(IoCheckReport, NamesDifferWithinOneSecond)
{
    const int64_t t = 1781611200123456;
    EXPECT_EQ(io_report_stem(t), "io_check_20260616_120000_123");
    EXPECT_EQ(io_report_stem(t + 1000), "io_check_20260616_120000_124");
    EXPECT_EQ(io_report_stem(t, 2), "io_check_20260616_120000_123_2");
}

TEST(IoCheckReport, TheModuleLineIsWholeWhereTheShownOneIsCut)
{
    // Info reply: type 12, slot codes, version "123", a 40-character name.
    std::vector<uint8_t> p{139, 0, 12, 1, 0, 2, 0, 3, 0, 3, 1, '1', '2', '3'};
    const std::string name(40, 'n');
    p.insert(p.end(), name.begin(), name.end());
    p[1] = static_cast<uint8_t>(p.size() - 2);
    const monitor_decode_result r = monitor_on_info(p.data(), p.size(), {});
    ASSERT_EQ(r.writes.size(), 1u);
    EXPECT_EQ(r.writes[0].text.size(), 63u) << "the shown line is cut as the page's buffer";
    EXPECT_EQ(r.info_whole.substr(0, 63), r.writes[0].text);
    ASSERT_GT(r.info_whole.size(), 63u);
    EXPECT_EQ(r.info_whole.substr(r.info_whole.size() - 7), "/Q4-I20") << "the last slot is kept";
}

} // namespace
} // namespace montest

namespace montest {
namespace {

TEST_F(IoCheck, ARequestThatReachesADeadConnectionEndsAsConnectionLost)
{
    // The module hangs up after the second step's request and nothing reads
    // the connection meanwhile, so only a later send meets the loss: the run
    // ends for its true reason, not as a send the connection refused.
    mod_.edit([](sim::mon_state& st, sim::mon_faults& f) {
        wire_loopback_state(st.loopback);
        f.close_after_requests = 2;
        return 0;
    });
    io_check_runner r = make_runner(test_plan());
    r.start(io_check_runner::clock::now());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!r.finished() && std::chrono::steady_clock::now() < until) {
        r.tick(io_check_runner::clock::now());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(r.finished());
    EXPECT_EQ(r.state(), io_run_state::stopped);
    EXPECT_EQ(r.end(), io_end::connection_lost);
    EXPECT_FALSE(r.zeros_sent()) << "a dead connection takes no zero request, and the run says so";
    const auto f = frames();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0], (sim::bytes{MOD_SET_DQ, 10, 0, 64, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(f[1], (sim::bytes{MOD_SET_DQ, 10, 0, 64, 2, 0, 0, 0, 0, 0, 0, 0}));
    const io_check_report rep = io_make_report(r, "info", 1781611200000000);
    EXPECT_EQ(rep.end, "connection lost");
}

struct deadline_case {
    const char* plan;
    int settle_ms;
    int deadline_ms;
};

TEST(IoCheckPlan, TheStepDeadlineLeavesTimeToJudgeAfterTheSettleTime)
{
    // The deadline stays 2500 ms until the settle time comes within 100 ms
    // of it, and then follows it.
    const deadline_case cases[] = {
        {"Q01>DI01", IO_SETTLE_DEFAULT_MS, 2500},     {"Q01>DI01 settle=0", 0, 2500},
        {"Q01>DI01 settle=2399", 2399, 2500},         {"Q01>DI01 settle=2400", 2400, 2500},
        {"Q01>DI01 settle=2401", 2401, 2501},         {"Q01>DI01 settle=2500", 2500, 2600},
        {"Q01>DI01 settle=10000", 10000, 10100},
    };
    for (const deadline_case& c : cases) {
        SCOPED_TRACE(c.plan);
        const auto p = io_plan_parse(c.plan);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->settle_ms, c.settle_ms);
        EXPECT_EQ(p->step_deadline_ms, c.deadline_ms);
        EXPECT_EQ(io_step_deadline_ms(*p), c.deadline_ms);
    }
}

struct runner_deadline_case {
    int settle_ms, deadline_ms; // as a caller set them after parsing
    int ends_at_ms;             // when the first step is cut off without a frame
};

TEST(IoCheckPlan, TheRunnerHoldsToTheDeadlineWhateverTheCallerSet)
{
    // A caller that lengthens the settle time after parsing still gets a
    // step that can be judged: the runner moves the deadline itself. The
    // clock is the test's own, an hour ahead, so the edges are exact.
    const runner_deadline_case cases[] = {
        {500, 2500, 2500}, {2400, 2500, 2500}, {2450, 2500, 2550}, {3000, 2500, 3100}, {3000, 0, 3100},
    };
    for (const runner_deadline_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.settle_ms) + "/" + std::to_string(c.deadline_ms));
        auto p = io_plan_parse("Q01>DI01 Q02>DI02");
        ASSERT_TRUE(p);
        p->settle_ms = c.settle_ms;
        p->step_deadline_ms = c.deadline_ms;
        std::vector<std::vector<uint8_t>> sent;
        io_check_runner r(*p, 0, [&sent](const std::vector<uint8_t>& b) {
            sent.push_back(b);
            return true;
        });
        const auto t0 = io_check_runner::clock::now() + std::chrono::hours(1);
        r.start(t0);
        r.tick(t0 + std::chrono::milliseconds(c.ends_at_ms - 1));
        EXPECT_EQ(r.current_step(), 0u) << "still within its deadline";
        EXPECT_EQ(sent.size(), 1u);
        r.tick(t0 + std::chrono::milliseconds(c.ends_at_ms));
        EXPECT_EQ(r.current_step(), 1u) << "cut off at its deadline";
        EXPECT_EQ(sent.size(), 2u);
        EXPECT_TRUE(r.results()[0].complete);
    }
}

} // namespace
} // namespace montest
