#include "monitor/monitor_conn.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <system_error>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "link/module_port.h"
#include "monitor/monitor_dispatch.h"
#include "monitor/monitor_endpoint.h"
#include "monitor/monitor_ids.h"
#include "monitor/monitor_proto.h"
#include "monitor/monitor_state.h"
#include "monitor/monitor_unframer.h"
#include "monitor/quar_rwq_monitor_dlg.h"
#include "platform/net/net.h"

monitor_conn_record g_monitor_conn;

namespace {

constexpr size_t READ_CHUNK = 4096;          // one recv of the receive loop
constexpr size_t SAMPLE_CHUNK = 8192;        // one recv of the sample wait
constexpr size_t QUEUE_LIMIT = 64u << 10;    // payload bytes waiting for the window
// What the kernel may hold for the window besides: with the queue limit it
// bounds how stale a shown value can be when the module sends faster than
// the window shows (a few thousand frames, not seconds of them).
constexpr int RECEIVE_BUFFER = 128 << 10;
constexpr int MAX_OTHER_FRAMES = 50;         // frames of another type before a sample answer
constexpr int64_t SAMPLE_WAIT_SECONDS = 5000;

monitor_timeouts g_timeouts;
std::function<void(const uint8_t*, size_t)> g_observer;
std::condition_variable g_queue_space;

void set_no_delay(int sock)
{
    int one = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// A new TCP socket with both time-outs, connected within `seconds`; -1 when
// any step fails (the socket is closed then).
int open_connected(const sockaddr_in& addr, int timeout_ms, int seconds)
{
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &RECEIVE_BUFFER, sizeof RECEIVE_BUFFER);
    if (sock_set_timeouts(s, timeout_ms) != 1 || sock_connect_timeout(s, addr, seconds) != 0) {
        sock_close(&s);
        return -1;
    }
    return s;
}

sockaddr_in make_address(const uint8_t a[4], uint16_t port)
{
    const uint32_t host = static_cast<uint32_t>(a[0]) << 24 | static_cast<uint32_t>(a[1]) << 16 |
                          static_cast<uint32_t>(a[2]) << 8 | a[3];
    return make_ipv4(host, port);
}

// ---------------------------------------------------------------- hand-over

// Runs on the user-interface thread: every payload queued so far, in order.
void drain_queue()
{
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> ends;
    {
        std::lock_guard<std::mutex> g(g_monitor_conn.queue.mu);
        bytes.swap(g_monitor_conn.queue.bytes);
        ends.swap(g_monitor_conn.queue.ends);
        g_monitor_conn.queue.drain_posted = false;
    }
    g_queue_space.notify_all();
    monitor_dispatch_batch(bytes.data(), ends.data(), ends.size(), g_monitor_dlg);
}

void clear_queue()
{
    std::lock_guard<std::mutex> g(g_monitor_conn.queue.mu);
    g_monitor_conn.queue.bytes.clear();
    g_monitor_conn.queue.ends.clear();
    g_monitor_conn.queue.drain_posted = false;
}

// Waits (in slices, watching the state) while the window is behind by more
// than the queue limit, so a peer that sends faster than the window shows
// is slowed down by TCP rather than filling memory. false when asked to stop.
bool wait_for_room()
{
    std::unique_lock<std::mutex> g(g_monitor_conn.queue.mu);
    while (g_monitor_conn.queue.bytes.size() >= QUEUE_LIMIT) {
        if (g_monitor_conn.state.load() != 1)
            return false;
        g_queue_space.wait_for(g, std::chrono::milliseconds(g_timeouts.slice_ms));
    }
    return g_monitor_conn.state.load() == 1;
}

// Receive thread: I/O and unframing only.
void monitor_receive_loop(ui::window_ref window, uint32_t generation)
{
    const int sock = g_monitor_conn.sock.load();
    monitor_unframer unframer;
    uint8_t buf[READ_CHUNK];
    int lost = 0;
    while (g_monitor_conn.state.load() == 1) {
        if (!wait_for_room())
            break;
        pollfd p{sock, POLLIN, 0};
        const int r = poll(&p, 1, g_timeouts.slice_ms);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            lost = 1;
            break;
        }
        if (r == 0)
            continue;
        ssize_t n = recv(sock, buf, sizeof buf, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            lost = 2;
            break;
        }
        bool post_drain = false;
        {
            std::lock_guard<std::mutex> g(g_monitor_conn.queue.mu);
            auto& q = g_monitor_conn.queue;
            unframer.feed(buf, static_cast<size_t>(n), [&](const uint8_t* f, size_t len) {
                q.bytes.insert(q.bytes.end(), f, f + len);
                q.ends.push_back(static_cast<uint32_t>(q.bytes.size()));
            });
            if (!q.ends.empty() && !q.drain_posted) {
                q.drain_posted = true;
                post_drain = true;
            }
        }
        if (post_drain)
            ui::post(window, drain_queue);
    }
    // A loss seen while still connected is reported on the window's thread,
    // after the frames that came before it; a stop asked for is not a loss.
    if (lost && g_monitor_conn.state.load() == 1) {
        ui::post(window, [lost, generation] {
            if (g_monitor_conn.generation.load() != generation || g_monitor_conn.state.load() != 1 || !g_monitor_dlg)
                return;
            monitor_status_printf(g_monitor_dlg, 1, lost == 1 ? "TCP Disconnected 1..." : "TCP Disconnected 2...");
            monitor_disconnect(g_monitor_dlg);
        });
    }
}

