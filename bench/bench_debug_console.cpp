// The debug console taking in a flood: the simulated device streams 64 MiB
// of console text as fast as it can, on its debug port (local mode) or as
// LINK_RSP_DEBUG_TEXT frames on a kept connection (remote mode). Reported:
// the MiB/s the console takes in, and the longest stall of the window's
// event loop meanwhile (the gap between two ticks of a 1 ms timer).
#include <algorithm>
#include <chrono>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "frontend/main/quar_dugx_info.h"
#include "link/remote_conn.h"
#include "platform/net/net.h"
#include "platform/ui/ui_test_driver.h"
#include "tests/sim/sim_address.h"
#include "tests/sim/sim_connect_in.h"
#include "tests/sim/sim_debug_console.h"

namespace {

using clock_type = std::chrono::steady_clock;
// 64 MiB, i.e. 67,108,864 bytes of console text per run.
constexpr uint64_t FLOOD = 64ull << 20;
constexpr auto LIMIT = std::chrono::seconds(60);

// seconds runs from before create to the loop's end; worst_stall_ms is the longest gap between two
// 1 ms ticks; complete tells whether received reached FLOOD.
struct intake {
    double seconds = 0;
    double worst_stall_ms = 0;
    bool complete = false;
};

// Runs the console's event loop until it has taken in FLOOD bytes.
intake run_console(const device_record& rec)
{
    intake out;
    quar_dugx_info console(nullptr, rec);
    // t0 is taken before create, so setting up the console counts in the measured seconds.
    const auto t0 = clock_type::now();
    console.create(true);
    // Starting last here measures the first tick's gap from the timer's start rather than from an
    // unset time.
    auto last = clock_type::now();
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const auto now = clock_type::now();
        // Any gap well over the 1 ms interval is time the event loop spent busy; ticks at 10 ms
        // and 35 ms record a 25 ms stall.
        out.worst_stall_ms = std::max(out.worst_stall_ms, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    });
    tick.start();
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, [&] {
        // Polled every 5 ms: the loop ends once FLOOD bytes are in or LIMIT has passed, whichever
        // comes first.
        if (console.link().received() >= FLOOD || clock_type::now() - t0 > LIMIT)
            loop.quit();
    });
    check.start();
    loop.exec();
    out.seconds = std::chrono::duration<double>(clock_type::now() - t0).count();
    // Rechecked after the loop, since the loop may have quit on the time limit instead.
    out.complete = console.link().received() >= FLOOD;
    tick.stop();
    console.stop_link();
    return out;
}

void report(benchmark::State& state, const intake& r)
{
    if (!r.complete)
        state.SkipWithError("the console did not take in the whole flood in time");
    // 64 MiB divided by the seconds: a 2 s intake gives 32 MiB/s. Set even when the run was marked
    // skipped.
    state.counters["MiB_per_s"] = static_cast<double>(FLOOD) / (1 << 20) / r.seconds;
    state.counters["worst_stall_ms"] = r.worst_stall_ms;
    state.SetBytesProcessed(static_cast<int64_t>(FLOOD));
}

void BM_DebugConsoleLocal(benchmark::State& state)
{
    ui::ensure_application();
    sim::recorder rec;
    rec.set_keep_bytes(false);
    sim::debug_port port(rec);
    sim::debug_script s;
    s.flood_bytes = FLOOD;
    port.set_script(s);
    if (!port.start("bench-debug-local")) {
        state.SkipWithError("no loopback address for the debug port");
        return;
    }
    device_record dev;
    dev.info.set_ipv4(port.address().addr);
    dev.mode = DEVICE_MODE_LOCAL;
    for (auto _ : state)
        report(state, run_console(dev));
    port.stop();
}

void BM_DebugConsoleRemote(benchmark::State& state)
{
    ui::ensure_application();
    sim::device dev;
    sim::recorder rec;
    rec.set_keep_bytes(false);
    dev.edit([](sim::device_state& s) { s.remote_debug.flood_bytes = FLOOD; });
    ipv4_endpoint server{};
    const int listener = sim::listen_tcp("bench-debug-remote", 0, &server);
    if (listener < 0) {
        state.SkipWithError("no loopback listener");
        return;
    }
    sim::connect_in_client client(dev, rec);
    // If the device cannot connect in, the listener is closed before returning.
    if (!client.start(server)) {
        state.SkipWithError("the device could not connect in");
        close(listener);
        return;
    }
    device_record r;
    r.info.set_ipv4(server.addr);
    r.mode = DEVICE_MODE_REMOTE;
    // The socket accepted from the device's incoming connection becomes the kept connection the
    // console uses in remote mode.
    r.conn = remote_conn::start(sock_accept(listener, nullptr, nullptr));
    for (auto _ : state)
        report(state, run_console(r));
    // Teardown: the connection is dropped first, then the simulated client stops, and the listener
    // is closed last.
    r.conn.reset();
    client.stop();
    close(listener);
}

// UseRealTime, as the work runs in the event loop and the simulators, where wall-clock time is
// what counts.
BENCHMARK(BM_DebugConsoleLocal)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DebugConsoleRemote)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    net_guard_arm();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
