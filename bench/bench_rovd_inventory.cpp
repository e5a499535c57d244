// rovd inventory of 100 simulated devices (in this process, each on its own
// loopback address): the real program, run as a subprocess per iteration,
// every device's settings and firmware version read on fresh connections.
// The mean time of a run with the default --jobs 8 is printed at the end
// beside --jobs 1, with the number of cores and the load (target: within
// 1 s).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/rovd_program_bench.h"
#include "config/config_workspace.h"
#include "tests/sim/sim_fleet.h"

namespace {

constexpr size_t DEVICES = 100;

struct bench_env {
    sim::fleet fleet;
    std::vector<std::string> args{"inventory"};
    bool ok = false;
    double seconds[2] = {0, 0}; // --jobs 1, --jobs 8

    bench_env()
    {
        if (!fleet.start("bench_rovd_inventory", DEVICES, sim::COMMAND_PORT, false))
            return;
        config_workspace ws;
        build_default_config(ws);
        for (size_t i = 0; i < DEVICES; ++i) {
            ws.config.set_name("unit-" + std::to_string(i));
            const sim::bytes image(ws.config.raw.begin(), ws.config.raw.end());
            fleet[i].dev.edit([&](sim::device_state& s) { s.image = image; });
            args.push_back(fleet[i].address);
        }
        args.push_back("--csv");
        ok = true;
    }
};

bench_env& env()
{
    static bench_env e;
    return e;
}

void BM_inventory(benchmark::State& state)
{
    bench_env& e = env();
    if (!e.ok) {
        state.SkipWithError("no simulated devices");
        return;
    }
    std::vector<std::string> args = e.args;
    args.push_back("--jobs");
    args.push_back(std::to_string(state.range(0)));
    e.seconds[state.range(0) == 1 ? 0 : 1] = rovdbench::time_rovd_runs(state, DEVICES, [&] { return args; });
}
BENCHMARK(BM_inventory)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

std::string load_average()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const bench_env& e = env();
    if (e.seconds[0] > 0 && e.seconds[1] > 0)
        std::printf("rovd inventory of %zu devices: --jobs 8 %.3f s (target <= 1 s), --jobs 1 %.3f s, on %u cores, "
                    "load %s\n",
                    DEVICES, e.seconds[1], e.seconds[0], std::thread::hardware_concurrency(), load_average().c_str());
    return 0;
}
