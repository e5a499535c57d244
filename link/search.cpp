#include "link/search.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <cstdio>
#include <system_error>
#include <thread>

#include "link/search_view.h"
#include "platform/net/sock.h"
#include "platform/text/text.h"

namespace {

constexpr int PROGRESS_MAX = 5;  // the bar's range is 0..5, one step per second
constexpr int TIMER_MS = 1000;
constexpr const char* DEVICE_FAMILY = "RK73XX";

void post_status(search_context& s, std::string text)
{
    search_view* v = s.view;
    if (v)
        v->post([v, text = std::move(text)] { v->status_text(text); });
}

void sleep_ms(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void join_if_joinable(std::thread& t)
{
    if (t.joinable() && t.get_id() != std::this_thread::get_id())
        t.join();
}

// Starts `routine` on the context's thread; false when the system refuses.
bool start_thread(worker_ctx& ctx, void (*routine)(search_context&), search_context& s)
{
    try {
        ctx.thread = std::thread(routine, std::ref(s));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

int open_receivers(search_context& s, const adapter_snapshot& snap)
{
    search_rx_worker& rx = s.search_rx_ctx;
    for (int& slot : rx.sock_slots)
        slot = -1;
    int n = 0;
    for (const adapter_entry& e : snap.entries) {
        if (e.addr == 0 || n >= static_cast<int>(std::size(rx.sock_slots)))
            continue;
        const int sock = udp_open_bound(ipv4_endpoint(e.addr, s.cfg.reply_port), s.cfg.socket_timeout_s);
        if (sock >= 0)
            rx.sock_slots[n++] = sock;
    }
    s.wildcard_sock = s.cfg.wildcard_receiver ? udp_open_bound(ipv4_endpoint(IPV4_ANY, s.cfg.reply_port),
                                                               s.cfg.socket_timeout_s)
                                              : -1;
    return n;
}

void close_receivers(search_context& s)
{
    for (int& slot : s.search_rx_ctx.sock_slots)
        if (slot > 0)
            sock_close(&slot);
    if (s.wildcard_sock > 0)
        sock_close(&s.wildcard_sock);
    s.wildcard_sock = -1;
}

// Takes one datagram off a readable socket and lists its device.
void receive_one(search_context& s, int sock)
{
    uint8_t buf[DISCOVERY_RECV_SIZE];
    ipv4_endpoint sender;
    const long got = sock_recvfrom_now(sock, buf, sizeof buf, &sender);
    if (got <= 0)
        return;
    device_record rec;
    if (!parse_discovery_reply(buf, static_cast<size_t>(got), &rec.info))
        return;
    if (rec.info.bytes[device_info::NAME_OFFSET] == 0)
        rec.info.set_name(mac_text(rec.info.mac()));
    rec.mode = DEVICE_MODE_LOCAL;
    if (!s.devices->append_local_if_new(rec))
        return;
    std::lock_guard<std::mutex> g(s.rows->mu);
    s.rows->pending.push_back(rec);
}

// Posts the call that hands the pending devices to the view, unless one is queued already
// or the last went out less than row_batch_ms ago (`force`: the receiver
// ends). Returns how long the receiver may wait before it must look again:
// -1 when nothing is pending.
int post_rows(search_context& s, bool force)
{
    search_view* v = s.view;
    const auto batch = s.rows;
    std::lock_guard<std::mutex> g(batch->mu);
    if (batch->pending.empty() || !v)
        return -1;
    if (batch->posted)
        return s.cfg.row_batch_ms; // the queued call takes these too
    const auto now = std::chrono::steady_clock::now();
    const auto due = batch->last_post + std::chrono::milliseconds(s.cfg.row_batch_ms);
    if (!force && now < due)
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count()) + 1;
    batch->posted = true;
    batch->last_post = now;
    v->post([v, batch] {
        std::vector<device_record> recs;
        {
            std::lock_guard<std::mutex> g2(batch->mu);
            recs.swap(batch->pending);
            batch->posted = false;
        }
        v->devices_found(recs);
    });
    return s.cfg.row_batch_ms;
}

} // namespace

void search_rx_worker::clear()
{
    // As worker_ctx::clear: a slot that holds 0 (zeroed memory) is left alone.
    for (int& slot : sock_slots) {
        sock_close(&slot);
        slot = -1;
    }
    ready.store(0);
    worker_ctx::clear();
}

search_context::~search_context()
{
    search_stop(*this);
}

std::string search_assign_warning(const adapter_entry& e)
{
    const uint32_t net = e.addr & e.mask;
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "电脑将会给%s分配地址段<%u.%u.%u.%u>的IP地址\r\n如果%s已经和PLC组态这样会造成%s和PLC通讯失败!!!",
                  DEVICE_FAMILY, net >> 24, (net >> 16) & 0xFF, (net >> 8) & 0xFF, net & 0xFF, DEVICE_FAMILY,
                  DEVICE_FAMILY);
    return buf;
}

void on_search(search_context& s)
{
    search_view* v = s.view;
    // Busy while the flag says so, and also while either routine has not yet
    // returned: a new search must not reuse a context a thread still reads.
    if (s.search_tx_ctx.state.load() == WORKER_RUNNING || s.rx_running.load() || s.tx_running.load()) {
        v->status_text("UDP搜索忙");
        return;
    }
    const adapter_snapshot snap = s.adapters->snapshot();
    if (snap.sel > 0 && snap.sel < static_cast<int>(snap.entries.size())) {
        const adapter_entry& e = snap.entries[snap.sel];
        if (!v->confirm(view_text_cut(e.label, ADAPTER_LABEL_MAX + 1), search_assign_warning(e)))
            return;
    }
    refresh_adapters(snap.sel, v, *s.adapters);

    // Both routines have returned; their threads end at once.
    join_if_joinable(s.search_rx_ctx.thread);
    join_if_joinable(s.search_tx_ctx.thread);
    s.stop_asked.store(false);

    search_rx_worker& rx = s.search_rx_ctx;
    rx.state.store(WORKER_RUNNING);
    rx.ready.store(0);
    s.rx_running.store(true);
    if (!start_thread(rx, search_receiver_thread, s)) {
        s.rx_running.store(false);
        rx.state.store(WORKER_ENDED);
        v->status_text("UDP搜索启动失败");
        return;
    }

    worker_ctx& tx = s.search_tx_ctx;
    tx.state.store(WORKER_RUNNING);
    s.tx_running.store(true);
    if (!start_thread(tx, search_sender_thread, s)) {
        s.tx_running.store(false);
        tx.state.store(WORKER_ENDED);
        // Without a sender nobody would end the receiver.
        rx.state.store(WORKER_STOP);
        v->status_text("UDP搜索启动失败");
        return;
    }
    v->status_text("UDP搜索开始...");
}

void search_stop(search_context& s)
{
    s.stop_asked.store(true);
    // The sender ends the receiver after its last round; without a sender
    // it is ended here.
    if (!s.tx_running.load()) {
        int32_t running = WORKER_RUNNING;
        s.search_rx_ctx.state.compare_exchange_strong(running, WORKER_STOP);
    }
    join_if_joinable(s.search_tx_ctx.thread);
    join_if_joinable(s.search_rx_ctx.thread);
}

void search_receiver_thread(search_context& s)
{
    search_receive_loop(s);
    s.search_tx_ctx.state.store(WORKER_ENDED); // the search is no longer busy
    s.rx_running.store(false);
}

int search_receive_loop(search_context& s)
{
    search_rx_worker& rx = s.search_rx_ctx;
    search_view* v = s.view;
    rx.peer = s.cfg.destination;
    const adapter_snapshot snap = s.adapters->snapshot();
    open_receivers(s, snap);

    s.search_ticks.store(0);
    if (v)
        v->post([v] {
            v->progress_range(0, PROGRESS_MAX);
            v->progress_pos(0);
            v->search_timer_start(TIMER_MS);
            v->devices_cleared();
            v->search_enabled(false);
        });
    // Every search starts from an empty list; operations that still hold a
    // copy of a Remote record see its connection closed.
    close_remote_sockets(*s.devices);
    free_device_list(*s.devices);
    {
        std::lock_guard<std::mutex> g(s.rows->mu);
        s.rows->pending.clear();
    }

    const size_t count = std::min(snap.entries.size(), std::size(rx.sock_slots));
    while (rx.state.load() == WORKER_RUNNING) {
        static_assert(sizeof(search_rx_worker::sock_slots) / sizeof(int) + 1 <= poll_set::CAPACITY);
        poll_set fds;
        for (size_t i = 0; i < count; ++i)
            if (rx.sock_slots[i] > 0)
                fds.add(rx.sock_slots[i]);
        if (s.wildcard_sock > 0)
            fds.add(s.wildcard_sock);
        rx.ready.store(1);
        const int rows_due = post_rows(s, false);
        const int wait = rows_due < 0 ? s.cfg.receive_wait_ms : std::min(rows_due, s.cfg.receive_wait_ms);
        if (fds.wait(wait) <= 0)
            continue;
        for (size_t i = 0; i < fds.size(); ++i)
            if (fds.ready(i))
                receive_one(s, fds.sock(i));
    }

    close_receivers(s);
    // What is still pending is shown before the Search button comes back.
    post_rows(s, true);
    s.search_ticks.store(0);
    if (v)
        v->post([v] {
            v->search_timer_stop();
            v->progress_pos(0);
            v->search_enabled(true);
        });
    rx.state.store(WORKER_ENDED);
    return 1;
}

void search_sender_thread(search_context& s)
{
    for (int i = 0; i < s.cfg.rounds && !s.stop_asked.load(); ++i) {
        search_send_round(s);
        sleep_ms(s.cfg.round_interval_ms);
    }
    int32_t running = WORKER_RUNNING;
    s.search_rx_ctx.state.compare_exchange_strong(running, WORKER_STOP);
    post_status(s, "UDP搜索完成");
    refresh_adapters(s.adapters->selection(), s.view, *s.adapters);
    s.tx_running.store(false);
}

int search_send_round(search_context& s)
{
    search_rx_worker& rx = s.search_rx_ctx;
    for (int checks = 0; rx.ready.load() != 1; ++checks) {
        if (checks >= s.cfg.ready_checks || s.stop_asked.load())
            return -1;
        sleep_ms(s.cfg.ready_check_ms);
    }
    const adapter_snapshot snap = s.adapters->snapshot();
    const int count = static_cast<int>(snap.entries.size());
    if (snap.sel < 0 || snap.sel >= count)
        return -1;
    if (snap.sel != 0) {
        // The assignment leaves from the chosen adapter only; the search
        // request below still goes out from every adapter.
        const adapter_entry& e = snap.entries[snap.sel];
        const uint32_t new_addr = assign_new_address(e.addr);
        const int r = assign_command_for_label(e.label) == DISC_CMD_ASSIGN_IP_TAP
                          ? disc_send_assign_ip_tap(e.addr, DISC_ASSIGN_TARGET_MAC, new_addr, e.mask, e.gateway,
                                                    s.cfg.destination, s.cfg.assign_port)
                          : disc_send_assign_ip(e.addr, DISC_ASSIGN_TARGET_MAC, new_addr, e.mask, e.gateway,
                                                s.cfg.destination, s.cfg.assign_port);
        if (r < 0)
            return -1;
    }
    for (int i = 0; i < count && i < static_cast<int>(std::size(rx.sock_slots)); ++i)
        if (rx.sock_slots[i] > 0)
            disc_send_search(rx.sock_slots[i], s.cfg.destination);
    return 1;
}

void search_on_timer(search_context& s)
{
    search_view* v = s.view;
    const int ticks = s.search_ticks.fetch_add(1) + 1;
    v->progress_pos(ticks);
    // The sixth tick only rewinds the bar: the busy state belongs to the
    // threads, which clear it when they end.
    if (ticks > PROGRESS_MAX) {
        s.search_ticks.store(0);
        v->progress_pos(0);
    }
}
