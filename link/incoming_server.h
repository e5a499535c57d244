// The server for devices that connect in. It listens on TCP (55555 unless
// the port edit says otherwise), asks each device that connects for its
// device_info and keeps the connection in the device's Remote record.
//
// The server thread runs on server_ctx and reaches the view only by post().
// It only accepts and hands each descriptor to a second thread, which
// starts the connection's reader (remote_conn) and so its identification:
// accept returns to the listener at once whatever the peers do, and a
// burst of devices is taken off the kernel's queue of `backlog` as fast as
// they connect (at most max_pending wait for their reader). Peers are
// bounded: at most max_identifying connections are being identified and at
// most max_kept are held (identifying included); a connection over either
// bound is closed and counted in the status line, at once over max_kept.
// Over max_identifying it waits while a place is expected to come free: while
// one of the connections being identified was asked less than
// identify_expect_ms ago, so devices that power up together all get in
// however long their burst lasts, and peers that hold their places saying
// nothing get no more of them. When a kept connection ends, its record goes
// and the view is told.
// accept survives interruptions and resource errors (short back-off); only
// the stop request ends the loop in order. Any other end shows
// "LAN 服务器网络错误" and Start/Stop as stopped.
// Nothing is killed: server_stop sets the state to 0 and shuts the
// listening socket down, which wakes accept; the server thread closes its
// own socket and server_stop joins it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "link/device_list.h"
#include "link/link_timeouts.h"
#include "link/worker_ctx.h"
#include "platform/net/sock.h"

class search_view;

struct server_config {
    uint32_t bind_addr = IPV4_ANY; // host order; tests bind 127.0.0.x
    int identify_ms = 3000;          // the device must send LINK_RSP_DEVICE_INFO within this, overall
    int conn_timeout_ms = 5000;      // receive and send time-out of each accepted connection
    // The system's maximum queue of finished handshakes (the kernel caps it
    // at net.core.somaxconn): devices that power up together connect at
    // once, and a SYN the queue cannot take waits 1 to 3 s to be sent again.
    int backlog = sock_max_backlog();
    size_t max_identifying = 32;     // connections waiting for their LINK_RSP_DEVICE_INFO
    size_t max_kept = 1024;          // connections held, those being identified included
    int accept_backoff_ms = 100;     // pause after accept ran out of descriptors or memory
    size_t max_pending = 256;        // accepted, waiting for their reader to start
    int identify_grace_ms = 100;     // how long a connection may wait for an identification place to come free
    // How long after it was asked a device being identified is expected to
    // answer: while one was asked more recently, a connection over
    // max_identifying waits for its place. Honest devices answer within
    // milliseconds; this leaves room for a loaded machine.
    int identify_expect_ms = 400;
    link_options link;               // the waits and pushed-files root of each accepted connection
};

// The connections the server holds, for the status line and the tests.
struct server_counts {
    size_t identifying = 0;
    size_t kept = 0;
    unsigned refused = 0; // closed at once over a bound, since the context was made
};

// What the readers of the server's connections share with it; outlives the
// context while connections are open (they reach it only through a weak
// reference).
struct server_hub;
struct server_context {
    worker_ctx server_ctx;
    // The listening socket: opened and closed by the server thread, shut
    // down by server_stop from the user-interface thread, both under
    // listen_mu so a stop never reaches a descriptor number already reused.
    std::mutex listen_mu;
    int listen_sock = -1;
    uint16_t port = 0; // read from the port edit by on_server_start

    search_view* view = nullptr;
    device_list* devices = &g_device_list;
    server_config cfg;

    std::shared_ptr<server_hub> hub;

    server_context();
    server_context(const server_context&) = delete;
    server_context& operator=(const server_context&) = delete;
    ~server_context();
};

server_counts server_connection_counts(const server_context& s);

// The latest time a connection that finds every identification place
// taken waits for one, given when it was accepted, when a place last came
// free and when the newest of the connections being identified was asked.
// Honest devices answer within milliseconds of being asked, so a place is
// expected to come free while one of the connections being identified was
// asked less than identify_expect_ms ago (or one came free less than
// identify_grace_ms ago, or the connection itself arrived less than that
// ago). Each place that comes free is taken by the next connection, which
// starts its identification afresh, so a burst of devices that keeps
// freeing places keeps the window open, however long the burst and however
// late each answer comes within the window. Peers that hold their places
// and say nothing free none: once the newest of them was asked
// identify_expect_ms ago, no place is expected, and every connection over
// the bound is refused without waiting. Never later than identify_ms (or
// the grace, when that is longer) after the connection was accepted.
std::chrono::steady_clock::time_point identify_wait_limit(const server_config& cfg,
                                                          std::chrono::steady_clock::time_point accepted,
                                                          std::chrono::steady_clock::time_point last_freed,
                                                          std::chrono::steady_clock::time_point newest_asked);

// The port edit's text as a port: a decimal number 1..65535.
bool parse_server_port(std::string_view text, uint16_t* port);

// Start button (user-interface thread): reads and checks the port, then
// starts server_thread. 1 started, -1 not ("LAN 服务器网络错误" for a port
// that is not 1..65535).
int on_server_start(server_context& s);
// Stop button (user-interface thread).
void on_server_stop(server_context& s);
// Stops the server and joins its thread; returns at once when it has
// ended. Any thread but the server's own.
void server_stop(server_context& s);

void server_thread(server_context& s);
// 1 after an orderly end, -1 when the server could not be set up.
int server_accept_loop(server_context& s);
