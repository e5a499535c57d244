// The loopback check on a module connection of its own, without a window:
// what `rovd iocheck` and the site commands run. It connects to the module
// port, asks the module's info (its type decides the analog request's form
// and which channels it has), runs the plan with io_check_runner and feeds
// it the frames the module pushes, all on the calling thread. Every way the
// run ends (its end, a stop request, a lost connection, a refused send) sets
// every output the plan uses back to 0 before this returns; where the
// connection is gone, nothing more can be sent, which the runner records.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ops/iocheck/io_check_runner.h"
#include "platform/net/sock.h"

struct io_check_module_options {
    int selection = 0;           // the module selector: 0 main, 1..6 expansion module
    int connect_s = 3;           // the module port's connect
    int info_wait_ms = 3000;     // the info reply, counted from its request
    int send_timeout_ms = 2000;  // a request the module's connection does not take in time fails
    int slice_ms = 10;           // the longest wait before the clock and the stop request are looked at again
    // Looked at every slice: true ends the run at once as "interrupted"
    // (outputs back to 0 first). Any thread may make it true.
    std::function<bool()> stop_asked;
    // After every step judged, and once at the end (the caller's progress).
    std::function<void(const io_check_runner&)> on_step;
};

struct io_check_module_run {
    // Why no run started (empty when one did): the connect failed, the
    // module gave no info, the plan names a channel the module has not.
    std::string error;
    bool refused = false;        // the error is the plan's refusal for this module
    std::string module_info;     // the info line whole
    uint8_t module_type = 0;
    int64_t started_us = 0;      // microseconds since the epoch
    std::unique_ptr<io_check_runner> runner; // the finished run; null when none started
};

// Runs `plan` (its analog request form set from the module's type) on the
// module at `addr` to its end. Bounded: the connect, the info wait, and
// every step by its deadline.
io_check_module_run io_check_run_on_module(const ipv4_endpoint& addr, io_check_plan plan,
                                           const io_check_module_options& opt);
