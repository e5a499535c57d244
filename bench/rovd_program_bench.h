// What the benchmarks of the rovd program share: the real program run as a
// subprocess, its output thrown away, bounded in time; simulated devices on
// loopback addresses that keep none of the bytes they are sent, and a
// temporary folder for the files handed to rovd, removed at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/sim/sim_fleet.h"
#include "tests/spawned_program.h"

namespace rovdbench {

constexpr auto RUN_LIMIT = std::chrono::seconds(120);

// rovd with `args`; its exit status, or -1 when it did not end within
// `limit` (it is killed then).
inline int run_rovd(const std::vector<std::string>& args, std::chrono::milliseconds limit = RUN_LIMIT)
{
    std::vector<std::string> words{ROVD_CLI_PROGRAM};
    words.insert(words.end(), args.begin(), args.end());
    return testsupport::wait_program(testsupport::spawn_program(words), limit);
}

// One run of rovd per iteration of `state`, with the arguments `args_of()`
// makes (while the timing is paused), over `devices` devices: a devices/s
// counter, and the mean wall time of a run. A run that fails, or after
// which `check` (when given) says the devices are not as the run should
// have left them, ends the benchmark with an error (the mean is 0 then).
inline double time_rovd_runs(benchmark::State& state, size_t devices,
                             const std::function<std::vector<std::string>()>& args_of,
                             std::chrono::milliseconds limit = RUN_LIMIT,
                             const std::function<bool()>& check = {})
{
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<std::string> args = args_of();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = run_rovd(args, limit);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++runs;
        if (rc != 0 || (check && !check())) {
            state.SkipWithError(("rovd " + args.front() + " failed").c_str());
            return 0;
        }
    }
    state.counters["devices/s"] =
        benchmark::Counter(static_cast<double>(devices * static_cast<size_t>(runs)), benchmark::Counter::kIsRate);
    return runs ? total / runs : 0;
}

// Simulated devices on loopback addresses that keep none of the bytes they
// are sent, and a temporary folder for the files handed to rovd, removed
// at the end.
struct fleet_env {
    sim::fleet fleet;
    std::filesystem::path dir;

    // false when the folder or a device could not be had.
    bool start(const std::string& name, size_t devices)
    {
        std::string tmpl = "/tmp/rovd-" + name + "-XXXXXX";
        if (!mkdtemp(tmpl.data()))
            return false;
        dir = tmpl;
        return fleet.start(name, devices, sim::COMMAND_PORT, false);
    }
    ~fleet_env()
    {
        fleet.stop();
        std::error_code ec;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ec);
    }
};


} // namespace rovdbench
