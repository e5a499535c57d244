// The bench monitor's one connection to a module (TCP 65528) and its
// receive thread, and the short connections to reference devices. This
// room knows no window: what the receive thread has for the windows goes
// through a monitor_conn_sink.
//
// The receive thread does I/O and unframing only. It queues each decoded
// payload and tells the sink once when the queue was empty, so a burst
// reaches the screen in batches; the windows take the queue on the
// user-interface thread, where dispatch, the decoders and the log file
// live. A lost connection is told the same way. close() stops and joins the
// thread before the socket is closed, so no reader ever sees a closed or
// reused descriptor.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/net/sock.h"

// Time-outs that tests shorten: the module connect (3 s), the reference
// connect (2 s), the chunk wait (2000 ms), the select slice (100 ms).
struct monitor_timeouts {
    int connect_s = 3;
    int reference_connect_s = 2;
    int chunk_ms = 2000;
    int slice_ms = 100;
    // The sample wait as a whole (it blocks the window), besides the chunk wait.
    int sample_wait_total_ms = 10000;
    // Tests: the next receive thread fails to start.
    bool fail_thread_start = false;
};

// What the receive thread tells. Both calls come on the receive thread and
// must only hand over (post to the user-interface thread), never wait.
class monitor_conn_sink {
public:
    virtual ~monitor_conn_sink() = default;
    // Payloads wait in the queue (told once until take_frames empties it).
    virtual void frames_waiting() = 0;
    // The connection was lost while connected: 1 the wait for data failed,
    // 2 a read gave 0 or an error. `generation` names the connection.
    virtual void connection_lost(int how, uint32_t generation) = 0;
};

// What the receive thread hands over: payloads in arrival order.
struct monitor_frame_queue {
    std::mutex mu;
    std::vector<uint8_t> bytes;   // payloads back to back
    std::vector<uint32_t> ends;   // end offset of each payload in bytes
    bool drain_posted = false;
    std::condition_variable space;
};

struct monitor_conn_record {
    monitor_conn_record() = default;
    monitor_conn_record(const monitor_conn_record&) = delete;
    monitor_conn_record& operator=(const monitor_conn_record&) = delete;
    ~monitor_conn_record() { close(); }

    enum class opened { ok, connect_failed, thread_failed };
    // Ends what an earlier connection left, connects to `addr` within the
    // connect time-out and starts the receive thread, which reports to
    // `sink` (it must outlive the connection, or close() must come first).
    opened open(const ipv4_endpoint& addr, monitor_conn_sink* sink);
    // Stops and joins the receive thread and closes the socket, whatever the
    // state; the queue is emptied. Never called on the receive thread.
    void close();
    // True while connected (state 1): what the page handlers check.
    bool connected() const { return state.load() == 1; }
    // module_send_frame on the socket; send's result, -1 when there is none.
    int send_frame(const uint8_t* payload, size_t len) const;
    // Whether the connection is gone (no socket, or the peer reset or
    // closed it) though the receive thread may not have seen it yet.
    bool gone() const;
    // User-interface thread: every payload queued so far, in order (the
    // vectors are swapped, so their buffers are reused).
    void take_frames(std::vector<uint8_t>& bytes, std::vector<uint32_t>& ends);

    std::atomic<int> sock{-1};      // -1 none
    std::atomic<int32_t> state{-1}; // 1 connected, 0 asked to stop, -1 no receive thread
    std::thread thread;
    ipv4_endpoint addr{};
    // Bumped at every open(): a loss told by an older thread is ignored.
    std::atomic<uint32_t> generation{0};
    monitor_frame_queue queue;
    monitor_timeouts timeouts;

private:
    void receive_loop(monitor_conn_sink* sink, uint32_t generation);
    bool wait_for_room();
    void clear_queue();
};

// module_send_frame on the connection's socket (the info request and the
// pages' requests); send's result, -1 when there is no socket.
int monitor_send_frame(const monitor_conn_record& conn, size_t len, const uint8_t* payload);
bool monitor_connected(const monitor_conn_record& conn);

// A connection to a reference device: blocking, with TCP_NODELAY, both
// time-outs and the connect limit the reference connect time-out. The
// socket, or -1.
int monitor_open_reference(const ipv4_endpoint& addr, const monitor_timeouts& t);
// Waits on a reference connection for the first MOD_RSP_SAMPLES frame and
// decodes it into buf (at least 4096 bytes, type byte first). Its length, or
// -1 (silence for the chunk time-out, a closed connection, more than 50
// frames of other types, the overall limit of the wait).
int module_wait_sample_reply(int sock, uint8_t* buf, const monitor_timeouts& t);
// SO_RCVTIMEO then SO_SNDTIMEO = seconds x 1000 ms. 1 without a change when
// the product is not positive; -1 when a call fails; else 1.
int sock_set_timeouts_sec(int64_t seconds, int sock);
