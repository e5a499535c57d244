/*
 * Drives a loopback check on one module socket from the calling thread. It connects, sends the
 * info request, and reads frames until one decodes with a module type. It then checks the plan
 * against that type and alternates between feeding pushed frames to io_check_runner and ticking it
 * until the run finishes. module_link owns the socket and the unframer that splits the byte stream
 * into payloads. The runner sends through a lambda holding the link and asks whether the socket is
 * gone through another holding the socket. Each wait is cut into slices, so the stop request and
 * the deadlines are looked at regularly.
 */
#include "ops/iocheck/io_check_module.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "link/module_port.h"
#include "ops/decode/monitor_inputs.h"
#include "ops/decode/monitor_routes.h"
#include "ops/decode/page_requests.h"
#include "ops/module/module_client.h"
#include "platform/net/net_stream.h"
#include "platform/text/text.h"

namespace {

using steady = std::chrono::steady_clock;

// Bytes asked of each receive call.
constexpr size_t READ_CHUNK = 4096;

// Wall-clock time for the report's start stamp; the run's own deadlines use the steady clock.
int64_t epoch_us()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The module connection: one socket read on this thread only.
struct module_link {
    // -1 until tcp_connect succeeds; the destructor closes only a real socket.
    int sock = -1;
    module_unframer unframer;
    std::vector<uint8_t> chunk = std::vector<uint8_t>(READ_CHUNK);

    ~module_link()
    {
        if (sock >= 0)
            sock_close(&sock);
    }
    bool send(const std::vector<uint8_t>& p) const { return module_send_frame(sock, p.data(), p.size()) > 0; }
    // Waits up to `ms` for bytes and hands each whole payload to `on_frame`.
    // False when the connection has gone (closed, reset, a read error).
    template <class F>
    bool read(int ms, F&& on_frame)
    {
        // A negative wait is treated as 0, a poll. A wait result of 0 means no bytes in time,
        // which still counts as a live connection.
        const int w = sock_wait_readable(sock, std::max(ms, 0));
        if (w == 0)
            return true;
        if (w < 0)
            return false;
        const long n = sock_recv(sock, chunk.data(), chunk.size());
        // A receive of 0 bytes (peer closed) and an error both report the connection gone.
        if (n <= 0)
            return false;
        unframer.feed(chunk.data(), static_cast<size_t>(n), on_frame);
        return true;
    }
};

// Milliseconds left until `t`, clamped to 0..1000000 so they fit an int. Example: a time 2500 ms
// ahead gives 2500, and one already past gives 0.
int ms_until(steady::time_point t)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - steady::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1000000));
}

} // namespace

io_check_module_run io_check_run_on_module(const ipv4_endpoint& addr, io_check_plan plan,
                                           const io_check_module_options& opt)
{
    io_check_module_run out;
    // A missing stop callback means the run is never asked to stop.
    const auto stop_asked = [&opt] { return opt.stop_asked && opt.stop_asked(); };
    module_link link;
    // A connect time below 1 s is raised to 1.
    link.sock = tcp_connect(addr, std::max(opt.connect_s, 1));
    if (link.sock < 0) {
        out.error = "no connection to the module port";
        return out;
    }
    (void)sock_set_timeouts(link.sock, std::max(opt.send_timeout_ms, 1));
    (void)sock_set_no_delay(link.sock);

    // The module's type and info line come from its info reply; the pushes
    // that come meanwhile are passed over.
    if (!link.send(info_request(opt.selection))) {
        out.error = "the module port took no request";
        return out;
    }
    // The field that later carries the module's type holds 0 here, since the type is not yet
    // known.
    const monitor_decode_state ask{0, opt.selection, 0, 0};
    bool have_info = false;
    const auto info_until = steady::now() + std::chrono::milliseconds(std::max(opt.info_wait_ms, 0));
    while (!have_info) {
        if (stop_asked()) {
            out.error = "interrupted before the module's info came";
            return out;
        }
        // The info wait is measured from just after the request was sent; nothing left ends the
        // attempt.
        const int left = ms_until(info_until);
        if (left == 0) {
            out.error = c_format("the module sent no info within %d ms", opt.info_wait_ms);
            return out;
        }
        // Each read waits at most a slice or the time left, whichever is less.
        const bool up = link.read(std::min(left, std::max(opt.slice_ms, 1)), [&](const uint8_t* p, size_t n) {
            // Frames after the first decoded info in the same read are ignored.
            if (have_info)
                return;
            const monitor_decode_result d = monitor_decode_frame(p, n, ask);
            if (d.result == 1 && d.module_type) {
                have_info = true;
                out.module_type = *d.module_type;
                out.module_info = d.info_whole;
            }
        });
        // A closed connection fails the start only when no info has come yet.
        if (!up && !have_info) {
            out.error = "the connection closed before the module's info came";
            return out;
        }
    }
    // A refusal is marked, so a caller can tell a plan unsuited to this module from a link
    // failure.
    if (std::string no = io_plan_module_refusal(plan, out.module_type, opt.selection); !no.empty()) {
        out.error = std::move(no);
        out.refused = true;
        return out;
    }
    // The module's type replaces the analog output count the parser derived from the plan's widest
    // AQ.
    plan.analog_outputs = io_module_analog_outputs(out.module_type);

    // The socket number is copied for the gone check; the send lambda holds `link` by reference.
    const int sock = link.sock;
    out.runner = std::make_unique<io_check_runner>(
        plan, opt.selection, [&link](const std::vector<uint8_t>& p) { return link.send(p); },
        [sock] { return sock_connection_gone(sock) == 1; });
    io_check_runner& run = *out.runner;
    const monitor_decode_state st{out.module_type, opt.selection, 0, 0};
    out.started_us = epoch_us();
    // The runner's clock starts right after the epoch stamp, so both mark nearly the same moment.
    run.start(io_check_runner::clock::now());
    size_t shown = 0;
    // on_step fires only when the count of completed steps changed since its last call.
    const auto progress = [&] {
        if (opt.on_step && run.steps_complete() != shown) {
            shown = run.steps_complete();
            opt.on_step(run);
        }
    };
    // Every pass looks at the stop request and the clock within a slice;
    // each step ends by its deadline, so the loop ends with the plan.
    while (!run.finished()) {
        if (stop_asked()) {
            run.stop(io_end::interrupted);
            break;
        }
        // Frames that fail to decode, or carry neither analog nor digital inputs, are skipped.
        const bool up = link.read(std::max(opt.slice_ms, 1), [&](const uint8_t* p, size_t n) {
            if (run.finished())
                return;
            const monitor_decode_result d = monitor_decode_frame(p, n, st);
            if (d.result != 1)
                return;
            const monitor_inputs in = monitor_inputs_of(d);
            if (in.any_ai || in.any_di)
                run.on_inputs(in, io_check_runner::clock::now());
        });
        // A dead connection ends the run as connection_lost.
        if (!up) {
            run.stop(io_end::connection_lost);
            break;
        }
        // tick runs after every read, including one that timed out with no bytes, so deadlines
        // pass even without frames.
        run.tick(io_check_runner::clock::now());
        progress();
    }
    // A final on_step call after every kind of end, even when no step changed.
    if (opt.on_step)
        opt.on_step(run);
    return out;
}
