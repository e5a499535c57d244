// The device search: a receiver thread that listens on every adapter
// address (and on 0.0.0.0) at the reply port and lists each device that
// answers, a sender thread that sends the search request 40 times 100 ms
// apart (preceded each time by the address assignment when one adapter is
// chosen), and the progress timer.
//
// The receiver runs on search_rx_ctx, the sender on search_tx_ctx; the
// sender context's state word is the search-busy flag (1 from on_search
// until the receiver ends). Both threads reach the view only by post().
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/adapters.h"
#include "link/device_list.h"
#include "link/discovery.h"
#include "link/worker_ctx.h"
#include "platform/net/sock.h"

class search_view;

struct search_config {
    // Where the request and the assignment go. Tests aim them at a
    // simulated device on 127.0.0.x; devices listen on the broadcast address.
    ipv4_endpoint destination = ipv4_endpoint(0xFFFFFFFFu, DISCOVERY_DEVICE_PORT);
    uint16_t reply_port = DISCOVERY_REPLY_PORT;
    uint16_t assign_port = DISCOVERY_ASSIGN_PORT;
    // Besides one socket per adapter address, one on 0.0.0.0:reply_port:
    // Linux hands limited broadcasts only to a wildcard binding, so replies
    // broadcast by a device on another subnet are heard there.
    bool wildcard_receiver = true;
    int rounds = 40;
    int round_interval_ms = 100;
    int ready_checks = 500; // the sender waits up to 500 x 10 ms for the receiver
    int ready_check_ms = 10;
    int receive_wait_ms = 1000;
    int socket_timeout_s = 6;
    // Devices found reach the view in batches, at most one posted call per this
    // many milliseconds, so a flood of replies cannot bury the
    // user-interface thread in one call per device.
    int row_batch_ms = 100;
};

// Records the receiver found that the view has not been given yet. The receiver
// adds to it; the posted call takes everything there is when it runs.
struct search_row_batch {
    std::mutex mu;
    std::vector<device_record> pending;
    bool posted = false; // a call that will take `pending` is queued
    std::chrono::steady_clock::time_point last_post{};
};

// The receiver's context: one socket per adapter address, and the word the
// sender waits on until the receiver polls them (1).
struct search_rx_worker : worker_ctx {
    std::atomic<int32_t> ready{0};
    int sock_slots[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

    // worker_ctx::clear, and the slots' sockets closed too.
    void clear();
};

struct search_context {
    search_rx_worker search_rx_ctx;
    worker_ctx search_tx_ctx;       // its state is the search-busy flag
    std::atomic<int32_t> search_ticks{0};
    // Whether each thread routine is still running: a new search waits for
    // both to be gone, whatever the busy flag says.
    std::atomic<bool> rx_running{false};
    std::atomic<bool> tx_running{false};
    // Asks the sender to end its rounds early (the dialog closes).
    std::atomic<bool> stop_asked{false};
    int wildcard_sock = -1;
    // Shared with the posted calls, which may run after a search ended.
    std::shared_ptr<search_row_batch> rows = std::make_shared<search_row_batch>();

    search_view* view = nullptr;
    device_list* devices = &g_device_list;
    adapter_table* adapters = &g_adapter_table;
    search_config cfg;

    search_context() = default;
    search_context(const search_context&) = delete;
    search_context& operator=(const search_context&) = delete;
    // Stops and joins both threads.
    ~search_context();
};

// The Search button (user-interface thread).
void on_search(search_context& s);
// Ends a running search and joins both threads (the dialog's close).
void search_stop(search_context& s);

// The thread routines and their steps.
void search_receiver_thread(search_context& s);
int search_receive_loop(search_context& s);
void search_sender_thread(search_context& s);
int search_send_round(search_context& s);

// One tick of the progress timer (user-interface thread).
void search_on_timer(search_context& s);

// The warning shown before a search from one chosen adapter.
std::string search_assign_warning(const adapter_entry& e);
