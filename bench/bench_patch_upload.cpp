// A patch folder with one 64 MiB file uploaded by the patch worker's script
// run to 4 simulated devices in turn, beside the command link's own
// proto_file_send of the same file to the same 4 devices in the same run.
// The script, its checks and the progress posts should cost nothing
// measurable: the ratio of the two throughputs is printed at the end
// (target: at least 0.9).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "frontend/patch/patch_upload.h"
#include "bench/bench_rate.h"
#include "bench/bench_upload_env.h"
#include "link/file_upload.h"
#include "link/discovery.h"
#include "link/local_conn.h"
#include "platform/net/net.h"

namespace {

constexpr size_t FILE_SIZE = 64u * 1024 * 1024;
constexpr int DEVICES = 4;

// Counts what a window would be told, as cheaply as the posts themselves.
class counting_view final : public patch_view, public progress_sink {
public:
    void status_line(const std::string& utf8) override { last = utf8; }
    void show_device(const std::string&, const std::string&) override {}
    void progress_start(uint64_t) override {}
    void enable_buttons(bool) override {}
    progress_sink* progress() override { return this; }
    void post(unsigned, uintptr_t, intptr_t lparam) override { bytes += static_cast<uint64_t>(lparam); }
    std::string last;
    uint64_t bytes = 0;
};

// The devices and the file, and the list file that copies it.
struct patch_bench_env : upload_bench_env {
    patch_bench_env() : upload_bench_env("bench_patch_upload", DEVICES, FILE_SIZE, "big.bin")
    {
        if (!folder.empty())
            std::ofstream(folder / "list.txt", std::ios::binary) << "cp -f /mnt/udisk/big.bin /opt/big.bin\r\n";
    }
};

patch_bench_env& env()
{
    static patch_bench_env e;
    return e;
}

bench_rate g_patch, g_proto;

void BM_proto_file_send_4_devices(benchmark::State& state)
{
    patch_bench_env& e = env();
    if (!e.ok) {
        state.SkipWithError("no simulated devices");
        return;
    }
    link_running running{1};
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (auto& s : e.sims) {
            auto conn = local_link_conn::connect(s->port.address(), 5);
            const long long n = conn && proto_file_start(*conn, &running, "/opt/big.bin", FILE_SIZE) == 1
                                    ? proto_file_send(*conn, &running, e.file, nullptr)
                                    : -1;
            if (n != static_cast<long long>(FILE_SIZE) || proto_file_end(*conn, &running) != 1) {
                state.SkipWithError("upload failed");
                return;
            }
        }
        g_proto.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        g_proto.bytes += static_cast<double>(FILE_SIZE) * DEVICES;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FILE_SIZE * DEVICES));
}

void BM_patch_script_4_devices(benchmark::State& state)
{
    patch_bench_env& e = env();
    if (!e.ok) {
        state.SkipWithError("no simulated devices");
        return;
    }
    for (auto _ : state) {
        counting_view view;
        patch_job job;
        job.folder = e.folder.string();
        job.list_name = "list.txt";
        for (int i = 0; i < DEVICES; ++i)
            job.rows.push_back({ipv4_text(e.sims[static_cast<size_t>(i)]->port.address().addr),
                                "dev" + std::to_string(i)});
        job.view = &view;
        job.connect_seconds = 5;
        worker_ctx ctx;
        ctx.state.store(WORKER_RUNNING);
        const auto t0 = std::chrono::steady_clock::now();
        const int failed = patch_run_script(job, ctx);
        g_patch.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (failed != 0 || view.bytes != static_cast<uint64_t>(FILE_SIZE) * DEVICES) {
            state.SkipWithError(("patch upload failed: " + view.last).c_str());
            return;
        }
        g_patch.bytes += static_cast<double>(FILE_SIZE) * DEVICES;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FILE_SIZE * DEVICES));
}

BENCHMARK(BM_proto_file_send_4_devices)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_patch_script_4_devices)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    net_guard_arm(); // loopback only
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_patch.seconds > 0 && g_proto.seconds > 0)
        std::printf("patch script %.1f MiB/s, proto_file_send %.1f MiB/s, ratio %.2f (target >= 0.90)\n",
                    g_patch.mib_per_s(), g_proto.mib_per_s(), g_patch.mib_per_s() / g_proto.mib_per_s());
    return 0;
}
