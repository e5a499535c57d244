// The device's side of the command protocol on one connection, with the
// faults a test asks for. Runs on a connection the command port accepted, or
// later on one the device opened itself (connect-in).
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/sim/sim_acceptor.h"
#include "tests/sim/sim_codec.h"
#include "tests/sim/sim_debug_console.h"
#include "tests/sim/sim_device.h"
#include "tests/sim/sim_recorder.h"
#include "tests/sim/sim_stream.h"

namespace sim {

// A file the device pushes with codes 8, 9, 10, reading the tool's 5-byte
// raw acknowledgement after each message.
struct push_spec {
    std::string path;
    bytes path_field;          // when not empty: the exact 256-byte field (e.g. without NUL)
    std::optional<uint32_t> announced; // size in the start message; default content size
    bytes content;
    size_t chunk = 4088;
    bool send_end = true;
};

// One thing the device sends before its reply.
struct step {
    enum kind_t {
        frame,          // a frame of `data` (any payload: other codes, 1-3 bytes, empty, over-long)
        raw,            // `data` as it is on the wire
        frame_then_ack, // a frame of `data`, then read a 5-byte ack
        push,           // a whole pushed file
    } kind = frame;
    bytes data;
    push_spec file;
};

// What happens at the at-th (0-based) command with code `on_code` counted
// from when the fault was added.
struct fault {
    uint32_t on_code = 0;
    int at = 0;
    std::vector<step> before;     // sent before the reply
    std::optional<bytes> reply;   // reply data in place of the device's own
    std::vector<bytes> after;     // payloads framed right behind the reply, in the same write
    bool silence = false;         // no reply at all (a withheld ack when on_code is a data code)
    bool close = false;           // the connection is closed instead of a reply
    int delay_ms = 0;             // the reply (and what follows it) goes out this much later
    segmenting seg = segmenting::whole; // applies to everything sent for this command
};

class fault_plan {
public:
    void add(const fault& f);
    // The fault for this occurrence of `code`, removed from the plan.
    std::optional<fault> take(uint32_t code);
    void clear();

private:
    struct entry {
        fault f;
        int seen = 0;
    };
    std::mutex mu_;
    std::vector<entry> list_;
};

class command_session final : public acceptor::connection {
public:
    command_session(device& dev, recorder& rec, fault_plan& faults, int sock, const std::string& port);
    // Serves commands until the peer closes, a fault closes, or *stop.
    void run(const std::atomic<bool>& stop) override;
    // Wakes a run blocked in its read; it ends at its next check.
    void wake() override;
    int socket() const { return io_.socket(); }

private:
    void serve(const std::atomic<bool>& stop);
    bool send_step(const step& s, segmenting seg, const std::atomic<bool>& stop);
    bool send_push(const push_spec& p, segmenting seg, const std::atomic<bool>& stop);
    bool send_and_read_ack(const bytes& payload, segmenting seg, const std::atomic<bool>& stop);

    device& dev_;
    fault_plan& faults_;
    stream io_;
    remote_debug_stream debug_{dev_, io_}; // after io_: it writes there
    std::chrono::steady_clock::time_point paced_until_{}; // link_bytes_per_s: when the last chunk is through
};

// Push ack waits on the device side.
constexpr int PUSH_ACK_WAIT_MS = 5000;

} // namespace sim
