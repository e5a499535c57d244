// rovd patch of a 16 MiB file to 32 simulated devices (in this process,
// each on its own loopback address) with --jobs 8 against --jobs 1: the real
// program, run as a subprocess per iteration; after each run every device
// must hold the whole file and have been restarted once more. The ratio of
// the two times is printed at the end with the number of cores (target: at
// least 4 on 8 cores).
//
// Loopback carries a file far faster than a device takes it: a device's
// port runs at 100 Mbit/s, so in the paced runs each simulated device
// acknowledges a chunk no sooner than such a link would have carried it.
// That wait, not the copying on this machine, is what running devices side
// by side saves. The unpaced runs show what the machine's own work costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_upload_env.h"
#include "bench/rovd_program_bench.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t DEVICES = 32;
constexpr size_t FILE_BYTES = 16u << 20;
constexpr uint64_t DEVICE_LINK_BYTES_PER_S = 100'000'000 / 8;
constexpr auto RUN_LIMIT = std::chrono::seconds(600);

struct bench_env : rovdbench::fleet_env {
    bool ok = false;
    int restarts = 0;     // every device's count so far
    double seconds[2][2] = {}; // [paced][jobs 8]

    bench_env()
    {
        if (!start("bench_rovd_patch", DEVICES))
            return;
        for (size_t i = 0; i < DEVICES; ++i)
            fleet[i].dev.edit([](sim::device_state& s) { s.keep_upload_bytes = false; });
        fs::create_directories(dir / "patch");
        if (!write_bench_file((dir / "patch" / "fw.bin").string(), FILE_BYTES))
            return;
        std::ofstream(dir / "patch" / "list.txt", std::ios::binary) << "cp -f /mnt/udisk/fw.bin /usr/lib/\r\nreboot\r\n";
        ok = true;
    }
    void pace(bool on)
    {
        for (size_t i = 0; i < DEVICES; ++i)
            fleet[i].dev.edit([&](sim::device_state& s) { s.link_bytes_per_s = on ? DEVICE_LINK_BYTES_PER_S : 0; });
    }
    // Every device took the whole file as its last upload and restarted once more.
    bool all_patched()
    {
        ++restarts;
        for (size_t i = 0; i < DEVICES; ++i) {
            const sim::device_state s = fleet[i].dev.snapshot();
            if (s.restarts != restarts || s.uploads.empty() || s.uploads.back().data_count != FILE_BYTES ||
                !s.uploads.back().ended)
                return false;
        }
        return true;
    }
};

bench_env& env()
{
    static bench_env e;
    return e;
}

void BM_patch(benchmark::State& state)
{
    bench_env& e = env();
    if (!e.ok) {
        state.SkipWithError("no simulated devices");
        return;
    }
    const bool paced = state.range(1) != 0;
    e.pace(paced);
    std::vector<std::string> args{"patch", (e.dir / "patch").string(), "list.txt"};
    for (size_t i = 0; i < DEVICES; ++i)
        args.push_back(e.fleet[i].address);
    args.push_back("--jobs");
    args.push_back(std::to_string(state.range(0)));
    const double mean = rovdbench::time_rovd_runs(state, DEVICES, [&] { return args; }, RUN_LIMIT,
                                                  [&] { return e.all_patched(); });
    if (mean == 0)
        return;
    const auto runs = static_cast<size_t>(state.iterations());
    state.counters["MiB/s"] = benchmark::Counter(static_cast<double>(DEVICES * runs * (FILE_BYTES >> 20)),
                                                 benchmark::Counter::kIsRate);
    e.seconds[paced][state.range(0) == 1 ? 0 : 1] = mean;
}
BENCHMARK(BM_patch)
    ->ArgNames({"jobs", "paced"})
    ->Args({1, 1})
    ->Args({8, 1})
    ->Args({1, 0})
    ->Args({8, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const bench_env& e = env();
    for (int paced : {1, 0})
        if (e.seconds[paced][0] > 0 && e.seconds[paced][1] > 0)
            std::printf("rovd patch of %zu MiB to %zu devices (%s): --jobs 1 %.2f s, --jobs 8 %.2f s, ratio %.2f "
                        "(target >= 4) on %u cores\n",
                        FILE_BYTES >> 20, DEVICES, paced ? "100 Mbit/s devices" : "unpaced loopback",
                        e.seconds[paced][0], e.seconds[paced][1], e.seconds[paced][0] / e.seconds[paced][1],
                        std::thread::hardware_concurrency());
    return 0;
}
