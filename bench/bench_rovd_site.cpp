// rovd site against simulated devices (in this process, each on its own
// loopback address): the real program, run as a subprocess per iteration.
// The survey of 100 devices with --jobs 16 (target: under 1 s), and the
// commissioning of 50 devices whose settings differ, each write held by
// the device's store for 20 ms, with --jobs 8 against --jobs 1 (target:
// at least 4 times as fast). The figures are printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/rovd_program_bench.h"
#include "config/config_workspace.h"
#include "config/dev_file.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t SURVEY_DEVICES = 100;
constexpr size_t COMMISSION_DEVICES = 50;
constexpr int DEVICE_STORE_MS = 20;

// A fleet and its plan folder: each device a role, named in the plan.
struct site_env : rovdbench::fleet_env {
    bool ok = false;
    config_workspace ws;

    bool start_site(const std::string& name, size_t devices, bool slow_store)
    {
        if (!start(name, devices))
            return false;
        build_default_config(ws);
        if (dev_file_write(dir / "template.dev", ws.config) != 1)
            return false;
        for (size_t i = 0; i < devices; ++i) {
            ws.config.set_name("role-" + std::to_string(i));
            const sim::bytes image(ws.config.raw.begin(), ws.config.raw.end());
            fleet[i].dev.edit([&](sim::device_state& s) { s.image = image; });
            sim::fault slow;
            slow.on_code = 5;
            slow.delay_ms = DEVICE_STORE_MS;
            for (int k = 0; slow_store && k < 100; ++k)
                fleet[i].port.faults().add(slow);
        }
        write_plan("role-");
        return ok = true;
    }
    // Every role's name begins with `prefix`.
    void write_plan(const std::string& prefix)
    {
        std::ofstream out(dir / "plan.csv", std::ios::trunc);
        out << "address,role,basic.device_name\n";
        for (size_t i = 0; i < fleet.size(); ++i)
            out << fleet[i].address << ",r" << i << "," << prefix << i << "\n";
    }
};

site_env& survey_env()
{
    static site_env e;
    static const bool started = e.start_site("bench_rovd_site_survey", SURVEY_DEVICES, false);
    (void)started;
    return e;
}

site_env& commission_env()
{
    static site_env e;
    static const bool started = e.start_site("bench_rovd_site_commission", COMMISSION_DEVICES, true);
    (void)started;
    return e;
}

double survey_seconds = 0;
double commission_seconds[2] = {0, 0}; // --jobs 1, --jobs 8

void BM_site_survey(benchmark::State& state)
{
    site_env& e = survey_env();
    if (!e.ok) {
        state.SkipWithError("no simulated devices");
        return;
    }
    const std::vector<std::string> args{"site", "survey", e.dir.string(), "--jobs", "16"};
    survey_seconds = rovdbench::time_rovd_runs(state, SURVEY_DEVICES, [&] { return args; });
}
BENCHMARK(BM_site_survey)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_site_commission(benchmark::State& state)
{
    site_env& e = commission_env();
    if (!e.ok) {
        state.SkipWithError("no simulated devices");
        return;
    }
    const std::string jobs = std::to_string(state.range(0));
    static int round = 0;
    commission_seconds[state.range(0) == 1 ? 0 : 1] = rovdbench::time_rovd_runs(state, COMMISSION_DEVICES, [&] {
        // Every role's settings differ from what its device holds.
        e.write_plan("round-" + std::to_string(++round) + "-");
        return std::vector<std::string>{"site", "commission", e.dir.string(), "--jobs", jobs, "--yes"};
    });
}
BENCHMARK(BM_site_commission)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (survey_seconds > 0)
        std::printf("rovd site survey of %zu devices, --jobs 16: %.3f s (target < 1 s) on %u cores\n", SURVEY_DEVICES,
                    survey_seconds, std::thread::hardware_concurrency());
    if (commission_seconds[0] > 0 && commission_seconds[1] > 0)
        std::printf("rovd site commission of %zu devices: --jobs 1 %.3f s, --jobs 8 %.3f s, ratio %.2f (target >= 4)\n",
                    COMMISSION_DEVICES, commission_seconds[0], commission_seconds[1],
                    commission_seconds[0] / commission_seconds[1]);
    return 0;
}
