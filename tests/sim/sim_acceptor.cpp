/*
 * Runs a TCP listener whose accept thread turns each accepted socket into a connection, through
 * the factory, and runs it on a thread of its own. The recorder constructor wraps the serve
 * function in stream connections. start or start_at opens the listener; stop, also run by the
 * destructor, raises the shared stop flag and joins every thread.
 */
#include "tests/sim/sim_acceptor.h"

#include "platform/net/net_stream.h"
#include "tests/sim/sim_address.h"

namespace sim {

namespace {

class stream_connection final : public acceptor::connection {
public:
    stream_connection(int sock, recorder& rec, const std::string& port, const acceptor::serve_fn& serve)
        : s_(sock, rec, port), serve_(serve)
    {
    }
    void run(const std::atomic<bool>& stop) override { serve_(s_, stop); }

private:
    stream s_;
    const acceptor::serve_fn& serve_; // the acceptor's, which outlives every connection
};

} // namespace

// rec is captured by reference, so the recorder must outlive the acceptor.
acceptor::acceptor(recorder& rec, std::string port_name, serve_fn serve)
    : make_([&rec, port = std::move(port_name), serve = std::move(serve)](int sock) -> std::unique_ptr<connection> {
          return std::make_unique<stream_connection>(sock, rec, port, serve);
      })
{
}

acceptor::acceptor(make_fn make) : make_(std::move(make)) {}

acceptor::~acceptor()
{
    stop();
}

bool acceptor::start(std::string_view key, uint16_t port)
{
    listen_sock_ = listen_tcp(key, port, &addr_);
    if (listen_sock_ < 0)
        return false;
    stop_ = false;
    accept_thread_ = std::thread([this] { run(); });
    return true;
}

bool acceptor::start_at(const ipv4_endpoint& addr)
{
    listen_sock_ = listen_tcp_at(addr);
    if (listen_sock_ < 0)
        return false;
    // Kept as given: unlike start, a port of 0 is reported as 0.
    addr_ = addr;
    stop_ = false;
    accept_thread_ = std::thread([this] { run(); });
    return true;
}

void acceptor::run()
{
    while (!stop_.load()) {
        // The 50 ms wait bounds how long stop waits for this thread; timeouts and errors just
        // loop.
        if (sock_wait_readable(listen_sock_, 50) <= 0)
            continue;
        const int s = sock_accept(listen_sock_, nullptr, nullptr);
        if (s < 0)
            continue;
        sock_set_no_delay(s);
        std::lock_guard<std::mutex> g(mu_);
        sessions_.emplace_back();
        session& sess = sessions_.back();
        sess.conn = make_(s);
        connection* c = sess.conn.get();
        sess.thread = std::thread([this, c] { c->run(stop_); });
    }
}

void acceptor::stop()
{
    // The accept thread is joined before mu_ is taken, so no session is added while the list is
    // woken and joined; a second call finds nothing left to do.
    stop_ = true;
    if (accept_thread_.joinable())
        accept_thread_.join();
    if (listen_sock_ >= 0) {
        sock_release(listen_sock_);
        listen_sock_ = -1;
    }
    std::lock_guard<std::mutex> g(mu_);
    for (session& sess : sessions_) {
        sess.conn->wake();
        if (sess.thread.joinable())
            sess.thread.join();
    }
    sessions_.clear();
}

} // namespace sim
