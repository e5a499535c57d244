// rovd_sim: runs simulated devices on loopback addresses, each with its
// command port, its debug console (8023) and its module port (65528): the
// weighing requests, or with --monitor the bench module that the bench
// monitor connects to (info replies, samples, thermocouple type, and values
// pushed every 100 ms).
//   rovd_sim [--monitor | --loopback[=FAULT]] [--image FILE] [--record FILE] [--connect-in 127.x.y.z:PORT] [--discovery]
//            [device ...] [port]    (default 127.0.0.2, port 65333)
// With --record every settings image written and every restart asked for
// is one line of FILE ("127.0.0.3 write", "127.0.0.3 restart"), appended
// within 200 ms and before the program ends, so a script can tell what a
// run did to each device.
// With --connect-in every device also connects in to the tool's server
// there (a loopback address only), again whenever its connection ends, as
// a device on a plant network keeps trying its server.
// With --discovery the devices also answer searches (port 55002 on every
// address, MAC 02:00 and the device's address, named rovd-sim), but only in
// a network namespace of the trial's own: where the network has interfaces
// other than lo and veth pairs it refuses to start.
// A device is "127.x.y.z" with options behind commas (sim_upload_faults.h):
//   rovd_sim 127.0.0.2 127.0.0.3,password=pw,withhold-ack=5 127.0.0.4,corrupt-write=100
// Every device starts with its factory settings image and keeps what the
// tool writes; with --image the first device starts with FILE when it exists
// and saves every image the tool writes there. No device asks for a password
// unless its options give one.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/net/sock.h"
#include "tests/sim/sim_address.h"
#include "tests/sim/sim_command_port.h"
#include "tests/sim/sim_connect_in.h"
#include "tests/sim/sim_console_commands.h"
#include "tests/sim/sim_debug_console.h"
#include "tests/sim/sim_discovery.h"
#include "tests/sim/sim_factory_image.h"
#include "tests/sim/sim_monitor_module.h"
#include "tests/sim/sim_own_network.h"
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
    sim::monitor_module bench{rec};
    sim::debug_port console{rec};
    sim::connect_in_client incoming{dev, rec};
    bool connected_in = false;
};

struct options {
    std::vector<sim::device_options> devices;
    long port = sim::COMMAND_PORT;
    std::string image_file;
    std::string record_file;
    bool monitor = false;
    // --loopback[=FAULT]: the bench module's outputs wired back to its
    // inputs (Q0n to DI0n, AQ0n to CH0n), shown on a module I/O cycle of
    // 50-80 ms; FAULT is stuck-di:N (DIn reads 1), offset-ai:N (CHn reads
    // 0.5 high), silent-ai:N (CHn never sent), lag:MS (inputs follow the
    // outputs MS late) or shifted (the plug one terminal over: Q01 to DI02,
    // ..., Q08 to DI01, AQ alike).
    bool loopback = false;
    std::string loopback_fault;
    std::optional<ipv4_endpoint> connect_in; // the tool's server, on loopback
    // --discovery: the devices also answer searches on port 55002 of every
    // address, inside a network namespace of their own only.
    bool discovery = false;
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

bool parse_args(int argc, char** argv, options* o, std::string* error)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--monitor") == 0) {
            o->monitor = true;
        } else if (std::strncmp(argv[i], "--loopback", 10) == 0 && (argv[i][10] == 0 || argv[i][10] == '=')) {
            o->monitor = true;
            o->loopback = true;
            o->loopback_fault = argv[i][10] ? argv[i] + 11 : "";
        } else if (std::strcmp(argv[i], "--discovery") == 0) {
            o->discovery = true;
        } else if (std::strcmp(argv[i], "--image") == 0) {
            if (++i >= argc) {
                *error = "--image needs a file";
                return false;
            }
            o->image_file = argv[i];
        } else if (std::strcmp(argv[i], "--record") == 0) {
            if (++i >= argc) {
                *error = "--record needs a file";
                return false;
            }
            o->record_file = argv[i];
        } else if (std::strcmp(argv[i], "--connect-in") == 0) {
            const std::string a = ++i < argc ? argv[i] : "";
            const size_t colon = a.rfind(':');
            uint32_t host = 0;
            const long port = colon == std::string::npos ? 0 : std::strtol(a.c_str() + colon + 1, nullptr, 10);
            if (colon == std::string::npos || !parse_ipv4_strict(a.substr(0, colon).c_str(), &host) ||
                (host >> 24) != 127 || port <= 0 || port > 65535) {
                *error = "--connect-in needs 127.x.y.z:PORT";
                return false;
            }
            o->connect_in = ipv4_endpoint(host, static_cast<uint16_t>(port));
        } else if (i == argc - 1 && all_digits(argv[i])) {
            o->port = std::strtol(argv[i], nullptr, 10);
        } else {
            sim::device_options d;
            if (!sim::parse_device_options(argv[i], &d, error))
                return false;
            o->devices.push_back(std::move(d));
        }
    }
    if (o->devices.empty()) {
        sim::device_options d;
        d.addr = 127u << 24 | 2u;
        o->devices.push_back(d);
    }
    if (o->port <= 0 || o->port > 65535) {
        *error = "port out of range";
        return false;
    }
    return true;
}

