// rovd apply to 50 simulated devices (in this process, each on its own
// loopback address) with --jobs 8 against --jobs 1: the real program, run as
// a subprocess per iteration, every device read, written, read back and
// verified. The ratio of the two times is printed at the end with the
// number of cores (target: at least 4 on 8 cores).
//
// Each simulated device takes DEVICE_STORE_MS to answer a settings write,
// as a device storing its image does: that wait, not the loopback, is what
// running devices side by side saves.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/rovd_program_bench.h"
#include "config/config_workspace.h"
#include "config/dev_file.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t DEVICES = 50;
constexpr int DEVICE_STORE_MS = 20;

struct bench_env : rovdbench::fleet_env {
    bool ok = false;
    double seconds[2] = {0, 0}; // --jobs 1, --jobs 8: the mean of their iterations

    bench_env()
    {
        if (!start("bench_rovd_apply", DEVICES))
            return;
        config_workspace ws;
        build_default_config(ws);
        ws.config.set_name("bench");
        if (dev_file_write(dir / "template.dev", ws.config) != 1)
            return;
        const sim::bytes image(ws.config.raw.begin(), ws.config.raw.end());
        for (size_t i = 0; i < DEVICES; ++i) {
            fleet[i].dev.edit([&](sim::device_state& s) { s.image = image; });
            sim::fault slow;
            slow.on_code = 5;
            slow.delay_ms = DEVICE_STORE_MS;
            // Every write of the run is slow: one fault entry per write.
            for (int k = 0; k < 100; ++k) {
                slow.at = 0;
                fleet[i].port.faults().add(slow);
            }
        }
        ok = true;
    }
    // A targets file that gives every device a name it does not hold yet.
    fs::path targets(int round)
    {
        const fs::path p = dir / "targets.csv";
        std::ofstream out(p, std::ios::trunc);
        out << "address,basic.device_name\n";
        for (size_t i = 0; i < DEVICES; ++i)
            out << fleet[i].address << ",dev-" << round << "-" << i << "\n";
        return p;
    }
};

bench_env& env()
{
    static bench_env e;
    return e;
}

void BM_apply(benchmark::State& state)
{
    bench_env& e = env();
    if (!e.ok) {
        state.SkipWithError("no simulated devices");
        return;
    }
    const std::string jobs = std::to_string(state.range(0));
    static int round = 0;
    e.seconds[state.range(0) == 1 ? 0 : 1] = rovdbench::time_rovd_runs(state, DEVICES, [&] {
        const fs::path targets = e.targets(++round);
        return std::vector<std::string>{"apply", (e.dir / "template.dev").string(), targets.string(), "--jobs", jobs,
                                        "--yes"};
    });
}
BENCHMARK(BM_apply)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const bench_env& e = env();
    if (e.seconds[0] > 0 && e.seconds[1] > 0)
        std::printf("rovd apply to %zu devices: --jobs 1 %.3f s, --jobs 8 %.3f s, ratio %.2f (target >= 4) on %u cores\n",
                    DEVICES, e.seconds[0], e.seconds[1], e.seconds[0] / e.seconds[1],
                    std::thread::hardware_concurrency());
    return 0;
}
