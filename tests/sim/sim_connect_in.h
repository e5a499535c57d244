// A simulated device that connects in to the tool's server. It opens the
// connection and then serves it as the command port serves its own: the
// tool's LINK_CMD_DEVICE_INFO is answered with the device's info, later
// commands on the kept connection are served without a login. Faults come
// from the fault plan (silence on code 21 for a peer that never identifies,
// pushes before or behind its replies for pushed files on the kept
// connection). Everything received is in the recorder under port
// "connect-in".
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/net/sock.h"
#include "tests/sim/sim_command_session.h"
#include "tests/sim/sim_device.h"
#include "tests/sim/sim_recorder.h"

namespace sim {

constexpr uint32_t SIM_CMD_DEVICE_INFO = 21;

// device_info bytes for a device that connects in: magic, reply word,
// address, MAC, name (cut to the 32-byte field).
bytes connect_in_info(const std::array<uint8_t, 6>& mac, uint32_t ip, std::string_view name);

class connect_in_client {
public:
    connect_in_client(device& dev, recorder& rec);
    ~connect_in_client();
    connect_in_client(const connect_in_client&) = delete;
    connect_in_client& operator=(const connect_in_client&) = delete;

    // Connects to the server (within 3 s) and serves the connection in a
    // thread of its own. false when the connect fails.
    bool start(const ipv4_endpoint& server);
    // Ends the connection from the device's side and joins the thread.
    void stop();

    fault_plan& faults() { return faults_; }
    // Whether the session has ended (the tool closed the connection, or the
    // device stopped). Waits at most `limit`.
    bool wait_ended(std::chrono::milliseconds limit) const;
    bool ended() const { return ended_.load(); }
    // Index of this connection in the recorder, -1 before start.
    int record_index() const { return record_; }

private:
    device& dev_;
    recorder& rec_;
    fault_plan faults_;
    std::unique_ptr<command_session> session_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
    int record_ = -1;
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
};

} // namespace sim