bool file_exists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec);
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

// What each device was asked to do since the last look, one line an event.
struct device_events {
    int writes = 0;
    int restarts = 0;
};
void record_events(std::FILE* out, const std::vector<uint32_t>& addrs, const std::vector<sim::device*>& devs,
                   std::vector<device_events>& seen)
{
    for (size_t i = 0; i < devs.size(); ++i) {
        const sim::device_state st = devs[i]->snapshot();
        const std::string text = sim::ip_text(ipv4_endpoint(addrs[i], 0));
        for (; seen[i].writes < st.image_writes; ++seen[i].writes)
            std::fprintf(out, "%s write\n", text.c_str());
        for (; seen[i].restarts < st.restarts; ++seen[i].restarts)
            std::fprintf(out, "%s restart\n", text.c_str());
    }
    std::fflush(out);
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

// The module port serves the weighing requests, or the bench module.
// "stuck-di:3" and the like into the loopback's faults (lag:MS into *lag_ms);
// false for a text that names none.
bool loopback_fault(const std::string& f, sim::mon_loopback& l, int* lag_ms)
{
    if (f.empty())
        return true;
    if (f == "shifted") {
        for (auto& w : l.digital)
            w.second = (w.first + 1) % 8;
        for (auto& w : l.analog)
            w.second = (w.first + 1) % 8;
        return true;
    }
    const size_t colon = f.find(':');
    if (colon == std::string::npos)
        return false;
    const int n = std::atoi(f.c_str() + colon + 1);
    const std::string kind = f.substr(0, colon);
    if (kind == "stuck-di" && n >= 1 && n <= 64)
        l.stuck_di = n - 1;
    else if (kind == "offset-ai" && n >= 1 && n <= 8)
        l.offset_ai = n - 1;
    else if (kind == "silent-ai" && n >= 1 && n <= 8)
        l.silent_ai = n - 1;
    else if (kind == "lag" && f.find_first_not_of("0123456789", colon + 1) == std::string::npos &&
             colon + 1 < f.size() && n <= 10000)
        *lag_ms = n;
    else
        return false;
    return true;
}

void start_module_port(sim_instance& s, uint32_t host, const options& o)
{
    char text[64];
    if (o.monitor) {
        bool fault_ok = true;
        int lag_ms = 0;
        s.bench.edit([&](sim::mon_state& st, sim::mon_faults&) {
            st.main.type = 12;
            st.main.name = "rovd_sim";
            st.main.data_len = 20;
            if (o.loopback) {
                st.loopback.on = true;
                for (int i = 0; i < 8; ++i) {
                    st.loopback.digital.push_back({i, i});
                    st.loopback.analog.push_back({i, i});
                }
                fault_ok = loopback_fault(o.loopback_fault, st.loopback, &lag_ms);
            }
            return 0;
        });
        if (!fault_ok)
            std::fprintf(stderr, "rovd_sim: unknown loopback fault %s (no fault set)\n", o.loopback_fault.c_str());
        if (s.bench.start_at(ipv4_endpoint(host, sim::SIM_MONITOR_PORT))) {
            std::printf("rovd_sim: bench module on %s%s\n", sim::address_text(s.bench.address(), text, sizeof text),
                        o.loopback ? " (loopback)" : "");
            // With the loopback the inputs show the outputs: no values of its own.
            if (!o.loopback)
                s.bench.start_stream(bench_push, std::chrono::milliseconds(100));
            else
                s.bench.start_io_cycle(std::chrono::milliseconds(50), std::chrono::milliseconds(80),
                                       std::chrono::milliseconds(lag_ms));
        }
    } else if (s.module.start_at(ipv4_endpoint(host, sim::SIM_MODULE_PORT))) {
        std::printf("rovd_sim: module port on %s\n", sim::address_text(s.module.address(), text, sizeof text));
    }
}

// A device that connects in: MAC 02:00 and its address, named rovd_sim.
// Connects again when its connection has ended; quiet while it cannot.
void keep_connected_in(sim_instance& s, uint32_t host, const ipv4_endpoint& server)
{
    if (s.connected_in && !s.incoming.ended())
        return;
    char text[64];
    sim::address_text(server, text, sizeof text);
    if (s.connected_in) {
        std::printf("rovd_sim: the connection to %s ended\n", text);
        std::fflush(stdout);
    }
    s.incoming.stop();
    const std::array<uint8_t, 6> mac = sim::sim_mac_of(host);
    s.dev.edit([&](sim::device_state& st) { st.info = sim::connect_in_info(mac, host, "rovd_sim"); });
    s.connected_in = s.incoming.start(server);
    if (s.connected_in) {
        std::printf("rovd_sim: connected in to %s\n", text);
        std::fflush(stdout);
    }
}

// The debug console greets and answers each typed line.
void start_console(sim_instance& s, uint32_t host)
{
    sim::debug_script greeting;
    const std::string hello = "rovd_sim debug console: type ver\n";
    greeting.segments.push_back(sim::bytes(hello.begin(), hello.end()));
    s.console.set_script(greeting);
    auto commands = std::make_shared<sim::console_commands>(&s.dev, host, sim::sim_mac_of(host));
    s.console.set_answer([commands](std::string_view line) { return commands->answer(line); });
    char text[64];
    if (s.console.start_at(ipv4_endpoint(host, sim::SIM_DEBUG_PORT)))
        std::printf("rovd_sim: debug console on %s\n", sim::address_text(s.console.address(), text, sizeof text));
}

constexpr const char* USAGE =
    "usage: rovd_sim [--monitor | --loopback[=stuck-di:N|offset-ai:N|silent-ai:N|lag:MS|shifted]] [--image FILE] [--record FILE] [--connect-in 127.x.y.z:PORT] [--discovery] [127.x.y.z[,option=value...] ...] [port]\n";

} // namespace

