#include "monitor/windows/monitor_connect.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include <QWidget>

#include "monitor/decode/monitor_endpoint.h"
#include "monitor/session/monitor_session.h"
#include "monitor/windows/io_check_dialog.h"
#include "monitor/windows/monitor_dispatch.h"
#include "monitor/windows/monitor_door.h"
#include "monitor/windows/quar_rwq_monitor_dlg.h"
#include "ops/decode/monitor_ids.h"
#include "ops/decode/page_requests.h"
#include "ops/module/mod_codes.h"
#include "platform/net/sock.h"

namespace {

ipv4_endpoint make_address(const uint8_t a[4], uint16_t port)
{
    const uint32_t host = static_cast<uint32_t>(a[0]) << 24 | static_cast<uint32_t>(a[1]) << 16 |
                          static_cast<uint32_t>(a[2]) << 8 | a[3];
    return ipv4_endpoint(host, port);
}

// What the receive thread handed over and the window has not dispatched
// yet: a flood is dispatched in slices, so the window (the chart's repaint,
// input) gets its turn between them; the order stays that of arrival.
// At most one drain is queued at a time (the receive thread's reports and a
// slice's continuation would otherwise meet in one pass of the event loop
// and run back to back), and a drain goes on taking frames until the queue
// is empty or its slice is over, so a report it stood in for is never lost.
struct drain_state {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> ends;
    std::vector<uint32_t> slice_ends;
    size_t next = 0;
    uint32_t generation = 0;
    std::atomic<bool> queued{false};
};
constexpr auto DRAIN_SLICE = std::chrono::milliseconds(5);
constexpr size_t DRAIN_CHUNK = 256; // frames per dispatched batch

// The receive thread's reports, posted to the dialog: a post to a dialog
// that has gone is dropped.
class window_sink : public monitor_conn_sink {
public:
    window_sink(quar_RWQ_monitor_dlg* dlg) : dlg_(dlg), window_(dlg->ref()) {}

    void frames_waiting() override
    {
        queue_drain(dlg_, window_, state_);
    }

    void connection_lost(int how, uint32_t generation) override
    {
        quar_RWQ_monitor_dlg* dlg = dlg_;
        ui::post(window_, [dlg, how, generation] {
            monitor_conn_record& c = dlg->session().conn;
            if (c.generation.load() != generation || !c.connected())
                return;
            monitor_status_printf(dlg, 1, how == 1 ? "TCP Disconnected 1..." : "TCP Disconnected 2...");
            if (io_check_dialog* check = dlg->io_check())
                check->end_run(io_end::connection_lost);
            monitor_disconnect(dlg);
        });
    }

private:
    // Any thread: a drain on the window's thread, unless one is queued.
    static void queue_drain(quar_RWQ_monitor_dlg* dlg, const ui::window_ref& w, const std::shared_ptr<drain_state>& st)
    {
        if (!st->queued.exchange(true))
            ui::post(w, [dlg, w, st] { drain(dlg, w, st); });
    }

    // User-interface thread: the payloads queued so far, in order, in
    // batches of DRAIN_CHUNK for up to DRAIN_SLICE; what is left goes on in
    // a post of its own. Frames of an earlier connection are dropped.
    static void drain(quar_RWQ_monitor_dlg* dlg, const ui::window_ref& w, const std::shared_ptr<drain_state>& st)
    {
        st->queued = false;
        monitor_conn_record& c = dlg->session().conn;
        const auto until = std::chrono::steady_clock::now() + DRAIN_SLICE;
        for (;;) {
            if (st->next >= st->ends.size() || st->generation != c.generation.load()) {
                // Taking clears the queue's "drain posted" mark: frames that
                // come after this report themselves again.
                c.take_frames(st->bytes, st->ends);
                st->next = 0;
                st->generation = c.generation.load();
                if (st->ends.empty())
                    return;
            }
            const size_t n = std::min(DRAIN_CHUNK, st->ends.size() - st->next);
            const uint32_t base = st->next ? st->ends[st->next - 1] : 0;
            st->slice_ends.clear();
            for (size_t i = 0; i < n; ++i)
                st->slice_ends.push_back(st->ends[st->next + i] - base);
            st->next += n;
            monitor_dispatch_batch(st->bytes.data() + base, st->slice_ends.data(), n, dlg);
            if (std::chrono::steady_clock::now() >= until) {
                queue_drain(dlg, w, st);
                return;
            }
        }
    }

