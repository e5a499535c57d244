// Discovery and the incoming-device server under load, on loopback:
// one search answered by 100 simulated devices, and 200 devices connecting
// in to the server. Targets: all 100 listed within the search window; all
// 200 listed in under 2 s.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "link/adapters.h"
#include "link/device_list.h"
#include "link/incoming_server.h"
#include "link/search.h"
#include "platform/net/net.h"
#include "tests/link/fake_search_view.h"
#include "tests/sim/sim_address.h"
#include "tests/sim/sim_connect_in.h"
#include "tests/sim/sim_discovery.h"

namespace {

using clock_type = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::array<uint8_t, 6> bench_mac(unsigned i)
{
    return {0xC2, 0x80, 0x00, 0x01, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
}

void BM_SearchHundredDevices(benchmark::State& state)
{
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
        view.pump_until(
            [&] {
                if (view.rows.size() != rows) {
                    rows = view.rows.size();
                    last = clock_type::now();
                }
                return !s.rx_running.load() && !s.tx_running.load() && view.has_status("UDP搜索完成");
            },
            20s);
        listed = static_cast<double>(view.rows.size());
        last_ms = std::chrono::duration<double, std::milli>(last - t0).count();
    }
    state.counters["listed"] = listed;
    state.counters["last_listed_ms"] = last_ms;
}
BENCHMARK(BM_SearchHundredDevices)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ServerTwoHundredDevices(benchmark::State& state)
{
    const unsigned count = static_cast<unsigned>(state.range(0));
    double all_ms = 0, listed = 0;
    for (auto _ : state) {
        fake_search_view view;
        device_list devices;
        const uint32_t addr = sim::address_candidate("bench-server", 0);
        server_context s;
        s.view = &view;
        s.devices = &devices;
        s.cfg.bind_addr = addr;
        s.cfg.backlog = static_cast<int>(state.range(1));
        view.texts[VIEW_ID_SERVER_PORT_EDIT] = "55555";
        if (on_server_start(s) != 1 || !view.pump_until(
                                               [&] {
                                                   auto it = view.enabled_ids.find(VIEW_ID_SERVER_PORT_EDIT);
                                                   return it != view.enabled_ids.end() && !it->second;
                                               },
                                               2s)) {
            state.SkipWithError("the server did not start");
            return;
        }
        std::vector<std::unique_ptr<sim::device>> devs;
        std::vector<std::unique_ptr<sim::connect_in_client>> clients;
        sim::recorder rec;
        rec.set_keep_bytes(false);
        for (unsigned i = 0; i < count; ++i) {
            devs.push_back(std::make_unique<sim::device>());
            devs.back()->edit([i](sim::device_state& st) {
                st.info = sim::connect_in_info(bench_mac(i), 0x0A000000u | i, "in-" + std::to_string(i));
            });
        }
        const auto t0 = clock_type::now();
        for (unsigned i = 0; i < count; ++i) {
            clients.push_back(std::make_unique<sim::connect_in_client>(*devs[i], rec));
            clients.back()->start(make_ipv4(addr, SERVER_PORT_DEFAULT));
        }
        view.pump_until([&] { return view.rows.size() == count; }, 10s);
        all_ms = std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
        listed = static_cast<double>(view.rows.size());
        server_stop(s);
        close_remote_sockets(devices);
        clients.clear();
    }
    state.counters["listed"] = listed;
    state.counters["all_listed_ms"] = all_ms;
}
BENCHMARK(BM_ServerTwoHundredDevices)->Args({200, 5})->Args({200, 128})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Loopback only, as in the tests.
    net_guard_arm();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
