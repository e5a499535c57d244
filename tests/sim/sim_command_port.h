// The device command port: accepts the tool's connections and runs a
// command_session on each, in a thread of its own.
#pragma once

#include <string_view>

#include "platform/net/sock.h"
#include "tests/sim/sim_acceptor.h"
#include "tests/sim/sim_command_session.h"
#include "tests/sim/sim_device.h"
#include "tests/sim/sim_recorder.h"

namespace sim {

constexpr uint16_t COMMAND_PORT = 65333;

class command_port {
public:
    command_port(device& dev, recorder& rec);
    command_port(const command_port&) = delete;
    command_port& operator=(const command_port&) = delete;

    // Listens on the first free loopback address for `key` (see
    // sim_address.h), or on exactly `addr`. false when it cannot.
    bool start(std::string_view key, uint16_t port = COMMAND_PORT) { return port_.start(key, port); }
    bool start_at(const ipv4_endpoint& addr) { return port_.start_at(addr); }
    // Closes the listener and every connection, and joins the threads.
    void stop() { port_.stop(); }

    ipv4_endpoint address() const { return port_.address(); }
    fault_plan& faults() { return faults_; }

private:
    fault_plan faults_;
    acceptor port_; // last: its sessions end before the faults go
};

} // namespace sim
