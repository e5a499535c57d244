// One TCP connection as the simulated device sees it: frames and raw bytes
// in (every byte recorded), bytes out in chosen segments.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

#include "tests/sim/sim_codec.h"
#include "tests/sim/sim_recorder.h"

namespace sim {

// How the device cuts what it sends into TCP segments.
enum class segmenting {
    whole,              // one send per message
    byte_by_byte,       // one byte per send, with a pause so each is read alone
    split_after_escape, // a send ends right after every 0x7D
};

class stream {
public:
    stream(int sock, recorder& rec, const std::string& port);
    ~stream();
    stream(const stream&) = delete;
    stream& operator=(const stream&) = delete;

    // Next frame payload; false when the peer closed, a read failed or
    // *stop became true.
    bool read_frame(bytes* out, const std::atomic<bool>& stop);
    // Exactly n raw bytes (fewer when the peer closed or timeout_ms passed
    // without a byte).
    bytes read_raw(size_t n, int timeout_ms, const std::atomic<bool>& stop);
    // read_raw, and the result recorded as an acknowledgement.
    bytes read_ack(size_t n, int timeout_ms, const std::atomic<bool>& stop);
    // Sends the bytes cut as asked. false when a send fails. Writes from
    // several threads (the debug stream beside the replies) go out one
    // after the other, never interleaved.
    bool write(const bytes& b, segmenting seg);
    // Ends the connection at once (both directions); the peer sees it closed.
    // The socket itself stays open until the stream goes, so any thread may
    // call it while another still reads or writes.
    void close();
    // Hangs up as a device does: the socket is closed, so the peer reads the
    // end of the stream and what it sends after is refused with a reset.
    // A shutdown alone is not that under Wine, whose shutdown never stops
    // the host's socket taking data: the peer's sends would all go through.
    // Called only by the thread that reads this stream; writers that come
    // after find no socket.
    void hang_up();
    int socket() const { return sock_.load(); }
    int record_id() const { return id_; }

private:
    // Reads once more into pending_; false on close, error, stop or time-out.
    bool fill(int timeout_ms, const std::atomic<bool>& stop);

    std::atomic<int> sock_;
    std::atomic<bool> closed_{false};
    std::mutex life_mu_; // close and hang_up, one at a time
    recorder& rec_;
    int id_;
    std::mutex write_mu_;
    bytes pending_;   // received, not yet consumed from head_ on
    size_t head_ = 0;
    frame_decoder dec_;
};

} // namespace sim
