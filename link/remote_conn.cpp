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
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "link/frame_codec.h"
#include "link/link_payload.h"
#include "link/pushed_files.h"
#include "platform/net/net.h"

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
    explicit state(int s) : sock(s), tx(LINK_TX_FRAME_BUF) {}
    ~state()
    {
        if (sock > 0)
            ::close(sock);
    }

    void shut_down()
    {
        if (!shut.exchange(true)) {
            open.store(0);
            ::shutdown(sock, SHUT_RDWR);
        }
        std::lock_guard<std::mutex> lock(mu);
        cv.notify_all();
    }

    int send_raw(const void* data, size_t len, const link_running* running)
    {
        if (open.load() != 1 || !running)
            return -1;
        std::lock_guard<std::mutex> g(send_lock);
        return sock_send_all(sock, data, len, running);
    }

    const int sock;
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
    explicit ack_link(remote_conn::state& st) : st_(st) {}
    int send_frame(const uint8_t*, size_t, const link_running*) override { return -1; }
    int send_raw(const void* data, size_t len, const link_running* running) override
    {
        return st_.send_raw(data, len, running);
    }
    int wait_reply(uint32_t, uint8_t*, size_t, size_t*, int, const link_running*) override { return -1; }
    int socket() const override { return st_.sock; }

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
    if (code == LINK_RSP_DEVICE_INFO)
        st.identified.store(true);
    if (code == LINK_RSP_DEBUG_TEXT)
        deliver_debug(st, data, len);
    std::lock_guard<std::mutex> lock(st.mu);
    for (waiter* w : st.waiters) {
        if (w->done || w->expected != code)
            continue;
        w->len = std::min(len, w->cap);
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

void reader_main(std::shared_ptr<remote_conn::state> st)
{
    std::vector<uint8_t> rx(LINK_RX_READ_BUF);
    std::vector<uint8_t> frame(LINK_RX_FRAME_BUF);
    link_frame_decoder dec(frame.data(), frame.size());
    ack_link acks(*st);
    for (;;) {
        const ssize_t n = recv(st->sock, rx.data(), rx.size(), 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) && !st->shut.load())
            continue; // the receive time-out of an idle connection
        if (n <= 0)
            break;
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
    std::lock_guard<std::mutex> lock(st->mu);
    st->reader_ended = true;
    st->open.store(0);
    st->cv.notify_all();
}

// Waits for `expected`. With restart_on_arrival the time-out starts again
// with every read from the device; without it, it is one overall limit.
int wait_for(remote_conn::state& st, uint32_t expected, uint8_t* buf, size_t cap, size_t* out_len,
             int timeout_ms, const link_running* running, bool restart_on_arrival)
{
    if (!buf || !out_len)
        return -1;
    std::memset(buf, 0, cap);
    *out_len = 0;
    if (!running || running->load() != 1)
        return -1;
    const auto timeout = std::chrono::milliseconds(std::max(timeout_ms, 0));
    std::unique_lock<std::mutex> lock(st.mu);
    for (auto it = st.held.begin(); it != st.held.end(); ++it) {
        if (it->code != expected)
            continue;
        *out_len = std::min(it->data.size(), cap);
        std::memcpy(buf, it->data.data(), *out_len);
        st.held.erase(it);
        return 1;
    }
    waiter w{expected, buf, cap};
    st.waiters.push_back(&w);
    auto deadline = clock_type::now() + timeout;
    uint64_t seen = st.arrivals;
    while (!w.done && !st.reader_ended && !st.shut.load() && running->load() == 1) {
        const auto now = clock_type::now();
        if (restart_on_arrival && st.arrivals != seen) {
            seen = st.arrivals;
            deadline = now + timeout;
        }
        if (now >= deadline)
            break;
        st.cv.wait_until(lock, std::min(deadline, now + WAIT_SLICE));
    }
    st.waiters.remove(&w);
    if (!w.done)
        return -1;
    *out_len = w.len;
    return 1;
}

} // namespace

remote_conn::remote_conn(std::shared_ptr<state> st) : st_(std::move(st)) {}

std::shared_ptr<remote_conn> remote_conn::start(int sock)
{
    if (sock < 0)
        return nullptr;
    std::shared_ptr<remote_conn> c(new remote_conn(std::make_shared<state>(sock)));
    try {
        c->reader_ = std::thread(reader_main, c->st_);
    } catch (const std::system_error&) {
        c->st_->shut_down();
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
    }
    std::lock_guard<std::mutex> g(st_->send_lock);
    const int n = link_frame_encode(payload, len, st_->tx.data(), st_->tx.size());
    if (n < 0)
        return -1;
    const int r = sock_send_all(st_->sock, st_->tx.data(), static_cast<size_t>(n), running);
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
    return wait_for(*st_, expected, buf, cap, out_len, timeout_ms, running, true);
}

int remote_conn::socket() const
{
    return st_->open.load() == 1 ? st_->sock : -1;
}

int remote_conn::identify(device_info* info, int timeout_ms, const link_running* running)
{
    if (!info)
        return -1;
    uint8_t req[LINK_CODE_SIZE];
    link_put_u32(req, LINK_CMD_DEVICE_INFO);
    if (send_frame(req, sizeof req, running) <= 0)
        return -1;
    uint8_t data[DEVICE_INFO_SIZE];
    size_t n = 0;
    if (wait_for(*st_, LINK_RSP_DEVICE_INFO, data, sizeof data, &n, timeout_ms, running, false) != 1)
        return -1;
    *info = device_info_from_bytes(data, n);
    return 1;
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
