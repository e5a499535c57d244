// A discovery flood against the real main dialog, headless, on loopback:
// two senders deliver 20,000 replies of distinct devices during the
// search window. Target: the user-interface thread is idle again within
// 0.2 s after the window (a call posted when the receiver ends runs within
// that time), and it answered posted calls promptly during the flood.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "bench/loopback_bench_main.h"
#include "frontend/main/rovd_route_main.h"
#include "link/adapters.h"
#include "link/device_list.h"
#include "link/search.h"
#include "platform/files/files.h"
#include "platform/net/net.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window_ref.h"
#include "tests/sim/sim_address.h"
#include "tests/sim/sim_discovery.h"

namespace {

using clock_type = std::chrono::steady_clock;
using namespace std::chrono_literals;

double ms_between(clock_type::time_point a, clock_type::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Sends replies first .. first+count-1, spread evenly over `spread`.
void flood(uint32_t from_addr, sockaddr_in to, unsigned first, unsigned count, std::chrono::milliseconds spread)
{
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in from = make_ipv4(from_addr, 0);
    if (s < 0 || bind(s, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0) {
        if (s >= 0)
            close(s);
        return;
    }
    const auto t0 = clock_type::now();
    for (unsigned i = 0; i < count; ++i) {
        sim::disc_identity id;
        const unsigned n = first + i;
        id.mac = {0x02, 0x66, 0x00, static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                  static_cast<uint8_t>(n)};
        id.ip = 0x0A000000u | n;
        id.name = "flood-" + std::to_string(n);
        const sim::bytes b = sim::disc_reply_bytes(id);
        sendto(s, b.data(), b.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        std::this_thread::sleep_until(t0 + spread * (i + 1) / count);
    }
    close(s);
}

void BM_DiscoveryFloodMainDialog(benchmark::State& state)
{
    const unsigned replies = static_cast<unsigned>(state.range(0));
    double rows = 0, listed = 0, busy_after_ms = 0, worst_latency_ms = 0, window_ms = 0;
    for (auto _ : state) {
        ui::ensure_application();
        char folder[] = "/tmp/bench-flood-XXXXXX";
        if (!mkdtemp(folder)) {
            state.SkipWithError("no temporary folder");
            return;
        }
        const uint32_t tool = sim::address_candidate("bench-flood/tool", 0);
        adapter_table adapters;
        adapters.set_source([tool](std::vector<system_adapter>* out) {
            system_adapter lo;
            lo.description = "lo-bench";
            lo.addresses.push_back({tool, 0xFFFFFF00u});
            out->assign(1, lo);
            return true;
        });
        device_list devices;
        auto dlg = std::make_unique<rovd_route_main>(folder);
        dlg->search().adapters = &adapters;
        dlg->search().devices = &devices;
        dlg->search().cfg.wildcard_receiver = false;
        dlg->search().cfg.reply_port = 28999;
        // Requests go to a loopback address nobody listens on.
        dlg->search().cfg.destination = make_ipv4(sim::address_candidate("bench-flood/nobody", 0), 55002);
        dlg->server().devices = &devices;
        dlg->create();
        ui::test_driver drv(*dlg);
        drv.pump();

        search_context& s = dlg->search();
        const ui::window_ref win = dlg->ref();
        std::atomic<bool> done{false};
        std::atomic<double> worst{0};
        clock_type::time_point window_end{};
        std::atomic<bool> marker_ran{false};
        clock_type::time_point marker_at{};
        const auto t0 = clock_type::now();
        drv.click(MAIN_ID_SEARCH_BUTTON);
        // The probe: a posted call every 20 ms during the flood (how long the
        // user-interface thread takes to get to it), then one when the
        // receiver has ended.
        std::thread probe([&] {
            while (s.search_rx_ctx.ready.load() != 1 && clock_type::now() - t0 < 5s)
                std::this_thread::sleep_for(1ms);
            const sockaddr_in to = make_ipv4(tool, 28999);
            std::thread a(flood, sim::address_candidate("bench-flood/a", 0), to, 0u, replies / 2, 3600ms);
            std::thread b(flood, sim::address_candidate("bench-flood/b", 0), to, replies / 2, replies - replies / 2,
                          3600ms);
            while (s.rx_running.load()) {
                const auto sent = clock_type::now();
                ui::post(win, [sent, &worst] {
                    const double l = ms_between(sent, clock_type::now());
                    if (l > worst.load())
                        worst.store(l);
                });
                std::this_thread::sleep_for(20ms);
            }
            window_end = clock_type::now();
            ui::post(win, [&] {
                marker_at = clock_type::now();
                marker_ran.store(true);
            });
            a.join();
            b.join();
            done.store(true);
        });
        while (!(done.load() && marker_ran.load()) && clock_type::now() - t0 < 60s)
            drv.pump(5);
        probe.join();
        // The search empties the list first (the start-up row goes too), so
        // every row is a device that replied.
        rows = drv.row_count(MAIN_ID_DEVICE_LIST);
        listed = static_cast<double>(devices.size());
        busy_after_ms = marker_ran.load() ? ms_between(window_end, marker_at) : -1;
        worst_latency_ms = worst.load();
        window_ms = ms_between(t0, window_end);
        dlg->on_close();
        drv.pump();
        dlg.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    state.counters["replies"] = replies;
    state.counters["rows"] = rows;
    state.counters["devices_listed"] = listed;
    state.counters["window_ms"] = window_ms;
    state.counters["ui_busy_after_window_ms"] = busy_after_ms;
    state.counters["worst_ui_latency_ms"] = worst_latency_ms;
}
BENCHMARK(BM_DiscoveryFloodMainDialog)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return loopback_bench_main(argc, argv);
}
