// The simulated device's debug console, in both forms the tool reaches it:
// - debug_port: TCP port 8023, plain text both ways. Each connection gets
//   the port's script; everything received is recorded (port "debug"), and
//   each line received can be answered.
// - remote_debug_stream: the debug stream on a command connection, started
//   and stopped by the two LINK_CMD_DEBUG words; it sends the device's
//   remote_debug script on the session's stream, between the session's own
//   replies (the stream's writes never interleave).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "platform/net/sock.h"
#include "tests/sim/sim_acceptor.h"
#include "tests/sim/sim_debug_script.h"
#include "tests/sim/sim_device.h"
#include "tests/sim/sim_recorder.h"
#include "tests/sim/sim_stream.h"

namespace sim {

constexpr uint16_t SIM_DEBUG_PORT = 8023;
constexpr uint32_t SIM_RSP_DEBUG_TEXT = 0x8016;
constexpr std::string_view SIM_DEBUG_START = "nnravwmwtbviy";
constexpr std::string_view SIM_DEBUG_STOP = "igiyhqvmijnemc";

// A frame of LINK_RSP_DEBUG_TEXT carrying `text`.
bytes debug_text_frame(std::string_view text);
// `n` bytes of numbered text lines of 64 bytes each (the last may be cut),
// starting at line `first`.
bytes debug_flood_text(uint64_t first, size_t n);

class debug_port {
public:
    // Answers one line received (without its line end); empty: no answer.
    using answer_fn = std::function<std::string(std::string_view line)>;

    explicit debug_port(recorder& rec);
    ~debug_port();
    debug_port(const debug_port&) = delete;
    debug_port& operator=(const debug_port&) = delete;

    // What each later connection gets.
    void set_script(const debug_script& s);
    void set_answer(answer_fn f);

    bool start(std::string_view key) { return port_.start(key, SIM_DEBUG_PORT); }
    bool start_at(const ipv4_endpoint& addr) { return port_.start_at(addr); }
    void stop() { port_.stop(); }
    ipv4_endpoint address() const { return port_.address(); }

    // Sends to every open connection now; false when none took it.
    bool send(const bytes& b);
    // Closes every open connection from the device's side.
    void close_all();
    size_t open_connections() const;

    class session;

private:
    friend class session;
    recorder& rec_;
    mutable std::mutex mu_;
    debug_script script_;
    answer_fn answer_;
    std::set<session*> open_;
    acceptor port_; // last: its sessions end before the rest goes
};

class remote_debug_stream {
public:
    remote_debug_stream(device& dev, stream& io);
    ~remote_debug_stream();
    remote_debug_stream(const remote_debug_stream&) = delete;
    remote_debug_stream& operator=(const remote_debug_stream&) = delete;

    // A LINK_CMD_DEBUG text the session received: the start word starts the
    // device's remote_debug script (once), the stop word ends the stream.
    void on_text(std::string_view text);
    void stop();
    bool streaming() const { return running_.load(); }

private:
    device& dev_;
    stream& io_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_flag_{false};
    std::thread thread_;
};

// Sends a script on `io` until it is out or *stop; false when a send failed.
// Segments go as they are; the flood as plain text (`framed` false) or as
// LINK_RSP_DEBUG_TEXT frames.
bool send_debug_script(stream& io, const debug_script& s, bool framed, const std::atomic<bool>& stop);

} // namespace sim
