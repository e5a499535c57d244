#include "link/remote_conn.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "link/frame_codec.h"
#include "link/link_payload.h"
#include "link/pushed_files.h"
#include "link/reply_deadline.h"
#include "platform/net/net_stream.h"
#include "platform/net/sock.h"

namespace {

using clock_type = std::chrono::steady_clock;

// A waiting operation notices a stop request within this time.
constexpr auto WAIT_SLICE = std::chrono::milliseconds(100);
// Replies nobody waits for yet, kept for an operation that has sent its
// request but not yet started its wait. The oldest go first.
constexpr size_t HELD_REPLIES_MAX = 8;

struct waiter {
    uint32_t expected;
    uint8_t* buf;
    size_t cap;
    size_t len = 0;
    bool done = false;
};

struct held_reply {
    uint32_t code;
    std::vector<uint8_t> data;
};

} // namespace

struct remote_conn::state {
    state(int s, remote_conn_events ev) : fd(s), events(std::move(ev)), tx(LINK_TX_FRAME_BUF)
    {
        static std::atomic<uint64_t> serial{0};
        id = ++serial;
        peer_v4 = sock_peer_ipv4(s, &peer_addr);
    }
    ~state()
    {
        if (fd >= 0)
            sock_release(fd);
    }

    void shut_down()
    {
        if (!shut.exchange(true)) {
            open.store(0);
            std::lock_guard<std::mutex> g(fd_mu);
            if (fd >= 0)
                sock_shutdown(fd);
        }
        std::lock_guard<std::mutex> lock(mu);
        cv.notify_all();
    }

    // The reader, once it has ended: shut_down() has woken every send, so
    // taking the send lock waits only for a send that is returning.
    void release_descriptor()
    {
        shut_down();
        std::lock_guard<std::mutex> s(send_lock);
        std::lock_guard<std::mutex> g(fd_mu);
        if (fd >= 0)
            sock_release(fd);
        fd.store(-1);
    }

    // Under send_lock: the descriptor, or -1 once closed or shut down.
    int send_fd() const { return open.load() == 1 ? fd.load() : -1; }

    int send_raw(const void* data, size_t len, const link_running* running)
    {
        if (open.load() != 1 || !running)
            return -1;
        std::lock_guard<std::mutex> g(send_lock);
        const int s = send_fd();
        return s < 0 ? -1 : sock_send_all(s, data, len, running);
    }

    // Written by the constructor and, under send_lock and fd_mu both, by
    // release_descriptor: holding either lock keeps the number valid.
    std::atomic<int> fd;
    std::mutex fd_mu;
    uint64_t id = 0;
    bool peer_v4 = false;
    uint32_t peer_addr = 0;
    remote_conn_events events;
    std::weak_ptr<remote_conn> self; // set by start() before the reader runs

    // 1 while the connection is usable; the running flag of the reader's
    // own sends (push acknowledgements).
    link_running open{1};
    std::atomic<bool> shut{false};
    std::atomic<bool> identified{false};

    std::mutex send_lock;
    std::vector<uint8_t> tx; // the outgoing frame, under send_lock

    std::mutex mu; // guards everything below
    std::condition_variable cv;
    uint64_t arrivals = 0;
    bool reader_ended = false;
    std::list<waiter*> waiters;
    std::deque<held_reply> held;
    // When the request of each reply code went out last: the overall
    // deadline of its wait counts from there.
    std::map<uint32_t, clock_type::time_point> sent_at;

    std::recursive_mutex sub_mu;
    std::map<int, debug_handler> subs;
    int next_sub = 1;

    pushed_file_state push; // the reader's alone
};