// Ends the receive thread (state 0, socket shut down to wake it, join) and
// closes the socket. The thread never waits on the window, so the join ends
// within one slice.
void stop_and_close()
{
    if (g_monitor_conn.state.load() == 1)
        g_monitor_conn.state.store(0);
    g_queue_space.notify_all();
    const int s = g_monitor_conn.sock.load();
    if (s > 0)
        shutdown(s, SHUT_RDWR);
    if (g_monitor_conn.thread.joinable())
        g_monitor_conn.thread.join();
    int closing = g_monitor_conn.sock.exchange(-1);
    if (closing > 0)
        sock_close(&closing);
    g_monitor_conn.state.store(-1);
    clear_queue();
}

} // namespace

monitor_timeouts& monitor_timeouts_mut()
{
    return g_timeouts;
}

void monitor_set_frame_observer(std::function<void(const uint8_t*, size_t)> fn)
{
    g_observer = std::move(fn);
}

void monitor_notify_frame(const uint8_t* frame, size_t len)
{
    if (g_observer)
        g_observer(frame, len);
}

bool monitor_connected()
{
    return g_monitor_conn.state.load() == 1;
}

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
    // One reader at a time: whatever an earlier connection left has ended
    // before the record is cleared for the new one.
    stop_and_close();
    g_monitor_conn.generation.fetch_add(1);
    g_monitor_conn.owner = dlg;
    g_monitor_conn.addr = make_address(a, port);
    g_monitor_conn.state.store(1);
    dlg->enable(MON_ID_CONNECT, false);

    const int s = open_connected(g_monitor_conn.addr, g_timeouts.connect_s * 1000, g_timeouts.connect_s);
    if (s < 0) {
        g_monitor_conn.state.store(-1);
        dlg->enable(MON_ID_CONNECT, true);
        monitor_status_printf(dlg, 1, "Connect Failed");
        return -1;
    }
    g_monitor_conn.sock.store(s);
    monitor_status_printf(dlg, 1, "Connect OK");
    dlg->enable(MON_ID_DISCONNECT, true);
    set_no_delay(s);
    const ui::window_ref window = dlg->ref();
    const uint32_t generation = g_monitor_conn.generation.load();
    bool started = false;
    if (!g_timeouts.fail_thread_start) {
        try {
            g_monitor_conn.thread = std::thread([window, generation] { monitor_receive_loop(window, generation); });
            started = true;
        } catch (const std::system_error&) {
        }
    }
    if (!started) {
        // Nothing reads the socket: it goes, and the buttons say so.
        stop_and_close();
        dlg->enable(MON_ID_DISCONNECT, false);
        dlg->enable(MON_ID_CONNECT, true);
        monitor_status_printf(dlg, 1, "Connect Failed");
        return -1;
    }
    // The receive thread's first act: the info request.
    monitor_request_info(dlg);
    return 1;
}

