// The bench monitor headless against the simulated module, which pushes
// analog frames (type 143, eight channels) as fast as the connection takes
// them for 5 s. Reported: frames shown per second, and the lag between a
// frame's send and the end of its display (mean, 99th percentile, maximum,
// and the mean of the first and the last second, to show whether it grows).
// Target: at least 10,000 frames per second with the lag not growing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/monitor_bench_env.h"
#include "monitor/conn/monitor_conn.h"
#include "monitor/session/monitor_session.h"
#include "monitor/windows/quar_rwq_monitor_dlg.h"
#include "ops/decode/monitor_ids.h"
#include "platform/files/files.h"
#include "platform/net/net.h"
#include "platform/ui/ui_test_driver.h"
#include "tests/sim/sim_monitor_module.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr size_t MAX_FRAMES = 4u << 20;
constexpr auto RUN_TIME = std::chrono::seconds(5);

int64_t now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(clock_type::now().time_since_epoch()).count();
}

// Frame seq carries its number in CH01 and CH02 (low and high 16 bits).
sim::bytes frame_of(uint64_t seq)
{
    std::vector<int16_t> v(8, 1234);
    v[0] = static_cast<int16_t>(seq & 0xFFFF);
    v[1] = static_cast<int16_t>((seq >> 16) & 0x7FFF);
    return sim::mon_values16(sim::mon::PUSH_AI, 0, v);
}

uint64_t seq_of(const uint8_t* f, size_t n)
{
    if (n < 8 || f[0] != sim::mon::PUSH_AI)
        return UINT64_MAX;
    const uint64_t lo = static_cast<uint16_t>(f[4] << 8 | f[5]);
    const uint64_t hi = static_cast<uint16_t>(f[6] << 8 | f[7]);
    return hi << 16 | lo;
}

void BM_MonitorPushedFrames(benchmark::State& state)
{
    sim::recorder rec;
    sim::monitor_module mod(rec);
    if (!monbench::start_module(rec, mod, "bench_monitor")) {
        state.SkipWithError("simulated module did not start");
        return;
    }
    auto sent = std::make_unique<std::atomic<int64_t>[]>(MAX_FRAMES);
    std::vector<int64_t> lags; // ns, in display order
    lags.reserve(MAX_FRAMES);
    std::vector<int64_t> shown_at;
    shown_at.reserve(MAX_FRAMES);

    for (auto _ : state) {
        monitor_session session;
        session.data_dir = monbench::data_dir("bench_monitor");
        auto dlg = std::make_unique<quar_RWQ_monitor_dlg>(session);
        dlg->create();
        ui::test_driver drv(*dlg);
        if (!monbench::connect(drv, session, mod)) {
            state.SkipWithError("no info reply");
            break;
        }
        lags.clear();
        shown_at.clear();
        session.frame_observer = [&](const uint8_t* f, size_t n) {
            const uint64_t seq = seq_of(f, n);
            if (seq >= MAX_FRAMES)
                return;
            const int64_t t = now_ns();
            lags.push_back(t - sent[seq].load(std::memory_order_acquire));
            shown_at.push_back(t);
        };
        mod.start_stream(frame_of, std::chrono::microseconds(0), [&](uint64_t seq) {
            if (seq < MAX_FRAMES)
                sent[seq].store(now_ns(), std::memory_order_release);
        });
        const auto t0 = clock_type::now();
        drv.pump(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(RUN_TIME).count()));
        const double secs = std::chrono::duration<double>(clock_type::now() - t0).count();
        mod.stop_stream();
        session.frame_observer = {};
        dlg->monitor_on_close();

        const size_t n = lags.size();
        state.counters["frames_per_s"] = static_cast<double>(n) / secs;
        state.counters["streamed"] = static_cast<double>(mod.streamed());
        state.counters["shown"] = static_cast<double>(n);
        state.counters["run_s"] = secs;
        if (n == 0)
            continue;
        std::vector<int64_t> sorted = lags;
        std::sort(sorted.begin(), sorted.end());
        double sum = 0;
        for (int64_t l : lags)
            sum += static_cast<double>(l);
        state.counters["lag_mean_ms"] = sum / static_cast<double>(n) / 1e6;
        state.counters["lag_p99_ms"] = static_cast<double>(sorted[n * 99 / 100]) / 1e6;
        state.counters["lag_max_ms"] = static_cast<double>(sorted.back()) / 1e6;
        // Mean lag of the frames shown in the first and in the last second.
        const int64_t first_end = shown_at.front() + 1'000'000'000, last_start = shown_at.back() - 1'000'000'000;
        double fs = 0, ls = 0;
        size_t fn = 0, ln = 0;
        for (size_t i = 0; i < n; ++i) {
            if (shown_at[i] < first_end)
                fs += static_cast<double>(lags[i]), ++fn;
            if (shown_at[i] >= last_start)
                ls += static_cast<double>(lags[i]), ++ln;
        }
        state.counters["lag_first_s_ms"] = fn ? fs / static_cast<double>(fn) / 1e6 : 0;
        state.counters["lag_last_s_ms"] = ln ? ls / static_cast<double>(ln) / 1e6 : 0;
    }
    mod.stop();
}
BENCHMARK(BM_MonitorPushedFrames)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
