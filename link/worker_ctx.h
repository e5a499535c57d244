// The context of one worker thread (what every worker uses: its socket, its
// state word, the thread, and the peer it connects to) and the two fixed TCP
// ports. A worker that needs more keeps it beside (search.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/net/sock.h"

constexpr uint16_t LINK_PORT = 65333;   // device command port
constexpr uint16_t MODULE_PORT = 65528; // module port

constexpr int WORKER_RUNNING = 1;
constexpr int WORKER_STOP = 0;
constexpr int WORKER_ENDED = -1;

struct worker_ctx {
    int sock = -1;
    std::atomic<int32_t> state{WORKER_ENDED};
    std::thread thread;
    ipv4_endpoint peer{};

    // Back to the idle state: sockets closed, state -1. The thread must have
    // been joined.
    void clear();
};
