// Many simulated devices in one process, each on its own loopback address
// at the command port 65333, as a commissioning run meets them: for the
// tests and the benchmark of programs that talk to many devices at once.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <string_view>
#include <vector>

#include "tests/sim/sim_command_port.h"
#include "tests/sim/sim_device.h"
#include "tests/sim/sim_recorder.h"

namespace sim {

// The bytes of the settings image that hold the address a device on a
// static address takes when it starts (the network page's address).
constexpr size_t DEVICE_IMAGE_ADDRESS_AT = 50;

struct fleet_member {
    device dev;
    recorder rec;
    command_port port{dev, rec};
    std::string address; // "127.0.a.b"; where it listens now (see fleet::address)
};

class fleet {
public:
    // Starts `count` devices on distinct addresses chosen from `key`
    // (sim_address.h). false when not every one could listen.
    bool start(std::string_view key, size_t count, uint16_t port = COMMAND_PORT, bool keep_bytes = true);
    void stop();
    ~fleet() { stop(); }

    // From now on device i takes, at each restart it is asked for, the
    // address its settings image gives it, as a device on a static address
    // does: a moment after its answer its command port closes (every
    // connection with it) and listens again there, as soon as no other
    // socket holds that address (for up to MOVE_SECONDS).
    void move_on_restart(size_t i);
    static constexpr std::chrono::milliseconds RESTART_DOWN{200};
    static constexpr int MOVE_SECONDS = 20;
    // Where device i listens now ("127.0.a.b"; empty while it is down).
    std::string address(size_t i) const;

    size_t size() const { return members_.size(); }
    fleet_member& operator[](size_t i) { return *members_[i]; }
    // The command codes device i received, on every connection, in order.
    std::vector<uint32_t> codes(size_t i) const;
    // How many connections device i took on its command port, and how many
    // login steps (login queries) it saw on them.
    size_t connections(size_t i) const { return members_[i]->rec.conn_count("command"); }
    int logins(size_t i) const { return members_[i]->dev.snapshot().login_queries; }

private:
    struct mover {
        size_t member;
        int restarts_seen;
        std::chrono::steady_clock::time_point due{}; // a move is due from then; {}: none
        uint32_t to = 0;
        std::chrono::steady_clock::time_point give_up{};
    };
    void watch();

    std::vector<std::unique_ptr<fleet_member>> members_;
    mutable std::mutex mu_; // the movers and every member's `address`
    std::vector<mover> movers_;
    std::atomic<bool> stop_{false};
    std::thread watcher_;
};

} // namespace sim
