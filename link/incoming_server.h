// The server for devices that connect in. It listens on TCP (55555 unless
// the port edit says otherwise), asks each device that connects for its
// device_info and keeps the connection in the device's Remote record.
//
// The server thread runs on server_ctx and reaches the view only by post().
// Nothing is killed: server_stop sets the state to 0 and shuts the
// listening socket down, which wakes accept; the server thread closes its
// own socket and server_stop joins it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <netinet/in.h>
#include <string_view>

#include "link/device_list.h"
#include "link/worker_ctx.h"

class search_view;

struct server_config {
    uint32_t bind_addr = INADDR_ANY; // host order; tests bind 127.0.0.x
    int identify_ms = 3000;          // the device must send LINK_RSP_DEVICE_INFO within this, overall
    int conn_timeout_ms = 5000;      // receive and send time-out of each accepted connection
    int backlog = 5;
};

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

    server_context() = default;
    server_context(const server_context&) = delete;
    server_context& operator=(const server_context&) = delete;
    ~server_context();
};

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
