#include "monitor/conn/monitor_conn.h"

#include <chrono>
#include <system_error>

#include "link/module_port.h"
#include "ops/module/mod_codes.h"
#include "ops/module/module_client.h"
#include "platform/net/sock.h"
#include "platform/net/net_stream.h"

namespace {

constexpr size_t READ_CHUNK = 4096;       // one recv of the receive loop
constexpr size_t QUEUE_LIMIT = 64u << 10; // payload bytes waiting for the window
// What the kernel may hold for the window besides: with the queue limit it
// bounds how stale a shown value can be when the module sends faster than
// the window shows (a few thousand frames, not seconds of them).
constexpr int RECEIVE_BUFFER = 128 << 10;
constexpr int64_t SAMPLE_WAIT_SECONDS = 5000;

} // namespace

void monitor_conn_record::clear_queue()
{
    std::lock_guard<std::mutex> g(queue.mu);
    queue.bytes.clear();
    queue.ends.clear();
    queue.drain_posted = false;
}

void monitor_conn_record::take_frames(std::vector<uint8_t>& bytes, std::vector<uint32_t>& ends)
{
    bytes.clear();
    ends.clear();
    {
        std::lock_guard<std::mutex> g(queue.mu);
        bytes.swap(queue.bytes);
        ends.swap(queue.ends);
        queue.drain_posted = false;
    }
    queue.space.notify_all();
}

// Waits (in slices, watching the state) while the window is behind by more
// than the queue limit, so a peer that sends faster than the window shows
// is slowed down by TCP rather than filling memory. false when asked to stop.
bool monitor_conn_record::wait_for_room()
{
    std::unique_lock<std::mutex> g(queue.mu);
    while (queue.bytes.size() >= QUEUE_LIMIT) {
        if (state.load() != 1)
            return false;
        queue.space.wait_for(g, std::chrono::milliseconds(timeouts.slice_ms));
    }
    return state.load() == 1;
}

// Receive thread: I/O and unframing only.
void monitor_conn_record::receive_loop(monitor_conn_sink* sink, uint32_t gen)
{
    const int s = sock.load();
    module_unframer unframer;
    uint8_t buf[READ_CHUNK];
    int lost = 0;
    while (state.load() == 1) {
        if (!wait_for_room())
            break;
        const int r = sock_wait_readable(s, timeouts.slice_ms);
        if (r < 0) {
            lost = 1;
            break;
        }
        if (r == 0)
            continue;
        const long n = sock_recv(s, buf, sizeof buf);
        if (n <= 0) {
            lost = 2;
            break;
        }
        bool tell = false;
        {
            std::lock_guard<std::mutex> g(queue.mu);
            auto& q = queue;
            unframer.feed(buf, static_cast<size_t>(n), [&](const uint8_t* f, size_t len) {
                q.bytes.insert(q.bytes.end(), f, f + len);
                q.ends.push_back(static_cast<uint32_t>(q.bytes.size()));
            });
            if (!q.ends.empty() && !q.drain_posted) {
                q.drain_posted = true;
                tell = true;
            }
        }
        if (tell)
            sink->frames_waiting();
    }
    // A loss seen while still connected is told after the frames that came
    // before it; a stop asked for is not a loss.
    if (lost && state.load() == 1)
        sink->connection_lost(lost, gen);
}

monitor_conn_record::opened monitor_conn_record::open(const ipv4_endpoint& to, monitor_conn_sink* sink)
{
    // One reader at a time: whatever an earlier connection left has ended
    // before the record is used for the new one.
    close();
    generation.fetch_add(1);
    addr = to;
    state.store(1);
    const int s = tcp_connect_buffered(addr, timeouts.connect_s, timeouts.connect_s * 1000, RECEIVE_BUFFER);
    if (s < 0) {
        state.store(-1);
        return opened::connect_failed;
    }
    sock.store(s);
    sock_set_no_delay(s);
    const uint32_t gen = generation.load();
    if (!timeouts.fail_thread_start) {
        try {
            thread = std::thread([this, sink, gen] { receive_loop(sink, gen); });
            return opened::ok;
        } catch (const std::system_error&) {
        }
    }
    // Nothing reads the socket: it goes.
    close();
    return opened::thread_failed;
}

// Ends the receive thread (state 0, socket shut down to wake it, join) and
// closes the socket. The thread never waits on the window, so the join ends
// within one slice.
void monitor_conn_record::close()
{
    if (state.load() == 1)
        state.store(0);
    queue.space.notify_all();
    sock_shutdown(sock.load());
    if (thread.joinable())
        thread.join();
    int closing = sock.exchange(-1);
    if (closing > 0)
        sock_close(&closing);
    state.store(-1);
    clear_queue();
}

int monitor_conn_record::send_frame(const uint8_t* payload, size_t len) const
{
    const int s = sock.load();
    if (s <= 0)
        return -1;
    return module_send_frame(s, payload, len);
}

bool monitor_conn_record::gone() const
{
    const int s = sock.load();
    return s <= 0 || sock_connection_gone(s) == 1;
}

int monitor_send_frame(const monitor_conn_record& conn, size_t len, const uint8_t* payload)
{
    return conn.send_frame(payload, len);
}

bool monitor_connected(const monitor_conn_record& conn)
{
    return conn.connected();
}

// ---------------------------------------------------------------- reference devices

int monitor_open_reference(const ipv4_endpoint& addr, const monitor_timeouts& t)
{
    const int s = tcp_connect_buffered(addr, t.reference_connect_s, t.reference_connect_s * 1000, RECEIVE_BUFFER);
    if (s >= 0)
        sock_set_no_delay(s);
    return s;
}

int sock_set_timeouts_sec(int64_t seconds, int sock)
{
    const int64_t ms = seconds * 1000;
    if (ms <= 0)
        return 1;
    return sock_set_timeouts(sock, ms > INT32_MAX ? INT32_MAX : static_cast<int>(ms)) == 1 ? 1 : -1;
}

int module_wait_sample_reply(int sock, uint8_t* buf, const monitor_timeouts& t)
{
    if (sock < 0 || sock_set_timeouts_sec(SAMPLE_WAIT_SECONDS, sock) != 1)
        return -1;
    // The user-interface thread waits here: besides the chunk time-out, the
    // wait as a whole is bounded, and so is the number of other frames.
    module_wait_limits limits;
    limits.arrival_ms = t.chunk_ms;
    limits.overall_ms = t.sample_wait_total_ms;
    limits.length_checked = true;
    return module_wait_reply(sock, MOD_RSP_SAMPLES, buf, limits);
}
