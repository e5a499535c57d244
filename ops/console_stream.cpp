#include "ops/console_stream.h"

#include <chrono>
#include <string>
#include <system_error>
#include <vector>

#include "link/proto_requests.h"
#include "link/remote_conn.h"
#include "platform/net/net_stream.h"
#include "platform/net/sock.h"

namespace {

// How often the remote thread looks whether the kept connection has gone
// (the connection tells its subscribers nothing when it closes).
constexpr auto REMOTE_CLOSE_POLL = std::chrono::milliseconds(50);

} // namespace

// The local connection's descriptor. It is closed when the last holder lets
// go: the receive thread, or a send still in progress when the thread ended.
struct debug_link::local_socket {
    explicit local_socket(int s) : fd(s) {}
    ~local_socket() { sock_release(fd); }
    local_socket(const local_socket&) = delete;
    local_socket& operator=(const local_socket&) = delete;
    // Wakes a blocked recv or send; the descriptor stays valid.
    void shut() const { sock_shutdown(fd); }
    const int fd;
};

debug_link::debug_link(debug_mode mode, uint32_t ipv4, std::shared_ptr<remote_conn> conn, text_sink sink)
    : mode_(mode), ipv4_(ipv4), conn_(std::move(conn)), sink_(std::move(sink))
{
}

debug_link::~debug_link()
{
    stop_link();
}

int debug_link::start_link()
{
    if (ctx_.thread.joinable()) {
        if (ctx_.state.load() == WORKER_RUNNING)
            return 1;
        // The thread ended by itself (the device closed the connection).
        ctx_.thread.join();
    }
    ctx_.clear();
    if (mode_ == debug_mode::local) {
        ctx_.peer = ipv4_endpoint(ipv4_, port_);
        const int s = tcp_connect(ctx_.peer, DEBUG_CONNECT_SECONDS);
        if (s < 0)
            return -1;
        auto sock = std::make_shared<local_socket>(s);
        if (sock_set_timeouts(s, DEBUG_SOCKET_TIMEOUT_MS) != 1)
            return -1;
        ctx_.state = WORKER_RUNNING;
        {
            std::lock_guard<std::mutex> g(sock_mu_);
            sock_ = sock;
        }
        try {
            ctx_.thread = std::thread(debug_local_thread, this, sock);
        } catch (const std::system_error&) {
            ctx_.state = WORKER_ENDED;
            std::lock_guard<std::mutex> g(sock_mu_);
            sock_.reset();
            return -1;
        }
        return 1;
    }
    // A connection that has gone cannot carry the start word.
    if (!conn_ || conn_->closed())
        return -1;
    ctx_.state = WORKER_RUNNING;
    // Subscribed before the start word goes out, so the first text is kept.
    const int sub =
        conn_->subscribe_debug([this](const uint8_t* data, size_t len) { debug_on_remote_payload(data, len, this); });
    if (proto_send_debug(*conn_, &ctx_.state, DEBUG_START_WORD) != 1) {
        conn_->unsubscribe_debug(sub);
        ctx_.state = WORKER_ENDED;
        return -1;
    }
    try {
        ctx_.thread = std::thread(debug_remote_thread, this, sub);
    } catch (const std::system_error&) {
        conn_->unsubscribe_debug(sub);
        ctx_.state = WORKER_ENDED;
        return -1;
    }
    return 1;
}

int debug_link::stop_link()
{
    // The stop word goes out only while the link runs.
    if (mode_ == debug_mode::remote && conn_)
        proto_send_debug(*conn_, &ctx_.state, DEBUG_STOP_WORD);
    int32_t running = WORKER_RUNNING;
    if (ctx_.state.compare_exchange_strong(running, WORKER_STOP)) {
        if (mode_ == debug_mode::local) {
            std::lock_guard<std::mutex> g(sock_mu_);
            if (sock_)
                sock_->shut();
        } else {
            std::lock_guard<std::mutex> g(wake_mu_);
            wake_.notify_all();
        }
    }
    // The thread ends at once: its recv was woken by the shutdown, the
    // remote thread by the notification.
    if (ctx_.thread.joinable())
        ctx_.thread.join();
    ctx_.state = WORKER_ENDED;
    return 1;
}

int debug_link::send_raw(const void* data, size_t len)
{
    if (ctx_.state.load() != WORKER_RUNNING)
        return 0;
    if (mode_ == debug_mode::remote)
        return conn_ ? conn_->send_raw(data, len, &ctx_.state) : -1;
    std::shared_ptr<local_socket> sock;
    {
        std::lock_guard<std::mutex> g(sock_mu_);
        sock = sock_;
    }
    if (!sock)
        return -1;
    return sock_send_all(sock->fd, data, len, &ctx_.state);
}

int debug_link::send_debug(std::string_view text)
{
    if (mode_ != debug_mode::remote || !conn_)
        return -1;
    return proto_send_debug(*conn_, &ctx_.state, text);
}

void debug_local_thread(debug_link* link, std::shared_ptr<debug_link::local_socket> sock)
{
    std::vector<char> buf(DEBUG_LOCAL_READ + 1);
    debug_line_splitter lines;
    std::string shown;
    while (link->ctx_.state.load() == WORKER_RUNNING) {
        const long n = sock_recv(sock->fd, buf.data(), DEBUG_LOCAL_READ);
        if (n <= 0)
            break;
        link->received_ += static_cast<uint64_t>(n);
        shown.clear();
        lines.convert(std::string_view(buf.data(), static_cast<size_t>(n)), &shown);
        link->sink_(shown, true);
    }
    // Later sends fail at once; the descriptor goes with the last holder.
    sock->shut();
    {
        std::lock_guard<std::mutex> g(link->sock_mu_);
        if (link->sock_ == sock)
            link->sock_.reset();
    }
    sock.reset();
    link->ctx_.state = WORKER_ENDED;
}

void debug_remote_thread(debug_link* link, int subscription)
{
    {
        std::unique_lock<std::mutex> l(link->wake_mu_);
        while (link->ctx_.state.load() == WORKER_RUNNING && !link->conn_->closed())
            link->wake_.wait_for(l, REMOTE_CLOSE_POLL);
    }
    // From here on the handler is not running and is not called again.
    link->conn_->unsubscribe_debug(subscription);
    link->ctx_.state = WORKER_ENDED;
}

void debug_on_remote_payload(const uint8_t* data, size_t len, debug_link* link)
{
    link->received_ += len;
    std::string shown;
    const size_t lf = link->remote_lines_.convert(std::string_view(reinterpret_cast<const char*>(data), len), &shown);
    // Text after the last line end waits for the next redraw request.
    link->sink_(shown, lf > 0);
}

size_t debug_line_splitter::convert(std::string_view in, std::string* out)
{
    size_t lines = 0;
    out->reserve(out->size() + in.size() + in.size() / 16);
    for (char c : in) {
        if (c == '\n') {
            if (!last_cr_)
                out->push_back('\r');
            ++lines;
        }
        out->push_back(c);
        last_cr_ = c == '\r';
    }
    return lines;
}
