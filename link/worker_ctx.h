// The context of one worker thread and the two fixed TCP ports.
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
    int second_sock = -1;                 // the connection the server accepted last
    std::atomic<int32_t> state{WORKER_ENDED};
    std::atomic<int32_t> ready{0};
    void* owner = nullptr;                // the window that receives status texts
    std::thread thread;
    ipv4_endpoint local{};
    ipv4_endpoint peer{};
    ipv4_endpoint sender{};
    int sock_slots[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

    // Back to the idle state: sockets closed, state -1. The thread must have
    // been joined.
    void clear();
};
