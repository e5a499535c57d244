// rovd_sim: runs simulated devices on loopback addresses, each with its
// command port and its module port (weighing requests, 65528).
//   rovd_sim [device ...] [port]      (default 127.0.0.2, port 65333)
// A device is "127.x.y.z" with options behind commas (sim_upload_faults.h):
//   rovd_sim 127.0.0.2 127.0.0.3,password=pw,withhold-ack=5
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/net/net.h"
#include "tests/sim/sim_address.h"
#include "tests/sim/sim_command_port.h"
#include "tests/sim/sim_upload_faults.h"
#include "tests/sim/sim_weigh_module.h"

namespace {
volatile std::sig_atomic_t g_quit = 0;
void on_signal(int)
{
    g_quit = 1;
}

struct sim_instance {
    sim::device dev;
    sim::recorder rec;
    sim::command_port cmd{dev, rec};
    sim::weigh_module module{rec};
};

bool all_digits(const char* s)
{
    if (!*s)
        return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9')
            return false;
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<sim::device_options> devices;
    long port = sim::COMMAND_PORT;
    for (int i = 1; i < argc; ++i) {
        if (i == argc - 1 && all_digits(argv[i])) {
            port = std::strtol(argv[i], nullptr, 10);
            continue;
        }
        sim::device_options o;
        std::string error;
        if (!sim::parse_device_options(argv[i], &o, &error)) {
            std::fprintf(stderr, "rovd_sim: %s\nusage: rovd_sim [127.x.y.z[,option=value...] ...] [port]\n",
                         error.c_str());
            return 2;
        }
        devices.push_back(std::move(o));
    }
    if (devices.empty()) {
        sim::device_options o;
        o.addr = 127u << 24 | 2u;
        devices.push_back(o);
    }
    if (port <= 0 || port > 65535) {
        std::fprintf(stderr, "usage: rovd_sim [127.x.y.z[,option=value...] ...] [port]\n");
        return 2;
    }
    // The simulated devices stay on loopback: they are for trial runs only.
    net_guard_arm();
    std::vector<std::unique_ptr<sim_instance>> sims;
    for (const sim::device_options& o : devices) {
        auto s = std::make_unique<sim_instance>();
        s->rec.set_keep_bytes(false);
        s->dev.edit([&o](sim::device_state& st) { st.password = o.password; });
        for (const sim::fault& f : o.faults)
            s->cmd.faults().add(f);
        if (!s->cmd.start_at(make_ipv4(o.addr, static_cast<uint16_t>(port)))) {
            std::perror("rovd_sim: listen");
            return 1;
        }
        char text[64];
        std::printf("rovd_sim: command port on %s\n", sim::address_text(s->cmd.address(), text, sizeof text));
        if (s->module.start_at(make_ipv4(o.addr, sim::SIM_MODULE_PORT)))
            std::printf("rovd_sim: module port on %s\n", sim::address_text(s->module.address(), text, sizeof text));
        sims.push_back(std::move(s));
    }
    std::fflush(stdout);
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    while (!g_quit)
        pause();
    for (auto& s : sims) {
        s->module.stop();
        s->cmd.stop();
    }
    return 0;
}
