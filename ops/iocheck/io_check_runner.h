// Runs a loopback plan over a module connection: sets each step's outputs,
// judges the pushed frames that follow and goes on, whatever a step's
// verdict. A module shows its inputs on its own I/O cycle, so a frame that
// arrives just after a request may still show the step before: a step
// judges an input only by frames that arrived the plan's settle time after
// its request went out, and ends early once every input it checks has read
// the same in the plan's number of such frames in a row (else at its
// deadline, by the last such frame). Every way a run ends (its end, Stop,
// the window or the main window closed, Disconnect, a lost connection, a
// send the connection refused) sets every output the plan uses back to 0
// first. Plain code: the caller feeds it the decoded frames and the clock
// (the dialog from its dispatcher and a timer, a test from its own loop).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ops/decode/monitor_inputs.h"
#include "ops/iocheck/io_check_plan.h"

struct io_step_result {
    io_step step;
    // Per expect: the value judged by, the frame it came in (1-based count
    // of the frames the run was fed, 0 for none) and that frame's arrival
    // in milliseconds after the step's request.
    std::vector<std::optional<double>> observed;
    std::vector<int> frame;
    std::vector<int> frame_ms;
    std::vector<bool> pass; // per expect
    bool ran = false;       // its request went out
    bool complete = false;  // it ran to its end and was judged (not cut off)
    bool passed() const;
};

// One input's verdict over the steps that ran to their end. It passes only
// when every step that drives its own output ran to its end and no step
// failed it; a run stopped before then leaves it "not tested" (unless a
// step that did run failed it).
struct io_channel_verdict {
    std::string input;  // "DI01" / "CH01"
    std::string output; // what feeds it
    bool pass = false;
    bool failed = false;
    bool driven = false; // every step driving its output was judged
    int checks = 0;      // steps that judged it
    std::optional<double> seen_min, seen_max;
    std::vector<int> failed_steps; // 1-based
    bool tested() const { return failed || driven; }
    const char* result() const { return failed ? "fail" : driven ? "pass" : "not tested"; }
};

enum class io_run_state { idle, running, done, stopped };

// Why a run ended.
enum class io_end {
    none,
    completed,
    stop,
    window_closed,
    main_closed,
    disconnect,
    connection_lost,
    send_refused,
    interrupted, // the process was asked to stop (Ctrl-C, termination)
};
// "completed", "Stop", "window closed", "main window closed", "Disconnect",
// "connection lost", "send refused", "interrupted".
const char* io_end_text(io_end e);

class io_check_runner {
public:
    using clock = std::chrono::steady_clock;
    using send_fn = std::function<bool(const std::vector<uint8_t>& payload)>;
    // Asked after a step's request failed: true when the connection is gone
    // (the run then ends as "connection lost", its true reason, not "send
    // refused"; a request can reach a dead socket before its loss is seen).
    using gone_fn = std::function<bool()>;

    // `selection`: the module selector (0 main, 1..6 expansion modules).
    io_check_runner(io_check_plan plan, int selection, send_fn send, gone_fn gone = {});

    void start(clock::time_point now);
    // A decoded frame's inputs, in arrival order.
    void on_inputs(const monitor_inputs& in, clock::time_point now);
    // Ends the current step when its deadline has passed.
    void tick(clock::time_point now);
    // Ends the run at once for `why`, setting the outputs back to 0 first
    // (where the connection takes it); the step under way is not judged.
    void stop(io_end why = io_end::stop);

    io_run_state state() const { return state_; }
    io_end end() const { return end_; }
    bool finished() const { return state_ == io_run_state::done || state_ == io_run_state::stopped; }
    size_t current_step() const { return current_; }
    // Steps judged so far (changes when the table has news).
    size_t steps_complete() const { return complete_; }
    const io_check_plan& plan() const { return plan_; }
    const std::vector<io_step_result>& results() const { return results_; }
    std::vector<io_channel_verdict> verdicts() const;
    // True only for a plan that ran to its end with every check passed.
    bool passed() const;
    // Sends that failed, the zero outputs' included.
    int send_failures() const { return send_failures_; }
    // Whether the zero outputs went out when the run ended.
    bool zeros_sent() const { return zeros_sent_; }

private:
    struct watch {
        std::optional<double> last;
        int frame = 0;
        int frame_ms = 0;
        int run = 0; // fresh frames in a row that read `last`
    };
    void begin_step(clock::time_point now);
    void judge_step();
    void finish(io_run_state state, io_end why);
    bool send_zeros();
    bool send_outputs(const io_step& s);

    io_check_plan plan_;
    int selection_;
    send_fn send_;
    gone_fn gone_;
    std::vector<io_step_result> results_;
    std::vector<watch> watch_;
    size_t current_ = 0;
    size_t complete_ = 0;
    int frames_ = 0;
    clock::time_point sent_at_{}, settled_at_{}, deadline_{};
    io_run_state state_ = io_run_state::idle;
    io_end end_ = io_end::none;
    int send_failures_ = 0;
    bool zeros_sent_ = false;
};