    quar_RWQ_monitor_dlg* dlg_;
    ui::window_ref window_;
    std::shared_ptr<drain_state> state_ = std::make_shared<drain_state>();
};

} // namespace

int monitor_connect(quar_RWQ_monitor_dlg* dlg)
{
    uint8_t a[4];
    if (!monitor_parse_address(dlg->text(MON_ID_ADDRESS), a)) {
        monitor_status_printf(dlg, 1, "Connect IP Error");
        return -1;
    }
    const uint16_t port = monitor_parse_port(dlg->text(MON_ID_PORT));
    if (port == 0) {
        monitor_status_printf(dlg, 1, "Connect Port Error");
        return -1;
    }
    monitor_conn_record& c = dlg->session().conn;
    // The old receive thread (if any) ends inside open(), before the sink
    // it reports to is replaced.
    c.close();
    dlg->set_conn_sink(std::make_unique<window_sink>(dlg));
    dlg->enable(MON_ID_CONNECT, false);
    switch (c.open(make_address(a, port), dlg->conn_sink())) {
    case monitor_conn_record::opened::connect_failed:
        dlg->enable(MON_ID_CONNECT, true);
        monitor_status_printf(dlg, 1, "Connect Failed");
        return -1;
    case monitor_conn_record::opened::thread_failed:
        // Nothing reads the socket: it went, and the buttons say so.
        monitor_status_printf(dlg, 1, "Connect OK");
        dlg->enable(MON_ID_DISCONNECT, false);
        dlg->enable(MON_ID_CONNECT, true);
        monitor_status_printf(dlg, 1, "Connect Failed");
        return -1;
    case monitor_conn_record::opened::ok: break;
    }
    monitor_status_printf(dlg, 1, "Connect OK");
    dlg->enable(MON_ID_DISCONNECT, true);
    // The receive thread's first act: the info request.
    monitor_request_info(dlg);
    return 1;
}

int monitor_disconnect(quar_RWQ_monitor_dlg* dlg)
{
    dlg->enable(MON_ID_DISCONNECT, false);
    monitor_conn_record& c = dlg->session().conn;
    if (c.state.load() == -1 && !c.thread.joinable()) {
        dlg->enable(MON_ID_CONNECT, true);
        return -1;
    }
    // A loopback check in progress sets its outputs back to 0 while the
    // connection still takes them.
    if (io_check_dialog* check = dlg->io_check())
        check->end_run(io_end::disconnect);
    c.close();
    dlg->enable(MON_ID_CONNECT, true);
    return 1;
}

void monitor_request_info(quar_RWQ_monitor_dlg* dlg)
{
    dlg->set_text(MON_ID_INFO, "Get ...");
    if (QWidget* info = dlg->control(MON_ID_INFO))
        info->setToolTip(QString());
    const monitor_session& s = dlg->session();
    if (!s.conn.connected())
        return;
    const payload_bytes rq = info_request(s.selected_module);
    monitor_send_frame(s.conn, rq.size(), rq.data());
}

bool monitor_reference_endpoint(monitor_door* door, int address_edit, int port_edit, int status_edit, ipv4_endpoint* to)
{
    uint8_t a[4];
    if (!monitor_parse_address(door->row_text(address_edit), a)) {
        door->row_status_set(status_edit, "IPError");
        return false;
    }
    const uint16_t port = monitor_parse_port(door->row_text(port_edit));
    if (port == 0) {
        door->row_status_set(status_edit, "PortError");
        return false;
    }
    *to = make_address(a, port);
    return true;
}

int monitor_connect_reference(monitor_door* door, int address_edit, int port_edit, int status_edit)
{
    ipv4_endpoint to{};
    if (!monitor_reference_endpoint(door, address_edit, port_edit, status_edit, &to))
        return -1;
    const int s = monitor_open_reference(to, door->session().conn.timeouts);
    if (s < 0) {
        door->row_status_set(status_edit, "ConnectFailed");
        return -1;
    }
    door->row_status_set(status_edit, "ConnectOK");
    return s;
}
