// rovd_sim: runs the simulated device's command port on a loopback address,
// and its module port (weighing requests, 65528) and debug console (8023) on
// the same address.
//   rovd_sim [address] [port]     (default 127.0.0.2 65333)
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "platform/net/net.h"
#include "tests/sim/sim_address.h"
#include "tests/sim/sim_command_port.h"
#include "tests/sim/sim_debug_console.h"
#include "tests/sim/sim_weigh_module.h"

namespace {
volatile std::sig_atomic_t g_quit = 0;
void on_signal(int)
{
    g_quit = 1;
}
} // namespace

int main(int argc, char** argv)
{
    const char* ip = argc > 1 ? argv[1] : "127.0.0.2";
    long port = argc > 2 ? std::strtol(argv[2], nullptr, 10) : sim::COMMAND_PORT;
    uint32_t host = 0;
    if (!parse_ipv4_strict(ip, &host) || port <= 0 || port > 65535) {
        std::fprintf(stderr, "usage: rovd_sim [127.x.y.z] [port]\n");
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
    if (module.start_at(make_ipv4(host, sim::SIM_MODULE_PORT)))
        std::printf("rovd_sim: module port on %s\n", sim::address_text(module.address(), text, sizeof text));
    // The debug console greets and answers each typed line.
    sim::debug_port console(rec);
    sim::debug_script greeting;
    const std::string hello = "rovd_sim debug console: type ver\n";
    greeting.segments.push_back(sim::bytes(hello.begin(), hello.end()));
    console.set_script(greeting);
    console.set_answer([&dev](std::string_view line) -> std::string {
        if (line == "ver")
            return dev.snapshot().version + "\n";
        return "unknown command: " + std::string(line) + "\n";
    });
    if (console.start_at(make_ipv4(host, sim::SIM_DEBUG_PORT)))
        std::printf("rovd_sim: debug console on %s\n", sim::address_text(console.address(), text, sizeof text));
    std::fflush(stdout);
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    while (!g_quit)
        pause();
    console.stop();
    module.stop();
    cmd.stop();
    return 0;
}
