// The incoming-device server under load, on loopback:
// - 200 devices connecting in, all listed (target: under 2 s), with the
//   the server's backlog (the system maximum) and, for comparison, the
//   old backlog of 5;
// - 20 silent connections opened first, then one honest device (target:
//   listed within 0.5 s);
// - 1000 rounds of connect, identify and leave with new MAC addresses
//   (target: open descriptors flat, no row left).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/loopback_bench_main.h"
#include "link/device_list.h"
#include "link/incoming_server.h"
#include "link/search_view.h"
#include "platform/net/net.h"
#include "tests/link/fake_search_view.h"
#include "tests/system_support.h"
#include "tests/sim/sim_address.h"
#include "tests/sim/sim_connect_in.h"

namespace {

using clock_type = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Eight threads start the connections; device i is started by thread i % 8, so with 200 devices
// each thread starts 25 of them in turn.
constexpr unsigned STARTERS = 8;

// The first four bytes are fixed and the last two are the low 16 bits of i (i = 300 gives 0x01,
// 0x2C), so MACs are distinct for i below 65536.
std::array<uint8_t, 6> bench_mac(unsigned i)
{
    return {0xC2, 0x80, 0x00, 0x02, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
}

double ms_since(clock_type::time_point t0)
{
    return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

// A server on its own loopback address with the given backlog, listening.
struct bench_server {
    // The view and device list are wired into the context before the server starts. The server
    // counts as listening only when on_server_start returns 1 and the view clears port_edit within
    // 2 s.
    explicit bench_server(const char* key, int backlog) : addr(sim::address_candidate(key, 0))
    {
        s.view = &view;
        s.devices = &devices;
        s.cfg.bind_addr = addr;
        s.cfg.backlog = backlog;
        view.port_text = std::to_string(SERVER_PORT_DEFAULT);
        listening = on_server_start(s) == 1 && view.pump_until([&] { return view.port_edit == false; }, 2s);
    }
    // The server is stopped before the sockets left in the device list are closed.
    ~bench_server()
    {
        server_stop(s);
        close_remote_sockets(devices);
    }
    sockaddr_in address() const { return make_ipv4(addr, SERVER_PORT_DEFAULT); }

    fake_search_view view;
    device_list devices;
    uint32_t addr;
    bool listening = false;
    // Declared last, so it is destroyed first among the members and never outlives the view and
    // device list it points to.
    server_context s;
};

struct connecting_device {
    // The client is built from dev and rec, which are declared before it and so are constructed
    // first. The recorder keeps no bytes.
    explicit connecting_device(unsigned i) : client(dev, rec)
    {
        rec.set_keep_bytes(false);
        dev.edit([i](sim::device_state& st) {
            st.info = sim::connect_in_info(bench_mac(i), 0x0A000000u | i, "in-" + std::to_string(i));
        });
    }
    sim::device dev;
    sim::recorder rec;
    sim::connect_in_client client;
};

// range(0) is the number of devices and range(1) the listen backlog. Each iteration gets a fresh
// server, and the counters hold the last iteration's figures.
void BM_ServerDevicesConnectingIn(benchmark::State& state)
{
    const unsigned count = static_cast<unsigned>(state.range(0));
    double all_ms = 0, listed = 0, refused = 0;
    for (auto _ : state) {
        bench_server srv("bench-server-many", static_cast<int>(state.range(1)));
        if (!srv.listening) {
            state.SkipWithError("the server did not start");
            return;
        }
        std::vector<std::unique_ptr<connecting_device>> devs;
        for (unsigned i = 0; i < count; ++i)
            devs.push_back(std::make_unique<connecting_device>(i));
        // Devices power up together: eight starters connect 25 each, one
        // after the other. A connection the backlog could not take waits in
        // connect for its SYN to be sent again (1 s, then 2 s more), and so
        // do the rest of its starter's devices.
        const auto t0 = clock_type::now();
        std::vector<std::thread> starters;
        for (unsigned t = 0; t < STARTERS; ++t)
            starters.emplace_back([&, t] {
                for (size_t i = t; i < devs.size(); i += STARTERS)
                    devs[i]->client.start(srv.address());
            });
        // This thread pumps the view while the starters connect, so rows appear as devices
        // identify. If not all are listed within 10 s, the "listed" counter shows fewer than
        // count.
        srv.view.pump_until([&] { return srv.view.rows.size() == count; }, 10s);
        for (auto& th : starters)
            th.join();
        all_ms = ms_since(t0);
        listed = static_cast<double>(srv.view.rows.size());
        // The server's refused count, read once every row is in or the wait has run out.
        refused = server_connection_counts(srv.s).refused;
    }
    state.counters["listed"] = listed;
    state.counters["refused"] = refused;
    state.counters["all_listed_ms"] = all_ms;
}
BENCHMARK(BM_ServerDevicesConnectingIn)
    ->Args({200, SOMAXCONN})
    ->Args({200, 5})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ServerHonestDeviceBehindSilentOnes(benchmark::State& state)
{
    // The number of silent connections opened before the honest device.
    const int silent = static_cast<int>(state.range(0));
    double honest_ms = 0, listed = 0;
    for (auto _ : state) {
        // A default server_config gives the server's usual backlog.
        bench_server srv("bench-server-silent", server_config{}.backlog);
        if (!srv.listening) {
            state.SkipWithError("the server did not start");
            return;
        }
        std::vector<int> mute;
        for (int i = 0; i < silent; ++i) {
            // Raw TCP connections that never send anything. Failed connects are dropped, so fewer
            // than `silent` may be held. All are held until the honest device has been timed.
            const int sock = tcp_connect(srv.address(), 3);
            if (sock >= 0)
                mute.push_back(sock);
        }
        connecting_device honest(7);
        const auto t0 = clock_type::now();
        honest.client.start(srv.address());
        // The timing runs from the honest client's start until its row is the only one listed, or
        // until 10 s have passed.
        srv.view.pump_until([&] { return srv.view.rows.size() == 1; }, 10s);
        honest_ms = ms_since(t0);
        listed = static_cast<double>(srv.view.rows.size());
        for (int sock : mute)
            close(sock);
    }
    state.counters["listed"] = listed;
    state.counters["honest_listed_ms"] = honest_ms;
}
BENCHMARK(BM_ServerHonestDeviceBehindSilentOnes)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ServerConnectInChurn(benchmark::State& state)
{
    const unsigned rounds = static_cast<unsigned>(state.range(0));
    double fds_before = 0, fds_after = 0, fds_max = 0, rows_left = 0, completed = 0;
    for (auto _ : state) {
        bench_server srv("bench-server-churn", server_config{}.backlog);
        if (!srv.listening) {
            state.SkipWithError("the server did not start");
            return;
        }
        const size_t before = testsupport::open_descriptor_count();
        size_t most = before;
        unsigned done = 0;
        for (unsigned i = 0; i < rounds; ++i) {
            // A new device each round, with a MAC from i, destroyed at the end of the round.
            connecting_device d(i);
            // Any round that fails to list or unlist its device within 3 s ends the loop, so the
            // "rounds" counter shows how many completed.
            if (!d.client.start(srv.address()) || !srv.view.pump_until([&] { return srv.view.rows.size() == 1; }, 3s))
                break;
            // Descriptors are sampled while the device is connected, giving the peak over all
            // rounds.
            most = std::max(most, testsupport::open_descriptor_count());
            d.client.stop();
            if (!srv.view.pump_until([&] { return srv.view.rows.empty(); }, 3s))
                break;
            ++done;
        }
        // The last reader closes its descriptor as it ends.
        const auto until = clock_type::now() + 1s;
        // Waits up to 1 s for the count to fall back to where it started before it is read.
        while (testsupport::open_descriptor_count() > before && clock_type::now() < until)
            std::this_thread::sleep_for(5ms);
        fds_before = static_cast<double>(before);
        fds_after = static_cast<double>(testsupport::open_descriptor_count());
        fds_max = static_cast<double>(most);
        // Rows still shown plus records still held in the device list; a clean run leaves 0.
        rows_left = static_cast<double>(srv.view.rows.size() + srv.devices.size());
        completed = done;
    }
    state.counters["rounds"] = completed;
    state.counters["fds_before"] = fds_before;
    state.counters["fds_after"] = fds_after;
    state.counters["fds_max"] = fds_max;
    state.counters["rows_and_records_left"] = rows_left;
}
BENCHMARK(BM_ServerConnectInChurn)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Arms the loopback-only network guard before running the benchmarks.
    return loopback_bench_main(argc, argv);
}
