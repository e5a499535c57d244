// A TCP listener on a loopback address that runs each accepted connection
// in a thread of its own as a recorded stream. The simulated device's ports
// differ only in what they do with a connection.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <string_view>
#include <thread>

#include "tests/sim/sim_recorder.h"
#include "tests/sim/sim_stream.h"

namespace sim {

class acceptor {
public:
    // Runs on the connection's thread; `stop` turns true when the port stops.
    using serve_fn = std::function<void(stream&, const std::atomic<bool>& stop)>;

    acceptor(recorder& rec, std::string port_name, serve_fn serve);
    ~acceptor();
    acceptor(const acceptor&) = delete;
    acceptor& operator=(const acceptor&) = delete;

    // Listens on the first free loopback address for `key`, or exactly on
    // `addr`. false when it cannot.
    bool start(std::string_view key, uint16_t port);
    bool start_at(const sockaddr_in& addr);
    // Closes the listener, waits for every connection's thread to end (each
    // read checks the stop flag) and drops the streams.
    void stop();
    sockaddr_in address() const { return addr_; }

private:
    void run();

    struct session {
        std::unique_ptr<stream> s;
        std::thread thread;
    };

    recorder& rec_;
    std::string port_name_;
    serve_fn serve_;
    sockaddr_in addr_{};
    int listen_sock_ = -1;
    std::atomic<bool> stop_{false};
    std::thread accept_thread_;
    std::mutex mu_;
    std::list<session> sessions_;
};

} // namespace sim
