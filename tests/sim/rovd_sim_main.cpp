// rovd_sim: runs the simulated device's command port on a loopback address,
// its debug console (8023) and its module port (65528) on the same address:
// the weighing requests,
// or with --monitor the bench module that the bench monitor connects to
// (info replies, samples, thermocouple type, and values pushed every 100 ms).
//   rovd_sim [--monitor] [--image FILE] [address] [port]     (default 127.0.0.2 65333)
// The device starts with its factory settings image, or with FILE when it
// exists; every image the tool writes is kept and, with --image, saved to
// FILE. It asks for no password.
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/net/net.h"
#include "tests/sim/sim_address.h"
#include "tests/sim/sim_command_port.h"
#include "tests/sim/sim_debug_console.h"
#include "tests/sim/sim_factory_image.h"
#include "tests/sim/sim_monitor_module.h"
#include "tests/sim/sim_weigh_module.h"

namespace {
volatile std::sig_atomic_t g_quit = 0;
void on_signal(int)
{
    g_quit = 1;
}

struct options {
    const char* ip = "127.0.0.2";
    long port = sim::COMMAND_PORT;
    std::string image_file;
    bool monitor = false;
};

bool parse_args(int argc, char** argv, options* o)
{
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--monitor") == 0) {
            o->monitor = true;
        } else if (std::strcmp(argv[i], "--image") == 0) {
            if (++i >= argc)
                return false;
            o->image_file = argv[i];
        } else if (positional == 0) {
            o->ip = argv[i];
            ++positional;
        } else if (positional == 1) {
            char* end = nullptr;
            o->port = std::strtol(argv[i], &end, 10);
            if (!end || *end)
                return false;
            ++positional;
        } else {
            return false;
        }
    }
    return true;
}

bool file_exists(const std::string& path)
{
    struct stat sb;
    return stat(path.c_str(), &sb) == 0;
}

// Saves the image when the tool has written a new one since the last save.
void save_if_written(sim::device& dev, const std::string& file, int* saved_writes)
{
    const sim::device_state st = dev.snapshot();
    if (file.empty() || st.image_writes == *saved_writes)
        return;
    std::string why;
    if (sim::save_image_file(file, st.image, &why))
        std::printf("rovd_sim: image written by the tool, saved to %s\n", file.c_str());
    else
        std::fprintf(stderr, "rovd_sim: cannot save %s: %s\n", file.c_str(), why.c_str());
    std::fflush(stdout);
    *saved_writes = st.image_writes;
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
    options opt;
    uint32_t host = 0;
    if (!parse_args(argc, argv, &opt) || !parse_ipv4_strict(opt.ip, &host) || opt.port <= 0 || opt.port > 65535) {
        std::fprintf(stderr, "usage: rovd_sim [--monitor] [--image FILE] [127.x.y.z] [port]\n");
        return 2;
    }
    sim::bytes image = sim::factory_image();
    if (!opt.image_file.empty() && file_exists(opt.image_file)) {
        std::string why;
        if (!sim::load_image_file(opt.image_file, &image, &why)) {
            std::fprintf(stderr, "rovd_sim: %s: %s\n", opt.image_file.c_str(), why.c_str());
            return 1;
        }
    }
    // The simulated device stays on loopback: it is for trial runs only.
    net_guard_arm();
    sim::device dev;
    dev.edit([&](sim::device_state& st) {
        st.image = image;
    });
    sim::recorder rec;
    rec.set_keep_bytes(false);
    sim::command_port cmd(dev, rec);
    if (!cmd.start_at(make_ipv4(host, static_cast<uint16_t>(opt.port)))) {
        std::perror("rovd_sim: listen");
        return 1;
    }
    char text[64];
    std::printf("rovd_sim: command port on %s\n", sim::address_text(cmd.address(), text, sizeof text));
    sim::weigh_module module(rec);
    sim::monitor_module bench(rec);
    if (opt.monitor) {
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
    int saved_writes = 0;
    while (!g_quit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        save_if_written(dev, opt.image_file, &saved_writes);
    }
    console.stop();
    bench.stop();
    module.stop();
    cmd.stop();
    save_if_written(dev, opt.image_file, &saved_writes);
    return 0;
}
