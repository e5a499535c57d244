// A TCP listener on a loopback address that runs each accepted connection
// in a thread of its own. The simulated device's ports differ only in what
// they do with a connection: most serve it as a recorded stream, the
// command port runs a command_session on it.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/net/sock.h"
#include "tests/sim/sim_recorder.h"
#include "tests/sim/sim_stream.h"

namespace sim {

class acceptor {
public:
    // What runs on one accepted connection.
    class connection {
    public:
        virtual ~connection() = default;
        // Runs on the connection's thread; `stop` turns true when the port stops.
        virtual void run(const std::atomic<bool>& stop) = 0;
        // Called on stop, before the thread is joined. Nothing by default:
        // every read checks the stop flag within its poll slice.
        virtual void wake() {}
    };
    // Builds the connection for an accepted descriptor, which it then owns.
    using make_fn = std::function<std::unique_ptr<connection>(int sock)>;
    using serve_fn = std::function<void(stream&, const std::atomic<bool>& stop)>;

    // Each connection a stream recorded under `port_name`, served by `serve`.
    acceptor(recorder& rec, std::string port_name, serve_fn serve);
    explicit acceptor(make_fn make);
    ~acceptor();
    acceptor(const acceptor&) = delete;
    acceptor& operator=(const acceptor&) = delete;

    // Listens on the first free loopback address for `key`, or exactly on
    // `addr`. false when it cannot.
    bool start(std::string_view key, uint16_t port);
    bool start_at(const ipv4_endpoint& addr);
    // Closes the listener, wakes every connection, waits for each one's
    // thread to end and drops the connections.
    void stop();
    ipv4_endpoint address() const { return addr_; }

private:
    void run();

    struct session {
        std::unique_ptr<connection> conn;
        std::thread thread;
    };

    make_fn make_;
    ipv4_endpoint addr_{};
    int listen_sock_ = -1;
    std::atomic<bool> stop_{false};
    std::thread accept_thread_;
    std::mutex mu_;
    std::list<session> sessions_;
};

} // namespace sim
