// The device command port: accepts the tool's connections and runs a
// command_session on each, in a thread of its own.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <string_view>
#include <thread>

#include "tests/sim/sim_command_session.h"
#include "tests/sim/sim_device.h"
#include "tests/sim/sim_recorder.h"

namespace sim {

constexpr uint16_t COMMAND_PORT = 65333;

class command_port {
public:
    command_port(device& dev, recorder& rec);
    ~command_port();
    command_port(const command_port&) = delete;
    command_port& operator=(const command_port&) = delete;

    // Listens on the first free loopback address for `key` (see
    // sim_address.h), or on exactly `addr`. false when it cannot.
    bool start(std::string_view key, uint16_t port = COMMAND_PORT);
    bool start_at(const sockaddr_in& addr);
    // Closes the listener and every connection, and joins the threads.
    void stop();

    sockaddr_in address() const { return addr_; }
    fault_plan& faults() { return faults_; }

private:
    void accept_loop();

    struct session_slot {
        std::unique_ptr<command_session> session;
        std::thread thread;
    };

    device& dev_;
    recorder& rec_;
    fault_plan faults_;
    sockaddr_in addr_{};
    int listen_sock_ = -1;
    std::atomic<bool> stop_{false};
    std::thread accept_thread_;
    std::mutex mu_;
    std::list<session_slot> sessions_;
};

} // namespace sim
