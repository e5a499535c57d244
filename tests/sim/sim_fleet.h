// Many simulated devices in one process, each on its own loopback address
// at the command port 65333, as a commissioning run meets them: for the
// tests and the benchmark of programs that talk to many devices at once.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/sim/sim_command_port.h"
#include "tests/sim/sim_device.h"
#include "tests/sim/sim_recorder.h"

namespace sim {

struct fleet_member {
    device dev;
    recorder rec;
    command_port port{dev, rec};
    std::string address; // "127.0.a.b"
};

class fleet {
public:
    // Starts `count` devices on distinct addresses chosen from `key`
    // (sim_address.h). false when not every one could listen.
    bool start(std::string_view key, size_t count, uint16_t port = COMMAND_PORT, bool keep_bytes = true);
    void stop();
    ~fleet() { stop(); }

    size_t size() const { return members_.size(); }
    fleet_member& operator[](size_t i) { return *members_[i]; }
    // The command codes device i received, on every connection, in order.
    std::vector<uint32_t> codes(size_t i) const;
    // How many connections device i took on its command port, and how many
    // login steps (login queries) it saw on them.
    size_t connections(size_t i) const { return members_[i]->rec.conn_count("command"); }
    int logins(size_t i) const { return members_[i]->dev.snapshot().login_queries; }

private:
    std::vector<std::unique_ptr<fleet_member>> members_;
};

} // namespace sim
