// GSDML generation for the largest configuration the image allows (130 RTU
// channels, six local expansion slots, eight network modules) beside writing
// the same number of bytes to a file, in the same run: generation should stay
// within five times the plain write.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "export/gsdml/gsdml_document.h"
#include "platform/files/files.h"
#include "tests/export/gsdml_cases.h"

namespace {

const gsdml_cases::gsdml_case& largest()
{
    static const gsdml_cases::gsdml_case c = gsdml_cases::largest();
    return c;
}

// The largest configuration is over one connection's frames: the export
// builds the whole document, sums its frames and refuses it, so each run
// does all the work of a written document and the check besides.
void BM_gsdml_generation_largest(benchmark::State& state)
{
    config_workspace ws = gsdml_cases::make_workspace(largest());
    const gsdml_request req = gsdml_cases::request(largest());
    const size_t bytes = gsdml_build_document(ws, req).doc.bytes.size();
    for (auto _ : state) {
        const gsdml_result r = gsdml_generate(ws, req);
        if (r.status.rfind("GSDML input data ", 0) != 0) {
            state.SkipWithError(r.status.c_str());
            break;
        }
        benchmark::DoNotOptimize(r.status.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["bytes"] = static_cast<double>(bytes);
}

// The same document without the frame-length check: the difference to the
// run above is what the check costs.
void BM_gsdml_document_largest(benchmark::State& state)
{
    config_workspace ws = gsdml_cases::make_workspace(largest());
    const gsdml_request req = gsdml_cases::request(largest());
    size_t bytes = 0;
    for (auto _ : state) {
        const gsdml_result r = gsdml_build_document(ws, req);
        bytes = r.doc.bytes.size();
        benchmark::DoNotOptimize(r.doc.bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// The same bytes through the same temporary-file-and-rename the export's file
// store uses.
void BM_file_write_of_the_same_size(benchmark::State& state)
{
    config_workspace ws = gsdml_cases::make_workspace(largest());
    const std::string data(gsdml_build_document(ws, gsdml_cases::request(largest())).doc.bytes.size(), 'x');
    const auto path = std::filesystem::temp_directory_path() / "rovd-bench-gsdml.xml";
    for (auto _ : state) {
        if (atomic_replace(path, data.data(), data.size()) != 1) {
            state.SkipWithError("cannot write the file");
            break;
        }
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

BENCHMARK(BM_gsdml_generation_largest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_gsdml_document_largest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_file_write_of_the_same_size)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