namespace {

// The connection as the pushed-file handlers see it: they only send their
// acknowledgements.
class ack_link final : public link_conn {
public:
    ack_link(remote_conn::state& st, const link_options& options) : link_conn(options), st_(st) {}
    int send_frame(const uint8_t*, size_t, const link_running*) override { return -1; }
    int send_raw(const void* data, size_t len, const link_running* running) override
    {
        return st_.send_raw(data, len, running);
    }
    int wait_reply(uint32_t, uint8_t*, size_t, size_t*, int, const link_running*) override { return -1; }
    int socket() const override { return st_.open.load() == 1 ? st_.fd.load() : -1; }

private:
    remote_conn::state& st_;
};

void deliver_debug(remote_conn::state& st, const uint8_t* data, size_t len)
{
    std::lock_guard<std::recursive_mutex> lock(st.sub_mu);
    std::vector<int> ids;
    for (const auto& [id, handler] : st.subs)
        ids.push_back(id);
    for (int id : ids) {
        // A handler may unsubscribe itself or another one while we call.
        auto it = st.subs.find(id);
        if (it == st.subs.end())
            continue;
        remote_conn::debug_handler h = it->second;
        h(data, len);
    }
}

void route_reply(remote_conn::state& st, uint32_t code, const uint8_t* data, size_t len)
{
    // Pushes are served from the device's identification on; set here, on
    // the reader, so a push right behind the reply in the same read counts.
    if (code == LINK_RSP_DEVICE_INFO && !st.identified.exchange(true) && st.events.identified) {
        if (std::shared_ptr<remote_conn> self = st.self.lock())
            st.events.identified(self, device_info_from_bytes(data, len));
    }
    if (code == LINK_RSP_DEBUG_TEXT)
        deliver_debug(st, data, len);
    std::lock_guard<std::mutex> lock(st.mu);
    for (waiter* w : st.waiters) {
        if (w->done || w->expected != code)
            continue;
        w->len = std::min(len, w->cap);
        if (w->len)
            std::memcpy(w->buf, data, w->len);
        w->done = true;
        st.cv.notify_all();
        return;
    }
    // Debug text streams on its own; holding it would only push real
    // replies out.
    if (code == LINK_RSP_DEBUG_TEXT)
        return;
    st.held.push_back(held_reply{code, std::vector<uint8_t>(data, data + len)});
    if (st.held.size() > HELD_REPLIES_MAX)
        st.held.pop_front();
}

void on_frame(remote_conn::state& st, const link_frame_decoder& dec, link_conn& acks)
{
    // The tail of an over-long frame could look like any reply.
    const size_t len = dec.length();
    if (dec.overlong() || len == 0)
        return;
    const uint8_t* payload = dec.data();
    const uint32_t code = link_payload_code(payload, len);
    switch (link_route_of(code)) {
    case link_route::skip:
        return;
    case link_route::push:
        // Nothing is stored for a peer that has not said who it is.
        if (st.identified.load())
            push_dispatch(st.push, payload, len, acks, &st.open);
        return;
    case link_route::reply:
        route_reply(st, code, payload + LINK_CODE_SIZE, len - LINK_CODE_SIZE);
        return;
    }
}

// Sends LINK_CMD_DEVICE_INFO; false when it cannot go out.
bool ask_identity(remote_conn::state& st)
{
    uint8_t req[LINK_CODE_SIZE];
    link_put_u32(req, LINK_CMD_DEVICE_INFO);
    uint8_t frame[2 * LINK_CODE_SIZE + 2];
    const int n = link_frame_encode(req, sizeof req, frame, sizeof frame);
    return n > 0 && st.send_raw(frame, static_cast<size_t>(n), &st.open) == n;
}

void reader_main(std::shared_ptr<remote_conn::state> st, link_options options)
{
    std::vector<uint8_t> rx(LINK_RX_READ_BUF);
    std::vector<uint8_t> frame(LINK_RX_FRAME_BUF);
    link_frame_decoder dec(frame.data(), frame.size());
    ack_link acks(*st, options);
    const bool identify = st->events.identify_ms > 0;
    const auto identify_by = clock_type::now() + std::chrono::milliseconds(st->events.identify_ms);
    bool go_on = !identify || ask_identity(*st);
    while (go_on) {
        int wait_ms = -1; // shut_down() wakes the poll
        if (identify && !st->identified.load()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(identify_by - clock_type::now());
            if (left.count() <= 0)
                break; // not identified in time
            wait_ms = static_cast<int>(left.count()) + 1;
        }
        poll_set p;
        p.add(st->fd);
        const int r = p.wait(wait_ms);
        if (r < 0)
            break;
        if (r == 0)
            continue;
        const long n = sock_recv_now(st->fd, rx.data(), rx.size());
        if (n == SOCK_NOTHING_YET && !st->shut.load())
            continue;
        if (n <= 0)
            break; // the peer has gone, or close() shut the socket down
        {
            std::lock_guard<std::mutex> lock(st->mu);
            ++st->arrivals;
            st->cv.notify_all();
        }
        size_t pos = 0;
        while (pos < static_cast<size_t>(n)) {
            bool ended = false;
            pos += dec.feed(rx.data() + pos, static_cast<size_t>(n) - pos, &ended);
            if (ended)
                on_frame(*st, dec, acks);
        }
    }
    st->push.reset();
    st->release_descriptor();
    {
        std::lock_guard<std::mutex> lock(st->mu);
        st->reader_ended = true;
        st->cv.notify_all();
    }
    if (st->events.closed)
        st->events.closed(st->id);
}

// Waits for `expected`: the time-out starts again with every read from the
// device, within an overall deadline counted from the request's send.
int wait_for(remote_conn::state& st, uint32_t expected, uint8_t* buf, size_t cap, size_t* out_len,
             int timeout_ms, const link_running* running)
{
    if (!buf || !out_len)
        return -1;
    std::memset(buf, 0, cap);
    *out_len = 0;
    if (!running || running->load() != 1)
        return -1;
    std::unique_lock<std::mutex> lock(st.mu);
    for (auto it = st.held.begin(); it != st.held.end(); ++it) {
        if (it->code != expected)
            continue;
        *out_len = std::min(it->data.size(), cap);
        // A reply of no data bytes is held in an empty vector.
        if (*out_len)
            std::memcpy(buf, it->data.data(), *out_len);
        st.held.erase(it);
        return 1;
    }
    auto sent = clock_type::now();
    if (auto it = st.sent_at.find(expected); it != st.sent_at.end()) {
        sent = std::min(sent, it->second);
        st.sent_at.erase(it);
    }
    reply_deadline deadline(timeout_ms, sent);
    waiter w{expected, buf, cap};
    st.waiters.push_back(&w);
    uint64_t seen = st.arrivals;
    while (!w.done && !st.reader_ended && !st.shut.load() && running->load() == 1) {
        const auto now = clock_type::now();
        if (st.arrivals != seen) {
            seen = st.arrivals;
            deadline.arrived(now);
        }
        if (deadline.passed(now))
            break;
        st.cv.wait_until(lock, std::min(deadline.next(), now + WAIT_SLICE));
    }
    st.waiters.remove(&w);
    if (!w.done)
        return -1;
    *out_len = w.len;
    return 1;
}

} // namespace

