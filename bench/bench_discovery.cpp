// Discovery under load, on loopback: one search answered by 100 simulated
// devices. Target: all 100 listed within the search window. (The server's
// benches are in bench_server.cpp.)
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/loopback_bench_main.h"
#include "link/adapters.h"
#include "link/device_list.h"
#include "link/search.h"
#include "platform/net/net.h"
#include "tests/link/fake_search_view.h"
#include "tests/sim/sim_address.h"
#include "tests/sim/sim_discovery.h"

namespace {

using clock_type = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The first four bytes are fixed and the last two are the index's high and low bytes, so indices 0
// to 65535 each give a distinct MAC; 258 ends in 0x01, 0x02.
std::array<uint8_t, 6> bench_mac(unsigned i)
{
    return {0xC2, 0x80, 0x00, 0x01, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
}

void BM_SearchHundredDevices(benchmark::State& state)
{
    // Taken from the registered argument, 100.
    const unsigned devices_count = static_cast<unsigned>(state.range(0));
    double listed = 0, last_ms = 0;
    for (auto _ : state) {
        fake_search_view view;
        device_list devices;
        adapter_table adapters;
        const uint32_t tool = sim::address_candidate("bench-search/tool", 0);
        adapters.set_source([tool](std::vector<system_adapter>* out) {
            system_adapter a;
            a.description = "lo-bench";
            a.addresses.push_back({tool, 0xFFFFFF00u});
            *out = {a};
            return true;
        });
        // Rebuilt after set_source, so the table holds that single adapter when the search starts.
        adapters.rebuild(0);
        sim::disc_responder sim;
        if (!sim.start("bench-search")) {
            state.SkipWithError("no loopback address for the simulated devices");
            return;
        }
        for (unsigned i = 0; i < devices_count; ++i) {
            sim::disc_identity id;
            id.mac = bench_mac(i);
            id.ip = 0x0A000000u | i;
            id.name = "bench-" + std::to_string(i);
            sim.add_identity(id);
        }
        search_context s;
        s.view = &view;
        s.devices = &devices;
        s.adapters = &adapters;
        s.cfg.destination = sim.address();
        s.cfg.reply_port = 29999;

        const auto t0 = clock_type::now();
        auto last = t0;
        size_t rows = 0;
        on_search(s);
        // The predicate runs while the view is pumped: each change in the row count stamps last,
        // and the wait ends once both search threads have stopped and the completion status is
        // shown, or after 20 s.
        view.pump_until(
            [&] {
                if (view.rows.size() != rows) {
                    rows = view.rows.size();
                    last = clock_type::now();
                }
                return !s.rx_running.load() && !s.tx_running.load() && view.has_status("UDP搜索完成");
            },
            20s);
        // listed counts the rows the view shows at the end; last_ms is the time from starting the
        // search to the last change in the row count.
        listed = static_cast<double>(view.rows.size());
        last_ms = std::chrono::duration<double, std::milli>(last - t0).count();
    }
    state.counters["listed"] = listed;
    state.counters["last_listed_ms"] = last_ms;
}
// One iteration with 100 devices, timed in wall-clock time because the search runs on its own
// threads.
BENCHMARK(BM_SearchHundredDevices)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return loopback_bench_main(argc, argv);
}
