// Runs a loopback plan over a module connection: sets each step's outputs,
// waits for the pushed frames that follow (until every checked input reads
// as expected or the step's deadline passes) and goes on, whatever a step's
// verdict. Stop, and the end of the plan, set every output the plan uses
// back to 0. Plain code: the caller feeds it the decoded frames and the
// clock (the dialog from its dispatcher and a timer, a test from its own loop).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "monitor/decode/monitor_inputs.h"
#include "monitor/iocheck/io_check_plan.h"

struct io_step_result {
    io_step step;
    std::vector<std::optional<double>> observed; // per expect: the last value seen
    std::vector<bool> pass;                      // per expect
    bool ran = false;
    bool passed() const;
};

// One input's verdict over the whole run.
struct io_channel_verdict {
    std::string input;  // "DI01" / "CH01"
    std::string output; // what feeds it
    bool pass = true;
    int checks = 0;
    std::optional<double> seen_min, seen_max;
};

enum class io_run_state { idle, running, done, stopped };

class io_check_runner {
public:
    using clock = std::chrono::steady_clock;
    using send_fn = std::function<bool(const std::vector<uint8_t>& payload)>;

    // `selection`: the module selector (0 main, 1..6 expansion modules).
    io_check_runner(io_check_plan plan, int selection, send_fn send);

    void start(clock::time_point now);
    // A decoded frame's inputs, in arrival order.
    void on_inputs(const monitor_inputs& in, clock::time_point now);
    // Ends the current step when its deadline has passed.
    void tick(clock::time_point now);
    // Ends the run at once and sets the outputs back to 0.
    void stop();

    io_run_state state() const { return state_; }
    bool finished() const { return state_ == io_run_state::done || state_ == io_run_state::stopped; }
    size_t current_step() const { return current_; }
    const io_check_plan& plan() const { return plan_; }
    const std::vector<io_step_result>& results() const { return results_; }
    std::vector<io_channel_verdict> verdicts() const;
    // True only for a plan that ran to its end with every check passed.
    bool passed() const;
    // Sends that failed (the connection went): the run goes on, and fails.
    int send_failures() const { return send_failures_; }

private:
    void begin_step(clock::time_point now);
    void end_step(clock::time_point now);
    void send_zeros();
    bool send_outputs(const io_step& s);

    io_check_plan plan_;
    int selection_;
    send_fn send_;
    std::vector<io_step_result> results_;
    size_t current_ = 0;
    clock::time_point deadline_{};
    io_run_state state_ = io_run_state::idle;
    int send_failures_ = 0;
};
