// rovd_sim: runs the simulated device's command port on a loopback address,
// and its module port (65528) on the same address: the weighing requests,
// or with --monitor the bench module that the bench monitor connects to
// (info replies, samples, thermocouple type, and values pushed every 100 ms).
//   rovd_sim [--monitor] [address] [port]     (default 127.0.0.2 65333)
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/net/net.h"
#include "tests/sim/sim_address.h"
#include "tests/sim/sim_command_port.h"
#include "tests/sim/sim_monitor_module.h"
#include "tests/sim/sim_weigh_module.h"

namespace {
volatile std::sig_atomic_t g_quit = 0;
void on_signal(int)
{
    g_quit = 1;
}

// The bench module's trial values: an RK7304 whose four inputs ramp, with
// digital inputs and a counter that move along.
sim::bytes bench_push(uint64_t seq)
{
    const auto t = static_cast<int16_t>(seq % 200);
    switch (seq % 3) {
    case 0:
        return sim::mon_values16(sim::mon::PUSH_AI, 0,
                                 {static_cast<int16_t>(t * 50), static_cast<int16_t>(-t * 25), 4999, 1000});
    case 1:
        return sim::mon_payload(sim::mon::PUSH_DI,
                                {0, 16, static_cast<uint8_t>(seq), static_cast<uint8_t>(seq >> 8)});
    default: {
        sim::bytes d{0, 1};
        sim::put_be32s(d, static_cast<int32_t>(seq));
        return sim::mon_payload(sim::mon::PUSH_COUNTERS, d);
    }
    }
}

} // namespace

int main(int argc, char** argv)
{
    bool monitor = false;
    if (argc > 1 && std::strcmp(argv[1], "--monitor") == 0) {
        monitor = true;
        --argc;
        ++argv;
    }
    const char* ip = argc > 1 ? argv[1] : "127.0.0.2";
    long port = argc > 2 ? std::strtol(argv[2], nullptr, 10) : sim::COMMAND_PORT;
    uint32_t host = 0;
    if (!parse_ipv4_strict(ip, &host) || port <= 0 || port > 65535) {
        std::fprintf(stderr, "usage: rovd_sim [--monitor] [127.x.y.z] [port]\n");
        return 2;
    }
    // The simulated device stays on loopback: it is for trial runs only.
    net_guard_arm();
    sim::device dev;
    sim::recorder rec;
    rec.set_keep_bytes(false);
    sim::command_port cmd(dev, rec);
    if (!cmd.start_at(make_ipv4(host, static_cast<uint16_t>(port)))) {
        std::perror("rovd_sim: listen");
        return 1;
    }
    char text[64];
    std::printf("rovd_sim: command port on %s\n", sim::address_text(cmd.address(), text, sizeof text));
    sim::weigh_module module(rec);
    sim::monitor_module bench(rec);
    if (monitor) {
        bench.edit([](sim::mon_state& st, sim::mon_faults&) {
            st.main.type = 12;
            st.main.name = "rovd_sim";
            st.main.data_len = 20;
            return 0;
        });
        if (bench.start_at(make_ipv4(host, sim::SIM_MONITOR_PORT))) {
            std::printf("rovd_sim: bench module on %s\n", sim::address_text(bench.address(), text, sizeof text));
            bench.start_stream(bench_push, std::chrono::milliseconds(100));
        }
    } else if (module.start_at(make_ipv4(host, sim::SIM_MODULE_PORT))) {
        std::printf("rovd_sim: module port on %s\n", sim::address_text(module.address(), text, sizeof text));
    }
    std::fflush(stdout);
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    while (!g_quit)
        pause();
    bench.stop();
    module.stop();
    cmd.stop();
    return 0;
}
