// The bench monitor's one connection to a module (TCP 65528) and its
// receive thread, and the short connections to reference devices.
//
// The receive thread does I/O and unframing only. It queues each decoded
// payload and posts one drain call to the main dialog when the queue was
// empty, so a burst reaches the screen in batches; the drain runs
// monitor_dispatch_frame on the user-interface thread, where the decoders,
// the controls and the log file live. A lost connection is posted the same
// way and runs monitor_disconnect there. Disconnect, Connect and the close
// of the dialog stop and join the thread before the socket is closed, so no
// reader ever sees a closed or reused descriptor.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <thread>
#include <vector>

class quar_RWQ_monitor_dlg;

// What the receive thread hands over: payloads in arrival order.
struct monitor_frame_queue {
    std::mutex mu;
    std::vector<uint8_t> bytes;   // payloads back to back
    std::vector<uint32_t> ends;   // end offset of each payload in bytes
    bool drain_posted = false;
};

struct monitor_conn_record {
    std::atomic<int> sock{-1};     // -1 none
    std::atomic<int32_t> state{-1}; // 1 connected, 0 asked to stop, -1 no receive thread
    quar_RWQ_monitor_dlg* owner = nullptr;
    std::thread thread;
    sockaddr_in addr{};
    // Bumped at every Connect: a loss posted by an older thread is ignored.
    std::atomic<uint32_t> generation{0};
    monitor_frame_queue queue;
};

extern monitor_conn_record g_monitor_conn;

// Connect and Disconnect buttons (Connect... / Disconnect... shown by the
// caller). 1, or -1.
int monitor_connect(quar_RWQ_monitor_dlg* dlg);
int monitor_disconnect(quar_RWQ_monitor_dlg* dlg);
// Stops and joins the receive thread and closes the socket, whatever the
// state; for the dialog's close. Touches no control.
void monitor_conn_shutdown();
// True while connected (state 1): what the page handlers check.
bool monitor_connected();

// module_send_frame on the connection's socket; send's result, -1 when
// there is no socket.
int monitor_send_frame(size_t len, const uint8_t* payload);
// "Get ..." into the info line and, when connected, MOD_GET_INFO or
// MOD_GET_SUB_INFO for the selected module.
void monitor_request_info(quar_RWQ_monitor_dlg* dlg);

// Opens a connection to a reference device from the endpoint in the main
// dialog's two edits; reports in the status edit. The blocking socket, or -1.
int monitor_connect_reference(quar_RWQ_monitor_dlg* dlg, int address_edit, int port_edit, int status_edit);
// Waits on a reference connection for the first MOD_RSP_SAMPLES frame and
// decodes it into buf (at least 4096 bytes, type byte first). Its length, or
// -1 (silence for the chunk time-out, a closed connection, more than 50
// frames of other types, an over-long frame or a short reply).
int module_wait_sample_reply(int sock, uint8_t* buf);
// Waits up to the chunk time-out (2 s) for data and reads up to cap bytes.
// The count, or -1 on time-out, error or a closed connection.
int module_recv_chunk(int sock, uint8_t* buf, size_t cap);
// SO_RCVTIMEO then SO_SNDTIMEO = seconds x 1000 ms. 1 without a change when
// the product is not positive; -1 when a call fails; else 1.
int sock_set_timeouts_sec(int64_t seconds, int sock);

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
monitor_timeouts& monitor_timeouts_mut();

// Called on the user-interface thread after each dispatched frame (the
// benchmark measures its lag with it); empty by default.
void monitor_set_frame_observer(std::function<void(const uint8_t* frame, size_t len)> fn);
// Runs the observer (dispatch calls it after each frame).
void monitor_notify_frame(const uint8_t* frame, size_t len);
