// EtherCAT export of a large configuration (80 RTU channels of 120 registers
// each) beside writing the same number of bytes to a file in the same run:
// the generation should stay within a few times the plain write.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "export/esi/esi_document.h"
#include "export/esi/esi_export.h"
#include "export/esi/sii_image.h"
#include "config/config_records.h"
#include "config/config_workspace.h"
#include "config/device_config_layout.h"

namespace {

config_workspace large_workspace()
{
    config_workspace ws;
    build_default_config(ws);
    auto pio = cfg_profi_io(ws.config);
    pio.set_u8(PIO_DEVICE_TYPE, 40);
    pio.set_u16(PIO_RTU_COUNT, 80);
    for (size_t i = 0; i < 80; ++i) {
        auto ch = cfg_rtu_channel(ws.config, i);
        ch.set_station(static_cast<uint8_t>(1 + i % 32));
        ch.set_function(i % 4 == 0 ? 0 : 3); // every fourth channel reads coils
        ch.set_address(static_cast<uint16_t>(1000 * i));
        ch.set_quantity(120);
        ch.set_flags(1);
        ch.set_name("channel-" + std::to_string(i + 1));
    }
    return ws;
}

// Both files' bytes of one generation. The image of this configuration is
// over the EEPROM's limits, so it is built but would not be written.
size_t generate(const config_workspace& ws, std::string& doc)
{
    esi_built_model b = esi_build_model(ws);
    esi_write_document(ws, b.model, b.sii.assign, "bench", doc);
    return doc.size() + b.sii.bytes.size();
}

void BM_esi_and_sii_generation(benchmark::State& state)
{
    const config_workspace ws = large_workspace();
    std::string doc;
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = generate(ws, doc);
        benchmark::DoNotOptimize(doc.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_plain_file_write_of_the_same_size(benchmark::State& state)
{
    std::string doc;
    const size_t bytes = generate(large_workspace(), doc);
    const std::string data(bytes, 'x');
    const auto path = std::filesystem::temp_directory_path() / "rovd-bench-esi.bin";
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) {
            state.SkipWithError("cannot create the file");
            break;
        }
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Both in steady state: the first run of a process also pays for mapping
// the ~23 MB of fresh memory the document needs.
BENCHMARK(BM_esi_and_sii_generation)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);
BENCHMARK(BM_plain_file_write_of_the_same_size)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);

} // namespace

BENCHMARK_MAIN();
