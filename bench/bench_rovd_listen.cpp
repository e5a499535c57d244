// 200 simulated devices powering up together and connecting in on
// loopback (target: all listed within 0.5 s):
// - to the real rovd listen program (the system's maximum backlog), timed
//   from the first connect to its 200th line on standard output;
// - to the incoming-device server in this process with the command line's
//   view, with the system's maximum backlog and, for comparison, the old
//   backlog of 5, timed to the 200th device reported to the view.
// Eight starters connect 25 devices each, one after the other, as in
// bench_server. The number of cores is printed at the end.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/loopback_bench_main.h"
#include "cli/cli_view.h"
#include "link/device_list.h"
#include "link/incoming_server.h"
#include "platform/net/net.h"
#include "tests/sim/sim_address.h"
#include "tests/sim/sim_connect_in.h"

namespace {

using clock_type = std::chrono::steady_clock;
using namespace std::chrono_literals;

// 200 devices over 8 starters: each starter connects 25 of them.
constexpr unsigned DEVICES = 200;
// Starter t takes devices t, t+8, t+16, …, so the 8 starters cover every index once.
constexpr unsigned STARTERS = 8;

double ms_since(clock_type::time_point t0)
{
    return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

// Members are initialised in declaration order, so dev and rec already exist when client is built
// from them; moving client above them would hand it unbuilt objects.
struct connecting_device {
    explicit connecting_device(unsigned i) : client(dev, rec)
    {
        rec.set_keep_bytes(false);
        // The last two MAC bytes and the low address bits come from i, so each of the 200 devices
        // is distinct: i = 5 gives MAC …:00:05, address 0x0A000005 and name "in-5".
        const std::array<uint8_t, 6> mac{0xC2, 0x80, 0x00, 0x03, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
        dev.edit([&](sim::device_state& st) { st.info = sim::connect_in_info(mac, 0x0A000000u | i, "in-" + std::to_string(i)); });
    }
    sim::device dev;
    sim::recorder rec;
    sim::connect_in_client client;
};

// Held through unique_ptr, so each device keeps its address while the vector grows.
std::vector<std::unique_ptr<connecting_device>> make_devices()
{
    std::vector<std::unique_ptr<connecting_device>> devs;
    for (unsigned i = 0; i < DEVICES; ++i)
        devs.push_back(std::make_unique<connecting_device>(i));
    return devs;
}

// The starters connect every device to `server`; joined by the caller.
std::vector<std::thread> power_up(std::vector<std::unique_ptr<connecting_device>>& devs, const sockaddr_in& server)
{
    std::vector<std::thread> starters;
    for (unsigned t = 0; t < STARTERS; ++t)
        starters.emplace_back([&devs, server, t] {
            for (size_t i = t; i < devs.size(); i += STARTERS)
                devs[i]->client.start(server);
        });
    return starters;
}

// rovd listen as a subprocess, its standard output and error read here.
struct listen_program {
    // If either pipe fails, pid stays -1, which the caller checks. If fork fails, pid is also -1.
    explicit listen_program(uint16_t port)
    {
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        if (pipe2(err, O_CLOEXEC) != 0) {
            close(out[0]);
            close(out[1]);
            return;
        }
        const std::string port_text = std::to_string(port);
        pid = fork();
        // The child points its stdout and stderr at the pipes. O_CLOEXEC closes the original pipe
        // ends at exec, while the dup2 copies stay open. If exec fails, the child exits with 127.
        if (pid == 0) {
            dup2(out[1], 1);
            dup2(err[1], 2);
            execl(ROVD_CLI_PROGRAM, ROVD_CLI_PROGRAM, "listen", "--port", port_text.c_str(), "--for", "30",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // The parent drops the write ends, so a read sees end-of-file once the child exits.
        close(out[1]);
        close(err[1]);
        out_fd = out[0];
        err_fd = err[0];
    }
    ~listen_program()
    {
        // SIGTERM first, then waitpid polled every 5 ms for up to 5 s. After that comes SIGKILL
        // and a blocking wait, so the child is always reaped.
        if (pid > 0) {
            kill(pid, SIGTERM);
            const auto until = clock_type::now() + 5s;
            int st = 0;
            while (waitpid(pid, &st, WNOHANG) == 0)
                if (clock_type::now() > until) {
                    kill(pid, SIGKILL);
                    waitpid(pid, &st, 0);
                    break;
                } else {
                    std::this_thread::sleep_for(5ms);
                }
        }
        for (int fd : {out_fd, err_fd})
            if (fd >= 0)
                close(fd);
    }
    // Reads `fd` until `text` shows up or `limit` passes.
    static bool read_until(int fd, std::string* seen, const std::function<bool(const std::string&)>& done,
                           clock_type::time_point limit)
    {
        // done is checked on all text gathered so far before each read, so an already satisfied
        // predicate returns true without reading. A timeout, a poll error, end-of-file or a read
        // error returns false.
        while (!done(*seen)) {
            // The time left is recomputed on each pass, so all reads together stay within limit,
            // not each read alone.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - clock_type::now()).count();
            pollfd p{fd, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
                return false;
            char buf[8192];
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0)
                return false;
            seen->append(buf, static_cast<size_t>(n));
        }
        return true;
    }
    pid_t pid = -1;
    int out_fd = -1, err_fd = -1;
};

// Only '\n' is counted, so a final line without one is not counted.
size_t lines_in(const std::string& s)
{
    size_t n = 0;
    for (char c : s)
        n += c == '\n';
    return n;
}

void BM_RovdListenDevicesConnectingIn(benchmark::State& state)
{
    double all_ms = 0, listed = 0;
    for (auto _ : state) {
        const uint16_t port = sim::free_tcp_port();
        // rovd goes first, closing its connections: the devices then end at once.
        std::vector<std::unique_ptr<connecting_device>> devs;
        listen_program rovd(port);
        std::string err, out;
        // Waiting for the ready text on stderr, for up to 5 s, keeps the program's start-up out of
        // the timed span.
        if (rovd.pid < 0 ||
            !listen_program::read_until(rovd.err_fd, &err,
                                        [](const std::string& s) { return s.find("listening on port") != std::string::npos; },
                                        clock_type::now() + 5s)) {
            state.SkipWithError(("rovd listen did not start: " + err).c_str());
            return;
        }
        devs = make_devices();
        // t0 is taken after the 200 devices are built, so only the connecting is timed.
        const auto t0 = clock_type::now();
        auto starters = power_up(devs, make_ipv4(0x7F000001, port));
        // The result is not checked here: a shortfall shows in listed, and all_ms is then about 10
        // 000.
        listen_program::read_until(rovd.out_fd, &out, [](const std::string& s) { return lines_in(s) >= DEVICES; },
                                   clock_type::now() + 10s);
        // The time is taken before the starters are joined, so it ends at the 200th line, not when
        // the last connect call returns.
        all_ms = ms_since(t0);
        for (auto& th : starters)
            th.join();
        listed = static_cast<double>(lines_in(out));
        if (lines_in(out) < DEVICES) {
            // This predicate never holds, so the read runs 200 ms or until end-of-file, gathering
            // whatever the program wrote to stderr.
            listen_program::read_until(rovd.err_fd, &err, [](const std::string&) { return false; },
                                       clock_type::now() + 200ms);
            std::fprintf(stderr, "rovd listen said: %s\n", err.c_str());
        }
    }
    // Both counters hold the last iteration's values; the benchmark runs one iteration.
    state.counters["listed"] = listed;
    state.counters["all_listed_ms"] = all_ms;
}
BENCHMARK(BM_RovdListenDevicesConnectingIn)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The command line's view, counting the devices reported to it.
class counting_view final : public cli_queue_view {
public:
    void devices_cleared() override {}
    void devices_found(const std::vector<device_record>& recs) override { found += recs.size(); }
    void remote_device_gone(const mac_address&) override {}
    void status_text(const std::string&) override {}
    bool confirm(const std::string&, const std::string&) override { return false; }
    void server_start_enabled(bool) override {}
    void server_stop_enabled(bool) override {}
    // The flag stays true once the port field has been disabled; it is used as the sign that the
    // server started.
    void server_port_enabled(bool enabled) override { listening = listening || !enabled; }
    std::string server_port_text() override { return std::to_string(SERVER_PORT_DEFAULT); }

    // Runs posted calls until pred() holds or `limit` passes.
    bool run_until(const std::function<bool()>& pred, std::chrono::milliseconds limit)
    {
        const auto until = clock_type::now() + limit;
        while (!pred() && clock_type::now() < until)
            run_next(std::min(until, clock_type::now() + 5ms));
        return pred();
    }
    size_t found = 0;
    bool listening = false;
};

void BM_ServerWithTheCommandLinesView(benchmark::State& state)
{
    double all_ms = 0, listed = 0, refused = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<connecting_device>> devs;
        counting_view view;
        device_list devices;
        const uint32_t addr = sim::address_candidate("bench-rovd-listen", 0);
        {
            server_context s;
            s.view = &view;
            s.devices = &devices;
            s.cfg.bind_addr = addr;
            // The backlog is SOMAXCONN or 5, from the benchmark argument.
            s.cfg.backlog = static_cast<int>(state.range(0));
            // The server is only counted as started once the view sees the port field disabled,
            // within 2 s.
            if (on_server_start(s) != 1 || !view.run_until([&] { return view.listening; }, 2s)) {
                state.SkipWithError("the server did not start");
                return;
            }
            devs = make_devices();
            const auto t0 = clock_type::now();
            auto starters = power_up(devs, make_ipv4(addr, SERVER_PORT_DEFAULT));
            view.run_until([&] { return view.found >= DEVICES; }, 10s);
            all_ms = ms_since(t0);
            for (auto& th : starters)
                th.join();
            listed = static_cast<double>(view.found);
            // refused is read before server_stop, while the context still holds the server's
            // counts.
            refused = server_connection_counts(s).refused;
            server_stop(s);
        }
        close_remote_sockets(devices);
    }
    state.counters["listed"] = listed;
    state.counters["refused"] = refused;
    state.counters["all_listed_ms"] = all_ms;
}
BENCHMARK(BM_ServerWithTheCommandLinesView)
    ->ArgName("backlog")
    ->Arg(SOMAXCONN)
    ->Arg(5)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    const int status = loopback_bench_main(argc, argv);
    // The core count is printed after all benchmarks, whatever status they returned.
    std::printf("cores: %u\n", std::thread::hardware_concurrency());
    return status;
}