remote_conn::remote_conn(std::shared_ptr<state> st, const link_options& options)
    : link_conn(options), st_(std::move(st))
{
}

std::shared_ptr<remote_conn> remote_conn::start(int sock, remote_conn_events events, const link_options& options)
{
    if (sock < 0)
        return nullptr;
    std::shared_ptr<remote_conn> c(new remote_conn(std::make_shared<state>(sock, std::move(events)), options));
    c->st_->self = c;
    try {
        c->reader_ = std::thread(reader_main, c->st_, options);
    } catch (const std::system_error&) {
        c->st_->release_descriptor();
        return nullptr;
    }
    return c;
}

remote_conn::~remote_conn()
{
    st_->shut_down();
    if (!reader_.joinable())
        return;
    // The last reference may be let go by a debug handler on the reader
    // itself; the reader keeps the state alive until it returns.
    if (reader_.get_id() == std::this_thread::get_id())
        reader_.detach();
    else
        reader_.join();
}

int remote_conn::send_frame(const uint8_t* payload, size_t len, const link_running* running)
{
    if (st_->open.load() != 1 || !running || len > LINK_MAX_PAYLOAD || (!payload && len))
        return -1;
    if (len >= LINK_CODE_SIZE) {
        // A reply still held from an earlier request of this command would
        // be taken for the answer to this one.
        const uint32_t reply = link_get_u32(payload) | LINK_RSP_FLAG;
        std::lock_guard<std::mutex> lock(st_->mu);
        std::erase_if(st_->held, [reply](const held_reply& h) { return h.code == reply; });
        st_->sent_at[reply] = clock_type::now();
    }
    std::lock_guard<std::mutex> g(st_->send_lock);
    const int s = st_->send_fd();
    if (s < 0)
        return -1;
    const int n = link_frame_encode(payload, len, st_->tx.data(), st_->tx.size());
    if (n < 0)
        return -1;
    const int r = sock_send_all(s, st_->tx.data(), static_cast<size_t>(n), running);
    // The frame may have carried a password.
    std::memset(st_->tx.data(), 0, static_cast<size_t>(n));
    return r;
}

int remote_conn::send_raw(const void* data, size_t len, const link_running* running)
{
    return st_->send_raw(data, len, running);
}

int remote_conn::wait_reply(uint32_t expected, uint8_t* buf, size_t cap, size_t* out_len, int timeout_ms,
                            const link_running* running)
{
    return wait_for(*st_, expected, buf, cap, out_len, timeout_ms, running);
}

int remote_conn::socket() const
{
    return st_->open.load() == 1 ? st_->fd.load() : -1;
}

bool remote_conn::peer_ipv4(uint32_t* addr) const
{
    if (!st_->peer_v4 || !addr)
        return false;
    *addr = st_->peer_addr;
    return true;
}

uint64_t remote_conn::id() const
{
    return st_->id;
}

bool remote_conn::identified() const
{
    return st_->identified.load();
}

void remote_conn::close()
{
    st_->shut_down();
}

bool remote_conn::closed() const
{
    return st_->open.load() != 1;
}

int remote_conn::subscribe_debug(debug_handler handler)
{
    std::lock_guard<std::recursive_mutex> lock(st_->sub_mu);
    const int id = st_->next_sub++;
    st_->subs.emplace(id, std::move(handler));
    return id;
}

void remote_conn::unsubscribe_debug(int id)
{
    std::lock_guard<std::recursive_mutex> lock(st_->sub_mu);
    st_->subs.erase(id);
}
