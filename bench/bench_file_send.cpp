// proto_file_send of a 64 MiB file to the simulated device on loopback,
// beside the least a stop-and-wait sender can do over the same link: the
// same 4088-byte chunks, each framed and sent with one send call, then one
// read loop up to the acknowledgement's frame end. Both run in the same
// process against the same device; the ratio of their throughputs is
// printed at the end (target: at least 0.8).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "bench/bench_rate.h"
#include "bench/bench_upload_env.h"
#include "link/file_upload.h"
#include "link/local_conn.h"
#include "platform/net/net.h"

namespace {

constexpr size_t FILE_SIZE = 64u * 1024 * 1024;
constexpr size_t CHUNK = 4088;

upload_bench_env& env()
{
    static upload_bench_env e("bench_file_send", 1, FILE_SIZE, "big.bin");
    return e;
}

bench_rate g_proto, g_minimal;

void BM_proto_file_send(benchmark::State& state)
{
    upload_bench_env& e = env();
    if (!e.ok) {
        state.SkipWithError("no simulated device");
        return;
    }
    link_running running{1};
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        auto conn = local_link_conn::connect(e.sims.at(0)->port.address(), 5);
        long long n = conn ? proto_file_send(*conn, &running, e.file, nullptr) : -1;
        conn.reset();
        g_proto.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (n != static_cast<long long>(FILE_SIZE)) {
            state.SkipWithError("upload failed");
            return;
        }
        g_proto.bytes += static_cast<double>(n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FILE_SIZE));
}

// The minimal loop: read the file, then per chunk frame it, send it, read
// until a frame end arrives.
long long minimal_send(const ipv4_endpoint& addr, const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> data(FILE_SIZE);
    if (!f.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size())))
        return -1;
    int s = tcp_connect(addr, 5);
    if (s < 0)
        return -1;
    std::vector<uint8_t> frame(2 * (CHUNK + 8) + 2);
    uint8_t in[512];
    long long total = 0;
    for (size_t off = 0; off < data.size(); off += CHUNK) {
        size_t n = std::min(CHUNK, data.size() - off);
        uint8_t head[8] = {9, 0, 0, 0, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), 0, 0};
        size_t o = 0;
        frame[o++] = 0x7E;
        auto put = [&](uint8_t b) {
            if (b >= 0x7D && b <= 0x7F) {
                frame[o++] = 0x7D;
                frame[o++] = static_cast<uint8_t>(b - 0x7D);
            } else {
                frame[o++] = b;
            }
        };
        for (uint8_t b : head)
            put(b);
        for (size_t i = 0; i < n; ++i)
            put(data[off + i]);
        frame[o++] = 0x7F;
        if (send(s, frame.data(), o, MSG_NOSIGNAL) != static_cast<ssize_t>(o))
            break;
        bool end = false;
        while (!end) {
            ssize_t r = recv(s, in, sizeof in, 0);
            if (r <= 0) {
                close(s);
                return -1;
            }
            for (ssize_t i = 0; i < r; ++i)
                end = end || in[i] == 0x7F;
        }
        total += static_cast<long long>(n);
    }
    close(s);
    return total;
}

void BM_minimal_stop_and_wait(benchmark::State& state)
{
    upload_bench_env& e = env();
    if (!e.ok) {
        state.SkipWithError("no simulated device");
        return;
    }
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        long long n = minimal_send(e.sims.at(0)->port.address(), e.file);
        g_minimal.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (n != static_cast<long long>(FILE_SIZE)) {
            state.SkipWithError("minimal loop failed");
            return;
        }
        g_minimal.bytes += static_cast<double>(n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FILE_SIZE));
}

BENCHMARK(BM_minimal_stop_and_wait)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_proto_file_send)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    net_guard_arm(); // loopback only
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_proto.seconds > 0 && g_minimal.seconds > 0)
        std::printf("proto_file_send %.1f MiB/s, minimal stop-and-wait %.1f MiB/s, ratio %.2f (target >= 0.80)\n",
                    g_proto.mib_per_s(), g_minimal.mib_per_s(), g_proto.mib_per_s() / g_minimal.mib_per_s());
    return 0;
}
