// The real rovd program run from a benchmark: as a subprocess, its output
// thrown away, bounded in time.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/spawned_program.h"

namespace rovdbench {

constexpr auto RUN_LIMIT = std::chrono::seconds(120);

// rovd with `args`; its exit status, or -1 when it did not end within
// RUN_LIMIT (it is killed then).
inline int run_rovd(const std::vector<std::string>& args)
{
    std::vector<std::string> words{ROVD_CLI_PROGRAM};
    words.insert(words.end(), args.begin(), args.end());
    return testsupport::wait_program(testsupport::spawn_program(words), RUN_LIMIT);
}

// One run of rovd per iteration of `state`, with the arguments `args_of()`
// makes (while the timing is paused), over `devices` devices: a devices/s
// counter, and the mean wall time of a run. A run that fails ends the
// benchmark with an error (the mean is 0 then).
inline double time_rovd_runs(benchmark::State& state, size_t devices,
                             const std::function<std::vector<std::string>()>& args_of)
{
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<std::string> args = args_of();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = run_rovd(args);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++runs;
        if (rc != 0) {
            state.SkipWithError(("rovd " + args.front() + " failed").c_str());
            return 0;
        }
    }
    state.counters["devices/s"] =
        benchmark::Counter(static_cast<double>(devices * static_cast<size_t>(runs)), benchmark::Counter::kIsRate);
    return runs ? total / runs : 0;
}

} // namespace rovdbench
