// rovd listen: the incoming-device server of the main dialog, with the
// command line as its view. The server's threads post what they see; the
// main thread runs the posted calls, so the lines come out in the order
// things happened. With --then the kept connections go on to another
// command in the same run.
#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>

#include "cli/cli_commands.h"
#include "cli/cli_fleet.h"
#include "cli/cli_search.h"
#include "cli/cli_text.h"
#include "cli/cli_view.h"
#include "link/incoming_server.h"
#include "platform/term/stop_request.h"
#include "platform/text/text.h"

namespace {

// The longest listening period --for takes: a week.
constexpr long LISTEN_MAX_SECONDS = 7 * 24 * 3600;

// The command line's view of the server: posted calls queue until the main
// thread runs them; what the devices do becomes lines on standard output,
// the server's status texts messages on standard error.
class listen_view final : public cli_queue_view {
public:
    listen_view(cli_io& io, bool json, std::string port) : io_(io), json_(json), port_(std::move(port)) {}

    // Runs posted calls until `until`, or until stop_early() says so.
    void run_until(clock_type::time_point until, const std::function<bool()>& stop_early)
    {
        // A signal sets a flag and posts nothing: look again every 50 ms.
        while (!stop_early())
            if (!run_next(std::min(until, clock_type::now() + std::chrono::milliseconds(50))) &&
                clock_type::now() >= until)
                return;
    }
    // Runs what is queued now, and nothing that comes later.
    void run_queued() { run_until(clock_type::now(), [] { return false; }); }

    void devices_cleared() override {}
    void devices_found(const std::vector<device_record>& recs) override
    {
        for (const device_record& r : recs) {
            const std::string mac = mac_text(r.info.mac());
            const std::string addr = ipv4_text(r.info.ipv4());
            if (json_)
                io_.out << "{\"event\": \"connected\", \"mac\": " << json_quote(mac) << ", \"address\": "
                        << json_quote(addr) << ", " << json_text_member("name", r.info.name()) << "}\n";
            else
                io_.out << mac << " " << addr << " " << escaped_text(r.info.name()) << "\n";
        }
        io_.out.flush();
    }
    void remote_device_gone(const mac_address& mac) override
    {
        if (json_)
            io_.out << "{\"event\": \"gone\", \"mac\": " << json_quote(mac_text(mac)) << "}\n";
        else
            io_.out << mac_text(mac) << " gone\n";
        io_.out.flush();
    }
    void status_text(const std::string& text) override
    {
        if (!text.empty()) {
            io_.err << "rovd: listen: " << text << "\n";
            io_.err.flush();
        }
    }
    void server_start_enabled(bool enabled) override { failed_ = failed_ || (enabled && started_); }
    void server_stop_enabled(bool enabled) override { started_ = started_ || enabled; }

    bool confirm(const std::string&, const std::string&) override { return false; }
    // The port edit goes off once the server listens.
    void server_port_enabled(bool enabled) override
    {
        if (!enabled && !listening_) {
            listening_ = true;
            io_.err << "rovd: listening on port " << port_ << "\n";
            io_.err.flush();
        }
    }
    std::string server_port_text() override { return port_; }

    // The server ended by itself (its socket failed) after it had started.
    bool failed() const { return failed_; }

private:
    cli_io& io_;
    const bool json_;
    const std::string port_;
    bool started_ = false;
    bool listening_ = false;
    bool failed_ = false;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
};

} // namespace

int run_listen(const cli_args& a, cli_io& io)
{
    if (!a.operands.empty())
        return usage_error(io, "usage: rovd listen [--port N] [--for SECONDS] [--then inventory|version|console]");
    const std::string port_text = a.port.value_or(std::to_string(SERVER_PORT_DEFAULT));
    if (!parse_server_port(port_text, nullptr))
        return usage_error(io, "--port takes a number from 1 to 65535");
    int64_t seconds = 0;
    if (a.for_seconds && (!c_parse_int64(*a.for_seconds, &seconds) || seconds < 1 || seconds > LISTEN_MAX_SECONDS))
        return usage_error(io, "--for takes a number of seconds from 1 to " + std::to_string(LISTEN_MAX_SECONDS));
    using then_fn = int (*)(const std::vector<device_record>&, const cli_args&, cli_io&);
    then_fn then = nullptr;
    if (a.then) {
        if (*a.then == "inventory")
            then = inventory_of;
        else if (*a.then == "version")
            then = version_of;
        else if (*a.then == "console")
            then = [](const std::vector<device_record>& devs, const cli_args& args, cli_io& cio) {
                if (devs.empty()) {
                    cio.err << "rovd: listen: no device connected in: no console\n";
                    return ROVD_EXIT_FAILED;
                }
                // The device that was first to say who it is.
                cio.err << "rovd: listen: the console of " << mac_text(devs.front().info.mac()) << " "
                        << ipv4_text(devs.front().info.ipv4()) << "\n";
                cio.err.flush();
                return console_of(devs.front(), args, cio);
            };
        else
            return usage_error(io, "--then takes inventory, version or console");
    }

    // The view outlives the context: the context's end detaches it from the
    // connections still open.
    listen_view view(io, a.json, port_text);
    device_list devices;
    int status = ROVD_EXIT_OK;
    {
        server_context s;
        s.view = &view;
        s.devices = &devices;
        std::optional<stop_request_scope> stop;
        stop.emplace(STOP_ON_INTERRUPT | STOP_ON_TERMINATION | STOP_RESUMES_CALLS);
        if (on_server_start(s) != 1) {
            stop.reset();
            view.run_queued();
            return ROVD_EXIT_FAILED;
        }
        using clock_type = cli_queue_view::clock_type;
        const auto until =
            a.for_seconds ? clock_type::now() + std::chrono::seconds(seconds) : clock_type::time_point::max();
        view.run_until(until, [&] { return stop_requested() || view.failed(); });
        server_stop(s);
        stop.reset();
        // What happened before the stop is shown; the server's own end
        // (the port edit given back) says nothing.
        view.run_queued();
        if (view.failed())
            status = ROVD_EXIT_FAILED;
        else if (then)
            // Records in the order the devices said who they are.
            status = then(devices.snapshot(), a, io);
        // Our own closing of the kept connections is no device going.
        view.drop_queued();
    }
    close_remote_sockets(devices);
    free_device_list(devices);
    return status;
}
