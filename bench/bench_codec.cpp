// Frame encode, frame decode and crc16_modbus over 1 MiB of random bytes,
// each beside memcpy of the same buffer so the ratio to the memory-bandwidth
// limit shows in one run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/bytes/crc16.h"
#include "link/frame_codec.h"

namespace {

// 1 MiB (1 << 20 = 1,048,576 bytes), the amount each of the four benchmarks processes per
// iteration, so their bytes-per-second figures compare directly.
constexpr size_t SIZE = 1u << 20;

const std::vector<uint8_t>& random_payload()
{
    // A function-local static, so the buffer is built once on the first call and every benchmark
    // reads the same bytes; the fixed seed 42 makes them the same on every run too.
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> d(SIZE);
        std::mt19937_64 rng(42);
        // Each mt19937_64 draw is 64 bits wide; the cast keeps only its low 8 bits.
        for (auto& b : d)
            b = static_cast<uint8_t>(rng());
        return d;
    }();
    return data;
}

void bm_memcpy(benchmark::State& state)
{
    const auto& src = random_payload();
    std::vector<uint8_t> dst(SIZE);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), SIZE);
        // DoNotOptimize together with ClobberMemory keeps the compiler from dropping the copy as
        // dead stores into a buffer nothing reads.
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    // Throughput is iterations × SIZE, with the payload size as the unit, so this copy is the
    // baseline the other three are read against.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(SIZE));
}

void bm_frame_encode(benchmark::State& state)
{
    const auto& src = random_payload();
    // The output buffer is allocated once, outside the timed loop, so only the encoding itself is
    // timed.
    std::vector<uint8_t> out(link_frame_max_size(SIZE));
    for (auto _ : state) {
        int n = link_frame_encode(src.data(), SIZE, out.data(), out.size());
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(SIZE));
}

void bm_frame_decode(benchmark::State& state)
{
    const auto& src = random_payload();
    // The frame is encoded once before the loop, so the decode timing includes no encoding.
    const std::vector<uint8_t> frame = link_frame_encode(src.data(), SIZE);
    std::vector<uint8_t> out(SIZE);
    for (auto _ : state) {
        // A fresh decoder per pass starts from a clean state, so each iteration decodes the same
        // frame from its first byte.
        link_frame_decoder d(out.data(), out.size());
        bool ended = false;
        size_t used = d.feed(frame.data(), frame.size(), &ended);
        // The frame must end, be consumed to its last byte and give back SIZE bytes; otherwise the
        // time measured would be that of a failing decode.
        if (!ended || used != frame.size() || d.length() != SIZE)
            state.SkipWithError("decoded frame differs");
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(SIZE));
}

void bm_crc16_modbus(benchmark::State& state)
{
    const auto& src = random_payload();
    for (auto _ : state) {
        // Only the 16-bit result is kept alive; the input is only read, so unlike the other loops
        // no ClobberMemory follows.
        uint16_t c = crc16_modbus(src.data(), SIZE);
        benchmark::DoNotOptimize(c);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(SIZE));
}

} // namespace

BENCHMARK(bm_memcpy);
BENCHMARK(bm_frame_encode);
BENCHMARK(bm_frame_decode);
BENCHMARK(bm_crc16_modbus);

BENCHMARK_MAIN();