int main(int argc, char** argv)
{
    // Asked for its usage, anywhere among the words, it gives that and
    // starts nothing: a word of help is never read as a device's address.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(USAGE, stdout);
            std::fputs("Runs simulated devices on loopback addresses (default 127.0.0.2, command port 65333) until\n"
                       "Ctrl-C or SIGTERM. A device's options follow its address behind commas, e.g.\n"
                       "  rovd_sim 127.0.0.2 127.0.0.3,password=pw 127.0.0.4,corrupt-write=100\n",
                       stdout);
            return std::fflush(stdout) == 0 ? 0 : 2;
        }
    options opt;
    std::string error;
    if (!parse_args(argc, argv, &opt, &error)) {
        std::fprintf(stderr, "rovd_sim: %s\n%s", error.c_str(), USAGE);
        return 2;
    }
    sim::bytes first_image = sim::factory_image();
    if (!opt.image_file.empty() && file_exists(opt.image_file)) {
        std::string why;
        if (!sim::load_image_file(opt.image_file, &first_image, &why)) {
            std::fprintf(stderr, "rovd_sim: %s: %s\n", opt.image_file.c_str(), why.c_str());
            return 1;
        }
    }
    if (!net_startup()) {
        std::fprintf(stderr, "rovd_sim: the system's sockets could not be started\n");
        return 1;
    }
    // The simulated devices stay on loopback: they are for trial runs only.
    // Searches are answered only inside a network namespace of the trial's own.
    net_guard_arm();
    sim::disc_responder discovery;
    if (opt.discovery) {
        std::string other;
        if (!sim::in_own_test_network(&other)) {
            std::fprintf(stderr,
                         "rovd_sim: --discovery answers searches only in a network namespace of its own "
                         "(unshare -rn, lo and veth pairs), not beside %s\n",
                         other.empty() ? "this machine's interfaces" : other.c_str());
            return 2;
        }
        net_guard_allow_own_namespace(true);
        if (!discovery.start(ipv4_endpoint(IPV4_ANY, sim::SIM_DISCOVERY_PORT))) {
            std::perror("rovd_sim: discovery");
            return 1;
        }
        for (const sim::device_options& o : opt.devices) {
            sim::disc_identity id;
            id.mac = sim::sim_mac_of(o.addr);
            id.ip = o.addr;
            id.name = sim::FACTORY_IMAGE_NAME;
            discovery.add_identity(id);
        }
        std::printf("rovd_sim: answering searches on port %u\n", unsigned(sim::SIM_DISCOVERY_PORT));
    }
    std::vector<std::unique_ptr<sim_instance>> sims;
    for (const sim::device_options& o : opt.devices) {
        auto s = std::make_unique<sim_instance>();
        s->rec.set_keep_bytes(false);
        const sim::bytes image = sims.empty() ? first_image : sim::factory_image();
        s->dev.edit([&](sim::device_state& st) {
            st.image = image;
            st.password = o.password;
            st.corrupt_write_at = o.corrupt_write_at;
            st.version_after_restart = o.version_after_restart;
        });
        for (const sim::fault& f : o.faults)
            s->cmd.faults().add(f);
        if (o.store_ms > 0) {
            // Each entry slows one settings write (code 5): enough for a long trial.
            sim::fault slow;
            slow.on_code = 5;
            slow.delay_ms = o.store_ms;
            for (int k = 0; k < 1000; ++k)
                s->cmd.faults().add(slow);
        }
        if (!s->cmd.start_at(ipv4_endpoint(o.addr, static_cast<uint16_t>(opt.port)))) {
            std::perror("rovd_sim: listen");
            return 1;
        }
        char text[64];
        std::printf("rovd_sim: command port on %s\n", sim::address_text(s->cmd.address(), text, sizeof text));
        start_module_port(*s, o.addr, opt);
        start_console(*s, o.addr);
        sims.push_back(std::move(s));
    }
    std::FILE* record = nullptr;
    if (!opt.record_file.empty() && !(record = std::fopen(opt.record_file.c_str(), "a"))) {
        std::perror(("rovd_sim: " + opt.record_file).c_str());
        return 1;
    }
    std::vector<uint32_t> addrs;
    std::vector<sim::device*> devs;
    for (size_t i = 0; i < sims.size(); ++i) {
        addrs.push_back(opt.devices[i].addr);
        devs.push_back(&sims[i]->dev);
    }
    std::vector<device_events> seen(sims.size());
    std::fflush(stdout);
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    int saved_writes = 0;
    while (!g_quit) {
        if (opt.connect_in)
            for (size_t i = 0; i < sims.size(); ++i)
                keep_connected_in(*sims[i], opt.devices[i].addr, *opt.connect_in);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        save_if_written(sims.front()->dev, opt.image_file, &saved_writes);
        if (record)
            record_events(record, addrs, devs, seen);
    }
    for (auto& s : sims) {
        s->incoming.stop();
        s->console.stop();
        s->bench.stop();
        s->module.stop();
        s->cmd.stop();
    }
    save_if_written(sims.front()->dev, opt.image_file, &saved_writes);
    if (record) {
        record_events(record, addrs, devs, seen);
        std::fclose(record);
    }
    return 0;
}
