#include "link/incoming_server.h"

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "link/remote_conn.h"
#include "link/search_view.h"
#include "platform/net/net_stream.h"
#include "platform/net/sock.h"
#include "platform/text/text.h"

struct server_hub {
    std::mutex mu; // guards everything here
    // Cleared when the context goes: a connection that ends later posts
    // nothing and touches no list.
    search_view* view = nullptr;
    device_list* devices = nullptr;
    // Strong references until each device has said who it is (or not): the
    // readers hold only weak ones to the hub, so no cycle keeps either.
    struct being_identified {
        std::shared_ptr<remote_conn> conn;
        std::chrono::steady_clock::time_point asked; // when its reader was started
    };
    std::map<uint64_t, being_identified> identifying;
    std::condition_variable slot_freed; // an entry left `identifying`
    std::chrono::steady_clock::time_point last_freed{}; // when one last did
    std::set<uint64_t> kept; // ids of identified connections still open
    unsigned refused = 0;
    // A refusal count is on its way to the status line: a flood of refused
    // connections posts one line per turn of the event loop, not one each.
    bool refused_posted = false;
};

namespace {

using clock_type = std::chrono::steady_clock;

constexpr const char* SERVER_ERROR_TEXT = "LAN 服务器网络错误";
constexpr const char* SERVER_REFUSED_TEXT = "LAN 服务器连接过多, 已拒绝 %u";

// Under hub.mu, so posts keep the order of what happened.
void post_locked(server_hub& h, std::function<void(search_view&)> call)
{
    if (search_view* v = h.view)
        v->post([v, call = std::move(call)] { call(*v); });
}

// The server ended without a stop request: say so, and show it stopped.
void post_failed(server_context& s)
{
    std::lock_guard<std::mutex> lock(s.hub->mu);
    post_locked(*s.hub, [](search_view& v) {
        v.status_text(SERVER_ERROR_TEXT);
        v.server_start_enabled(true);
        v.server_stop_enabled(false);
    });
}

void post_port_edit(server_context& s, bool enabled)
{
    std::lock_guard<std::mutex> lock(s.hub->mu);
    post_locked(*s.hub, [enabled](search_view& v) { v.server_port_enabled(enabled); });
}

int open_listener(server_context& s)
{
    return tcp_listen(ipv4_endpoint(s.cfg.bind_addr, s.port), s.cfg.backlog);
}

// Reader thread of the connection: the device said who it is. It keeps its
// Remote record (a device that connects again keeps its record and its entry in the view; its
// earlier connection is closed).
void on_identified(const std::weak_ptr<server_hub>& weak, const std::shared_ptr<remote_conn>& conn,
                   const device_info& info)
{
    std::shared_ptr<server_hub> h = weak.lock();
    std::shared_ptr<remote_conn> old; // let go after the lock: it may join its reader
    std::shared_ptr<remote_conn> mine;
    if (!h) {
        conn->close();
        return;
    }
    std::lock_guard<std::mutex> lock(h->mu);
    if (auto it = h->identifying.find(conn->id()); it != h->identifying.end()) {
        mine = std::move(it->second.conn);
        h->identifying.erase(it);
        h->last_freed = std::chrono::steady_clock::now();
        h->slot_freed.notify_all();
    }
    if (!mine || !h->devices) {
        conn->close(); // the server was stopped meanwhile, or its context went
        return;
    }
    h->kept.insert(conn->id());
    const device_record rec = h->devices->keep_remote(info, conn, &old);
    if (old)
        old->close();
    post_locked(*h, [rec](search_view& v) { v.devices_found({rec}); });
}

// Reader thread, after the descriptor was closed: the device has gone (or
// was never identified). A kept device's record and its entry in the view go with it.
void on_closed(const std::weak_ptr<server_hub>& weak, uint64_t id)
{
    std::shared_ptr<server_hub> h = weak.lock();
    if (!h)
        return;
    std::shared_ptr<remote_conn> unidentified; // let go after the lock
    std::lock_guard<std::mutex> lock(h->mu);
    if (auto it = h->identifying.find(id); it != h->identifying.end()) {
        unidentified = std::move(it->second.conn);
        h->identifying.erase(it);
        h->last_freed = std::chrono::steady_clock::now();
        h->slot_freed.notify_all();
    }
    if (h->kept.erase(id) == 0 || !h->devices)
        return;
    if (std::optional<mac_address> mac = h->devices->remove_remote(id))
        post_locked(*h, [m = *mac](search_view& v) { v.remote_device_gone(m); });
}

// The wait_limit of the connections being identified now, under hub.mu.
clock_type::time_point wait_limit(const server_hub& h, const server_config& cfg, clock_type::time_point accepted)
{
    clock_type::time_point newest_asked{};
    for (const auto& [id, entry] : h.identifying)
        newest_asked = std::max(newest_asked, entry.asked);
    return identify_wait_limit(cfg, accepted, h.last_freed, newest_asked);
}

// Takes an accepted connection under the bounds and starts its reader,
// which asks the device who it is. When every identification place is
// taken the connection waits for one as long as wait_limit says; over
// max_kept it is refused at once.
void admit(server_context& s, int sock, clock_type::time_point accepted)
{
    server_hub& h = *s.hub;
    {
        std::unique_lock<std::mutex> lock(h.mu);
        auto placed = [&] {
            return h.identifying.size() < s.cfg.max_identifying ||
                   h.identifying.size() + h.kept.size() >= s.cfg.max_kept;
        };
        // Only this thread starts identifications, so the limit moves only
        // when a place comes free, which also ends the wait. A stop ends it
        // too (server_stop wakes it): the connection is let go like one
        // still in the kernel's queue.
        while (!placed()) {
            if (s.server_ctx.state.load() != WORKER_RUNNING) {
                lock.unlock();
                sock_release(sock);
                return;
            }
            const auto until = wait_limit(h, s.cfg, accepted);
            if (clock_type::now() >= until)
                break;
            h.slot_freed.wait_until(lock, until);
        }
        const size_t held = h.identifying.size() + h.kept.size();
        if (h.identifying.size() < s.cfg.max_identifying && held < s.cfg.max_kept) {
            // The connection is kept for later operations: a device that
            // stops reading must not block a send for ever.
            sock_set_timeouts(sock, s.cfg.conn_timeout_ms);
            sock_set_no_delay(sock);
            std::weak_ptr<server_hub> weak = s.hub;
            remote_conn_events ev;
            ev.identify_ms = s.cfg.identify_ms;
            ev.identified = [weak](const std::shared_ptr<remote_conn>& c, const device_info& info) {
                on_identified(weak, c, info);
            };
            ev.closed = [weak](uint64_t id) { on_closed(weak, id); };
            // Started under the lock: its events wait until it is listed.
            if (std::shared_ptr<remote_conn> conn = remote_conn::start(sock, std::move(ev), s.cfg.link)) {
                const uint64_t id = conn->id();
                h.identifying.emplace(id, server_hub::being_identified{std::move(conn), clock_type::now()});
                return;
            }
            sock = -1; // closed by start
        }
        ++h.refused;
        if (!h.refused_posted && h.view) {
            h.refused_posted = true;
            std::weak_ptr<server_hub> weak = s.hub;
            post_locked(h, [weak](search_view& v) {
                std::shared_ptr<server_hub> hub = weak.lock();
                if (!hub)
                    return;
                unsigned n = 0;
                {
                    std::lock_guard<std::mutex> g(hub->mu);
                    n = hub->refused;
                    hub->refused_posted = false;
                }
                v.status_text(c_format(SERVER_REFUSED_TEXT, n));
            });
        }
    }
    if (sock >= 0)
        sock_release(sock);
}

// Waits `ms` unless a stop comes first.
void back_off(const worker_ctx& ctx, int ms)
{
    const auto until = clock_type::now() + std::chrono::milliseconds(ms);
    while (ctx.state.load() == WORKER_RUNNING && clock_type::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

} // namespace

server_context::server_context() : hub(std::make_shared<server_hub>()) {}

server_context::~server_context()
{
    server_stop(*this);
    std::lock_guard<std::mutex> lock(hub->mu);
    hub->view = nullptr;
    hub->devices = nullptr;
}

server_counts server_connection_counts(const server_context& s)
{
    std::lock_guard<std::mutex> lock(s.hub->mu);
    return {s.hub->identifying.size(), s.hub->kept.size(), s.hub->refused};
}

std::chrono::steady_clock::time_point identify_wait_limit(const server_config& cfg,
                                                          std::chrono::steady_clock::time_point accepted,
                                                          std::chrono::steady_clock::time_point last_freed,
                                                          std::chrono::steady_clock::time_point newest_asked)
{
    const auto grace = std::chrono::milliseconds(cfg.identify_grace_ms);
    const auto latest = accepted + std::chrono::milliseconds(std::max(cfg.identify_ms, cfg.identify_grace_ms));
    const auto expected = std::max({accepted + grace, last_freed + grace,
                                    newest_asked + std::chrono::milliseconds(cfg.identify_expect_ms)});
    return std::min(latest, expected);
}

bool parse_server_port(std::string_view text, uint16_t* port)
{
    int64_t v = 0;
    if (!c_parse_int64(text, &v) || v < 1 || v > 65535)
        return false;
    if (port)
        *port = static_cast<uint16_t>(v);
    return true;
}

int on_server_start(server_context& s)
{
    worker_ctx& ctx = s.server_ctx;
    if (ctx.state.load() != WORKER_ENDED)
        return -1; // one server at a time
    if (ctx.thread.joinable())
        ctx.thread.join(); // it has ended; nothing to wait for
    uint16_t port = 0;
    if (!parse_server_port(s.view->server_port_text(), &port)) {
        s.view->status_text(SERVER_ERROR_TEXT);
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(s.hub->mu);
        s.hub->view = s.view;
        s.hub->devices = s.devices;
    }
    ctx.clear();
    s.port = port;
    ctx.state.store(WORKER_RUNNING);
    try {
        ctx.thread = std::thread(server_thread, std::ref(s));
    } catch (const std::system_error&) {
        ctx.state.store(WORKER_ENDED);
        return -1;
    }
    s.view->server_start_enabled(false);
    s.view->server_stop_enabled(true);
    return 1;
}

void server_thread(server_context& s)
{
    server_accept_loop(s);
}

namespace {

// Accepted descriptors on their way from the listener to the admitting
// thread. The listener only accepts, so a burst of devices powering up
// together is taken off the kernel's short queue as fast as they connect;
// starting each reader happens on the other thread. When it holds
// cfg.max_pending the listener stops accepting and the kernel queue takes
// the rest, as it would without this.
struct accepted_queue {
    std::mutex mu;
    std::condition_variable cv;
    struct entry {
        int sock;
        clock_type::time_point accepted;
    };
    std::deque<entry> socks;
    bool done = false; // the listener has ended; nothing more comes
};

// Waits for room in the queue; false when a stop came first.
bool wait_room(const worker_ctx& ctx, accepted_queue& q, size_t limit)
{
    std::unique_lock<std::mutex> lock(q.mu);
    while (q.socks.size() >= limit) {
        if (ctx.state.load() != WORKER_RUNNING)
            return false;
        q.cv.wait_for(lock, std::chrono::milliseconds(20));
    }
    return true;
}

void admit_queued(server_context& s, accepted_queue& q)
{
    for (;;) {
        accepted_queue::entry e{};
        {
            std::unique_lock<std::mutex> lock(q.mu);
            q.cv.wait(lock, [&] { return q.done || !q.socks.empty(); });
            if (q.socks.empty())
                return;
            e = q.socks.front();
            q.socks.pop_front();
        }
        q.cv.notify_all(); // room for the listener
        if (s.server_ctx.state.load() == WORKER_RUNNING)
            admit(s, e.sock, e.accepted);
        else
            sock_release(e.sock); // stopped meanwhile: like a connection still in the kernel queue
    }
}

} // namespace

int server_accept_loop(server_context& s)
{
    worker_ctx& ctx = s.server_ctx;
    const int sock = open_listener(s);
    if (sock < 0) {
        ctx.state.store(WORKER_ENDED);
        post_failed(s);
        return -1;
    }
    // Published before the state is looked at: a stop that came earlier is
    // seen below, a later one finds the socket to shut down.
    {
        std::lock_guard<std::mutex> lock(s.listen_mu);
        s.listen_sock = sock;
    }
    accepted_queue queue;
    std::thread admitter;
    try {
        admitter = std::thread(admit_queued, std::ref(s), std::ref(queue));
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(s.listen_mu);
        s.listen_sock = -1;
        sock_release(sock);
        ctx.state.store(WORKER_ENDED);
        post_failed(s);
        return -1;
    }
    post_port_edit(s, false);
    bool failed = false;
    while (ctx.state.load() == WORKER_RUNNING) {
        if (!wait_room(ctx, queue, std::max<size_t>(s.cfg.max_pending, 1)))
            break;
        ipv4_endpoint peer{};
        accept_failure why = accept_failure::fatal;
        const int c = sock_accept(sock, &peer, &why);
        if (c < 0) {
            if (ctx.state.load() != WORKER_RUNNING)
                break; // server_stop shut the socket down
            if (why == accept_failure::fatal) {
                failed = true;
                break;
            }
            if (why == accept_failure::back_off)
                back_off(ctx, s.cfg.accept_backoff_ms);
            continue;
        }
        // The connection belongs to its remote_conn from here on: the
        // context does not keep it.
        {
            std::lock_guard<std::mutex> lock(queue.mu);
            queue.socks.push_back({c, clock_type::now()});
        }
        queue.cv.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(s.listen_mu);
        s.listen_sock = -1;
        sock_release(sock);
    }
    {
        std::lock_guard<std::mutex> lock(queue.mu);
        queue.done = true;
    }
    queue.cv.notify_all();
    admitter.join();
    ctx.state.store(WORKER_ENDED);
    post_port_edit(s, true);
    if (failed)
        post_failed(s);
    return failed ? -1 : 1;
}

void server_stop(server_context& s)
{
    worker_ctx& ctx = s.server_ctx;
    if (ctx.thread.joinable() && ctx.thread.get_id() == std::this_thread::get_id())
        return;
    int32_t running = WORKER_RUNNING;
    ctx.state.compare_exchange_strong(running, WORKER_STOP);
    {
        // A connection waiting for an identification place sees the stop.
        std::lock_guard<std::mutex> lock(s.hub->mu);
    }
    s.hub->slot_freed.notify_all();
    {
        std::lock_guard<std::mutex> lock(s.listen_mu);
        if (s.listen_sock > 0)
            sock_shutdown(s.listen_sock);
    }
    // The server thread only accepts, and every wait of it watches the
    // state, so the join is prompt.
    if (ctx.thread.joinable())
        ctx.thread.join();
    ctx.state.store(WORKER_ENDED);
    // Devices still being identified are cut short; kept connections stay
    // with their records.
    std::vector<std::shared_ptr<remote_conn>> pending;
    {
        std::lock_guard<std::mutex> lock(s.hub->mu);
        for (const auto& [id, entry] : s.hub->identifying)
            pending.push_back(entry.conn);
    }
    for (const auto& c : pending)
        c->close();
}

void on_server_stop(server_context& s)
{
    server_stop(s);
    s.view->server_start_enabled(true);
    s.view->server_port_enabled(true);
    s.view->server_stop_enabled(false);
    s.view->status_text("");
}
