// The bench monitor with its "趋势" chart shown, headless, against the
// simulated module pushing analog frames (type 143, eight channels) as fast
// as the connection takes them for 10 s. Reported: frames decoded per
// second, the user-interface thread's longest stall (the widest gap between
// two ticks of a 5 ms timer, less the 5 ms), the chart's paints per second,
// the frames the chart holds, and the resident memory at the end against
// the start (after a second of warm-up with the stream running).
// The kernel's account of the thread (/proc/thread-self/schedstat) splits
// each gap into time the thread ran and time it waited for a CPU: on a
// machine shared with other work the widest gap can be mostly the latter,
// so both are reported beside it, and the widest gap counted by run time
// alone (the stall the program's own work makes).
// Targets: at least 10,000 frames per second, the stall under 50 ms, the
// memory growth within the chart's stated bound (24 MB).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include <QTimer>

#include "bench/monitor_bench_env.h"
#include "monitor/session/monitor_session.h"
#include "monitor/trend/trend_model.h"
#include "monitor/windows/quar_rwq_monitor_dlg.h"
#include "monitor/windows/trend_canvas.h"
#include "monitor/windows/trend_page.h"
#include "ops/decode/monitor_ids.h"
#include "platform/files/files.h"
#include "platform/net/net.h"
#include "platform/ui/ui_test_driver.h"
#include "tests/sim/sim_monitor_module.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr auto RUN_TIME = std::chrono::milliseconds(10000);
constexpr int TICK_MS = 5;

// Run and run-queue wait of the calling thread so far, in nanoseconds.
struct sched_times {
    int64_t run_ns = 0, wait_ns = 0;
};
sched_times thread_sched()
{
    sched_times t;
    if (FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
        long long run = 0, wait = 0;
        if (std::fscanf(f, "%lld %lld", &run, &wait) == 2)
            t = {run, wait};
        std::fclose(f);
    }
    return t;
}

double rss_mb()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

sim::bytes frame_of(uint64_t seq)
{
    std::vector<int16_t> v(8);
    for (size_t c = 0; c < v.size(); ++c)
        v[c] = static_cast<int16_t>((seq * (c + 1)) % 10000);
    if (seq % 5000 == 0)
        v[3] = 20000; // a spike now and then
    return sim::mon_values16(sim::mon::PUSH_AI, 0, v);
}

void BM_TrendChartUnderFlood(benchmark::State& state)
{
    sim::recorder rec;
    sim::monitor_module mod(rec);
    if (!monbench::start_module(rec, mod, "bench_trend")) {
        state.SkipWithError("simulated module did not start");
        return;
    }
    for (auto _ : state) {
        monitor_session session;
        session.data_dir = monbench::data_dir("bench_trend");
        auto dlg = std::make_unique<quar_RWQ_monitor_dlg>(session);
        dlg->create();
        ui::test_driver drv(*dlg);
        if (!monbench::connect(drv, session, mod)) {
            state.SkipWithError("no info reply");
            break;
        }
        drv.select_tab(MON_ID_TABS, 2);
        drv.pump(50);
        if (!dlg->trend()->isVisible()) {
            state.SkipWithError("the chart is not shown");
            break;
        }
        uint64_t decoded = 0;
        session.frame_observer = [&](const uint8_t*, size_t) { ++decoded; };

        int64_t widest_gap_ns = 0, widest_run_ns = 0, widest_wait_ns = 0, most_run_ns = 0;
        auto last_tick = clock_type::now();
        sched_times last_sched = thread_sched();
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const auto t = clock_type::now();
            const sched_times now_sched = thread_sched();
            const int64_t gap = (t - last_tick).count();
            const int64_t run = now_sched.run_ns - last_sched.run_ns;
            if (gap > widest_gap_ns) {
                widest_gap_ns = gap;
                widest_run_ns = run;
                widest_wait_ns = now_sched.wait_ns - last_sched.wait_ns;
            }
            most_run_ns = std::max(most_run_ns, std::min(run, gap));
            last_tick = t;
            last_sched = now_sched;
        });
        // One second of the stream first: the chart's first paints load the
        // fonts, a one-time cost that is not what the stall measures.
        mod.start_stream(frame_of, std::chrono::microseconds(0));
        drv.pump(1000);
        const double mem_start = rss_mb();
        const int paints_start = dlg->trend()->canvas()->paints();
        dlg->trend()->canvas()->reset_longest_paint();
        decoded = 0;
        const auto t0 = clock_type::now();
        last_tick = t0;
        last_sched = thread_sched();
        probe.start(TICK_MS);
        // A pump's own timer may end it early (Qt lets a coarse timer fire
        // up to 5 % soon): pump until the clock says the full run is over.
        for (auto left = RUN_TIME; left.count() > 0;
             left = std::chrono::duration_cast<std::chrono::milliseconds>(t0 + RUN_TIME - clock_type::now()))
            drv.pump(static_cast<int>(std::max<int64_t>(1, left.count())));
        probe.stop();
        const double secs = std::chrono::duration<double>(clock_type::now() - t0).count();
        mod.stop_stream();
        const double mem_end = rss_mb();
        session.frame_observer = {};

        state.counters["frames_per_s"] = static_cast<double>(decoded) / secs;
        state.counters["longest_stall_ms"] =
            std::max(0.0, static_cast<double>(widest_gap_ns) / 1e6 - static_cast<double>(TICK_MS));
        state.counters["stall_ran_ms"] = static_cast<double>(widest_run_ns) / 1e6;
        state.counters["stall_waited_ms"] = static_cast<double>(widest_wait_ns) / 1e6;
        state.counters["longest_run_stall_ms"] =
            std::max(0.0, static_cast<double>(most_run_ns) / 1e6 - static_cast<double>(TICK_MS));
        state.counters["paints_per_s"] = (dlg->trend()->canvas()->paints() - paints_start) / secs;
        state.counters["longest_paint_ms"] = static_cast<double>(dlg->trend()->canvas()->longest_paint_us()) / 1e3;
        state.counters["chart_frames"] = static_cast<double>(dlg->trend()->model().size());
        state.counters["rss_start_mb"] = mem_start;
        state.counters["rss_end_mb"] = mem_end;
        state.counters["run_s"] = secs;
        dlg->monitor_on_close();
    }
    mod.stop();
}

// The chart's reduction alone: a full ring (600,000 frames, 8 channels)
// into 1,000 pixel columns, what one repaint of the 10 min span costs.
void BM_TrendDecimateFullRing(benchmark::State& state)
{
    trend_model m;
    std::array<std::optional<double>, TREND_CHANNELS> v;
    for (size_t i = 0; i < m.capacity(); ++i) {
        for (size_t c = 0; c < TREND_CHANNELS; ++c)
            v[c] = static_cast<double>((i * (c + 1)) % 1000);
        m.append(static_cast<int64_t>(i) * 1000, v);
    }
    for (auto _ : state) {
        auto cols = m.decimate(0, static_cast<int64_t>(m.capacity()) * 1000, 1000);
        benchmark::DoNotOptimize(cols.data());
    }
}
BENCHMARK(BM_TrendDecimateFullRing)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_TrendChartUnderFlood)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
