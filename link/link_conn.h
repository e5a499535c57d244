// One command-link connection as the request routines see it. Two kinds
// implement it: local_link_conn (a fresh TCP connection per operation that
// reads its socket itself while a caller waits) and the kept connection of a
// device that connected in (one reader thread routes replies to the waiting
// operation, pushed files to their handler, debug text to the consoles).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "link/link_timeouts.h"

// The running flag of the calling worker (the state word of its worker_ctx,
// or a local word holding 1): every loop goes on only while it holds 1.
using link_running = std::atomic<int32_t>;

class link_conn {
public:
    explicit link_conn(link_options options = {}) : options_(std::move(options)) {}
    virtual ~link_conn() = default;

    // The waits and the pushed-files root this connection works with.
    const link_options& options() const { return options_; }

    // Frames `payload` (link_frame) and sends the whole frame under the
    // connection's send lock while *running holds 1. Returns the bytes sent
    // (fewer than the frame when the flag left 1; 0 when it was not 1), or -1
    // when there is no connection, the payload is over LINK_MAX_PAYLOAD bytes
    // or a send fails.
    virtual int send_frame(const uint8_t* payload, size_t len, const link_running* running) = 0;

    // Sends bytes as they are, without a frame (the 5-byte push_ack), under
    // the same send lock. Results as send_frame.
    virtual int send_raw(const void* data, size_t len, const link_running* running) = 0;

    // Waits for the payload whose code is `expected` (a reply code, flag
    // 0x8000 set). `buf` (cap bytes) is zeroed and *out_len set to 0 first.
    // While waiting, pushes (codes 8, 9, 10) are served and acknowledged,
    // codes 5, 6, 7, 11, payloads of 1-3 bytes, empty and over-long frames are
    // skipped, other replies may be copied into buf (a later one overwrites
    // them). The time-out starts again with every arrival, so a device that
    // keeps sending keeps the wait alive.
    // Returns 1 with the awaited reply's data in buf (at most cap bytes) and
    // the bytes copied in *out_len; -1 on time-out, read error, closed
    // connection, a stop (*running left 1) or a missing buf/out_len.
    // Bytes that arrived behind the reply are kept for the next wait.
    virtual int wait_reply(uint32_t expected, uint8_t* buf, size_t cap, size_t* out_len, int timeout_ms,
                           const link_running* running) = 0;

    // The socket (for shutdown() by whoever stops the operation); -1 when none.
    virtual int socket() const = 0;

private:
    link_options options_;
};

// What the reader of a connection does with a received payload's code.
enum class link_route {
    skip,  // codes 0 (fewer than 4 bytes), 5, 6, 7, 11: dropped
    push,  // codes 8, 9, 10 from the device: pushed_files handlers, raw ack
    reply, // everything else: a reply (or debug text) for whoever waits for it
};
link_route link_route_of(uint32_t code);