int monitor_disconnect(quar_RWQ_monitor_dlg* dlg)
{
    dlg->enable(MON_ID_DISCONNECT, false);
    if (g_monitor_conn.state.load() == -1 && !g_monitor_conn.thread.joinable()) {
        dlg->enable(MON_ID_CONNECT, true);
        return -1;
    }
    stop_and_close();
    dlg->enable(MON_ID_CONNECT, true);
    return 1;
}

void monitor_conn_shutdown()
{
    stop_and_close();
    g_monitor_conn.owner = nullptr;
}

int monitor_send_frame(size_t len, const uint8_t* payload)
{
    const int s = g_monitor_conn.sock.load();
    if (s <= 0)
        return -1;
    return module_send_frame(s, payload, len);
}

void monitor_request_info(quar_RWQ_monitor_dlg* dlg)
{
    dlg->set_text(MON_ID_INFO, "Get ...");
    if (!monitor_connected())
        return;
    if (g_selected_module == 0) {
        const uint8_t rq[] = {MOD_GET_INFO, 0};
        monitor_send_frame(sizeof rq, rq);
    } else {
        const uint8_t rq[] = {MOD_GET_SUB_INFO, 2, static_cast<uint8_t>(g_selected_module - 1), 1};
        monitor_send_frame(sizeof rq, rq);
    }
}

// ---------------------------------------------------------------- reference devices

int monitor_connect_reference(quar_RWQ_monitor_dlg* dlg, int address_edit, int port_edit, int status_edit)
{
    uint8_t a[4];
    if (!monitor_parse_address(dlg->text(address_edit), a)) {
        dlg->set_text(status_edit, "IPError");
        return -1;
    }
    const uint16_t port = monitor_parse_port(dlg->text(port_edit));
    if (port == 0) {
        dlg->set_text(status_edit, "PortError");
        return -1;
    }
    const int s = open_connected(make_address(a, port), g_timeouts.reference_connect_s * 1000,
                                 g_timeouts.reference_connect_s);
    if (s < 0) {
        dlg->set_text(status_edit, "ConnectFailed");
        return -1;
    }
    dlg->set_text(status_edit, "ConnectOK");
    set_no_delay(s);
    return s;
}

int sock_set_timeouts_sec(int64_t seconds, int sock)
{
    const int64_t ms = seconds * 1000;
    if (ms <= 0)
        return 1;
    return sock_set_timeouts(sock, ms > INT32_MAX ? INT32_MAX : static_cast<int>(ms)) == 1 ? 1 : -1;
}

int module_recv_chunk(int sock, uint8_t* buf, size_t cap)
{
    pollfd p{sock, POLLIN, 0};
    int r;
    do
        r = poll(&p, 1, g_timeouts.chunk_ms);
    while (r < 0 && errno == EINTR);
    if (r <= 0)
        return -1;
    ssize_t n;
    do
        n = recv(sock, buf, cap, 0);
    while (n < 0 && errno == EINTR);
    return n > 0 ? static_cast<int>(n) : -1;
}

int module_wait_sample_reply(int sock, uint8_t* buf)
{
    if (sock < 0 || sock_set_timeouts_sec(SAMPLE_WAIT_SECONDS, sock) != 1)
        return -1;
    std::memset(buf, 0, MONITOR_FRAME_MAX);
    // The user-interface thread waits here: besides the chunk time-out, the
    // wait as a whole is bounded, and so is the number of other frames.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_timeouts.sample_wait_total_ms);
    monitor_unframer unframer;
    uint8_t rx[SAMPLE_CHUNK];
    int others = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const int n = module_recv_chunk(sock, rx, sizeof rx);
        if (n < 0)
            return -1;
        int found = -1;
        unframer.feed(rx, static_cast<size_t>(n), [&](const uint8_t* f, size_t len) {
            if (found >= 0 || others > MAX_OTHER_FRAMES)
                return;
            if (len >= 2 && f[0] == MOD_RSP_SAMPLES && len == static_cast<size_t>(f[1]) + 2) {
                std::memcpy(buf, f, len);
                found = static_cast<int>(len);
                return;
            }
            ++others;
        });
        if (found >= 0)
            return found;
        if (others > MAX_OTHER_FRAMES)
            return -1;
    }
    return -1;
}
