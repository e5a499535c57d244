/*
 * Drives a check plan one step at a time. The constructor expands the plan into one result per
 * step. start sends the first step's outputs, and each decoded frame given to on_inputs records
 * the current step's readings. A step ends when all its checks pass or when tick finds its
 * deadline past; the runner then sends the next step's outputs. After the last step, or on stop,
 * it zeros the outputs the plan uses, and on_inputs and tick do nothing before start.
 */
#include "monitor/iocheck/io_check_runner.h"

#include <algorithm>
#include <cmath>

#include "monitor/decode/output_encoding.h"
#include "monitor/decode/page_requests.h"
#include "platform/text/text.h"

bool io_step_result::passed() const
{
    return ran && std::all_of(pass.begin(), pass.end(), [](bool b) { return b; });
}

io_check_runner::io_check_runner(io_check_plan plan, int selection, send_fn send)
    : plan_(std::move(plan)), selection_(selection), send_(std::move(send))
{
    // One result per step, in step order; each expect starts unobserved and failing.
    for (io_step& s : io_plan_steps(plan_)) {
        io_step_result r;
        r.observed.resize(s.expects.size());
        r.pass.assign(s.expects.size(), false);
        r.step = std::move(s);
        results_.push_back(std::move(r));
    }
}

bool io_check_runner::send_outputs(const io_step& s)
{
    if (!s.analog)
        return send_(dq_request(selection_, s.dq_bits));
    // The values go through the analog page's own encoding: the text an
    // output edit would hold, read and scaled as "AQ out" does.
    std::vector<int16_t> raw;
    for (double v : s.aq_values) {
        // Each value goes out as three-decimal text, so 2.5 becomes 2.500; a text that
        // aq_value_milli refuses sends 0 for that output.
        const auto r = aq_value_milli(c_format("%.3f", v));
        raw.push_back(r.value_or(0));
    }
    return send_(aq_request(selection_, raw));
}

void io_check_runner::send_zeros()
{
    // Only the kinds of output the plan uses are zeroed, and each failed send is counted.
    if (!plan_.digital.empty() && !send_(dq_request(selection_, {})))
        ++send_failures_;
    if (!plan_.analog.empty()) {
        const std::vector<int16_t> zeros(static_cast<size_t>(plan_.analog_outputs), 0);
        if (!send_(aq_request(selection_, zeros)))
            ++send_failures_;
    }
}

void io_check_runner::start(clock::time_point now)
{
    // Only an idle runner starts, so a finished or stopped runner cannot be run again.
    if (state_ != io_run_state::idle)
        return;
    state_ = io_run_state::running;
    current_ = 0;
    begin_step(now);
}

void io_check_runner::begin_step(clock::time_point now)
{
    // A step whose send fails is marked as run but is never the current step for frames, so it
    // fails. With the connection gone, every remaining step is passed through in one call and the
    // run still ends as done.
    while (current_ < results_.size()) {
        io_step_result& r = results_[current_];
        r.ran = true;
        deadline_ = now + std::chrono::milliseconds(plan_.step_deadline_ms);
        if (send_outputs(r.step))
            return;
        // Nothing went out: the step fails as it stands and the plan goes on.
        ++send_failures_;
        ++current_;
    }
    // Reached after the last step, or at once for a plan with no steps.
    send_zeros();
    state_ = io_run_state::done;
}

void io_check_runner::end_step(clock::time_point now)
{
    ++current_;
    begin_step(now);
}

void io_check_runner::on_inputs(const monitor_inputs& in, clock::time_point now)
{
    if (state_ != io_run_state::running)
        return;
    io_step_result& r = results_[current_];
    bool all = true;
    for (size_t i = 0; i < r.step.expects.size(); ++i) {
        const io_expect& e = r.step.expects[i];
        std::optional<double> v;
        // When no value is read for an input, its earlier observation and verdict stand.
        if (e.analog)
            v = in.ai[static_cast<size_t>(e.input)];
        else if (in.di[static_cast<size_t>(e.input)])
            v = *in.di[static_cast<size_t>(e.input)];
        if (v) {
            r.observed[i] = v;
            // Analog readings pass within the plan's tolerance plus 1e-9 of slack for rounding:
            // with a tolerance of 0.05, 2.55 against 2.5 passes. Digital readings must match
            // exactly.
            r.pass[i] = e.analog ? std::fabs(*v - e.expected) <= plan_.tolerance + 1e-9 : *v == e.expected;
        }
        all = all && r.pass[i];
    }
    // The step ends early only once every expect passes, counting passes kept from earlier frames.
    if (all)
        end_step(now);
}

void io_check_runner::tick(clock::time_point now)
{
    if (state_ == io_run_state::running && now >= deadline_)
        end_step(now);
}

void io_check_runner::stop()
{
    // Stopping an idle or finished runner changes nothing.
    if (state_ != io_run_state::running)
        return;
    state_ = io_run_state::stopped;
    send_zeros();
}

bool io_check_runner::passed() const
{
    return state_ == io_run_state::done && send_failures_ == 0 &&
           std::all_of(results_.begin(), results_.end(), [](const io_step_result& r) { return r.passed(); });
}

std::vector<io_channel_verdict> io_check_runner::verdicts() const
{
    std::vector<io_channel_verdict> v;
    // One verdict per wire, digital wires first, matched below by input name.
    for (const io_wire& w : plan_.digital)
        v.push_back({io_input_name(false, w.input), io_output_name(false, w.output), true, 0, {}, {}});
    for (const io_wire& w : plan_.analog)
        v.push_back({io_input_name(true, w.input), io_output_name(true, w.output), true, 0, {}, {}});
    for (const io_step_result& r : results_) {
        if (!r.ran)
            continue;
        for (size_t i = 0; i < r.step.expects.size(); ++i) {
            const io_expect& e = r.step.expects[i];
            const std::string name = io_input_name(e.analog, e.input);
            auto it = std::find_if(v.begin(), v.end(), [&](const io_channel_verdict& c) { return c.input == name; });
            if (it == v.end())
                continue;
            ++it->checks;
            it->pass = it->pass && r.pass[i];
            if (const auto& o = r.observed[i]) {
                // seen_min and seen_max span every value observed for the input across all steps.
                it->seen_min = it->seen_min ? std::min(*it->seen_min, *o) : *o;
                it->seen_max = it->seen_max ? std::max(*it->seen_max, *o) : *o;
            }
        }
    }
    // A channel no step reached (the run was stopped first) has not passed.
    for (io_channel_verdict& c : v)
        c.pass = c.pass && c.checks > 0;
    return v;
}
