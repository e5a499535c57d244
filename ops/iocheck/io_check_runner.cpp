/*
 * Runs a loopback check as a state machine that its caller drives with frames and clock times.
 * start sends the first step's outputs. on_inputs reads each checked input from frames that arrive
 * after the settle time, and ends the step once all of them are stable; tick ends the step at its
 * deadline instead. Each step ends with judge_step followed by begin_step, which either sends the
 * next step or finishes the run. finish always tries to send zero outputs. verdicts then folds the
 * per-step results into one verdict per input channel.
 */
#include "ops/iocheck/io_check_runner.h"

#include <algorithm>
#include <cmath>

#include "ops/decode/output_encoding.h"
#include "ops/decode/page_requests.h"
#include "platform/text/text.h"

// A step that was never judged fails even though its pass vector holds values. A complete step
// with no expects counts as passed.
bool io_step_result::passed() const
{
    return complete && std::all_of(pass.begin(), pass.end(), [](bool b) { return b; });
}

const char* io_end_text(io_end e)
{
    switch (e) {
    case io_end::none: return "";
    case io_end::completed: return "completed";
    case io_end::stop: return "Stop";
    case io_end::window_closed: return "window closed";
    case io_end::main_closed: return "main window closed";
    case io_end::disconnect: return "Disconnect";
    case io_end::connection_lost: return "connection lost";
    case io_end::send_refused: return "send refused";
    case io_end::interrupted: return "interrupted";
    }
    return "";
}

io_check_runner::io_check_runner(io_check_plan plan, int selection, send_fn send, gone_fn gone)
    : plan_(std::move(plan)), selection_(selection), send_(std::move(send)), gone_(std::move(gone))
{
    // Per-expect slots are made up front: no value, frame 0, frame_ms -1 and pass false. A step
    // that is never judged therefore reads as failed with nothing seen.
    for (io_step& s : io_plan_steps(plan_)) {
        io_step_result r;
        r.observed.resize(s.expects.size());
        r.frame.assign(s.expects.size(), 0);
        r.frame_ms.assign(s.expects.size(), -1);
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
    // output edit would hold, read and scaled as "AQ out" does, n of them.
    std::vector<int16_t> raw;
    // Each value goes in as the text an edit box would hold, e.g. 5.0 as "5.000". A value
    // aq_value_milli cannot read is sent as 0.
    for (double v : s.aq_values) {
        const auto r = aq_value_milli(c_format("%.3f", v));
        raw.push_back(r.value_or(0));
    }
    return send_(aq_request(selection_, raw));
}

bool io_check_runner::send_zeros()
{
    bool ok = true;
    // Zeros go out only for the kinds the plan uses. Both sends are tried even when the first one
    // fails, and each failure is counted.
    if (!plan_.digital.empty() && !send_(dq_request(selection_, {}))) {
        ++send_failures_;
        ok = false;
    }
    if (!plan_.analog.empty()) {
        // The count is at least analog_outputs, with a negative count taken as 0, and grows to
        // reach the highest output a wire names. With 8 outputs and a wire on AQ12 (output 11), 12
        // zeros go out.
        size_t n = static_cast<size_t>(std::max(plan_.analog_outputs, 0));
        for (const io_wire& w : plan_.analog)
            n = std::max(n, static_cast<size_t>(w.output) + 1);
        const std::vector<int16_t> zeros(n, 0);
        if (!send_(aq_request(selection_, zeros))) {
            ++send_failures_;
            ok = false;
        }
    }
    return ok;
}

void io_check_runner::start(clock::time_point now)
{
    // Only an idle runner starts, so a finished run cannot be restarted.
    if (state_ != io_run_state::idle)
        return;
    state_ = io_run_state::running;
    current_ = 0;
    begin_step(now);
}

void io_check_runner::begin_step(clock::time_point now)
{
    // Running past the last step ends the run as completed, which also sends the zeros.
    if (current_ >= results_.size()) {
        finish(io_run_state::done, io_end::completed);
        return;
    }
    io_step_result& r = results_[current_];
    // ran is set before the send, so a step whose send failed is marked as ran but never complete.
    r.ran = true;
    if (!send_outputs(r.step)) {
        // The connection took nothing: the run cannot go on, and what was
        // set before is set back where the link still allows it.
        ++send_failures_;
        // gone_ is asked only when it was given; without it every failed send ends the run as
        // "send refused".
        finish(io_run_state::stopped, gone_ && gone_() ? io_end::connection_lost : io_end::send_refused);
        return;
    }
    // The clock starts once the request is out.
    sent_at_ = clock::now();
    if (sent_at_ < now)
        sent_at_ = now;
    settled_at_ = sent_at_ + std::chrono::milliseconds(plan_.settle_ms);
    deadline_ = sent_at_ + std::chrono::milliseconds(io_step_deadline_ms(plan_));
    // The watches are cleared so that no reading from the step before counts toward this one.
    watch_.assign(r.step.expects.size(), watch{});
}

void io_check_runner::judge_step()
{
    io_step_result& r = results_[current_];
    for (size_t i = 0; i < r.step.expects.size(); ++i) {
        const io_expect& e = r.step.expects[i];
        const watch& w = watch_[i];
        // The last fresh reading is judged whether or not it settled. At the deadline, an
        // unsettled input is judged by what it last read.
        r.observed[i] = w.last;
        r.frame[i] = w.frame;
        r.frame_ms[i] = w.last ? w.frame_ms : -1;
        // An analog reading passes within tolerance plus 1e-9 of slack for rounding: with
        // tolerance 0.05, an expected 5.0 passes at 5.05. A digital reading must match exactly,
        // and an input with no reading fails.
        r.pass[i] = w.last && (e.analog ? std::fabs(*w.last - e.expected) <= plan_.tolerance + 1e-9
                                        : *w.last == e.expected);
    }
    r.complete = true;
    ++complete_;
    // current_ moves on here and begin_step reads it next, so the judging must come before the
    // next step begins.
    ++current_;
}

void io_check_runner::on_inputs(const monitor_inputs& in, clock::time_point now)
{
    if (state_ != io_run_state::running)
        return;
    // Every frame fed while running is counted, including the early ones, so frame numbers match
    // the count of frames the caller fed.
    ++frames_;
    // A frame that came before the settle time may show the step before.
    if (now < settled_at_)
        return;
    // While running, current_ is always a valid index, because begin_step finishes the run once it
    // passes the end.
    io_step_result& r = results_[current_];
    const int at_ms =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now - sent_at_).count());
    bool settled = true;
    for (size_t i = 0; i < r.step.expects.size(); ++i) {
        const io_expect& e = r.step.expects[i];
        std::optional<double> v;
        if (e.analog)
            v = in.ai[static_cast<size_t>(e.input)];
        else if (in.di[static_cast<size_t>(e.input)])
            v = *in.di[static_cast<size_t>(e.input)];
        // A frame that has no value for the input leaves its watch as it was, neither breaking nor
        // extending its run.
        watch& w = watch_[i];
        if (v) {
            // Each reading is compared with the one before it. With tolerance 0.05 and
            // stable_frames 2, readings of 5.00 and then 5.03 give a run of 2 and settle the
            // input.
            const bool same = w.last && (e.analog ? std::fabs(*v - *w.last) <= plan_.tolerance + 1e-9 : *v == *w.last);
            w.run = same ? w.run + 1 : 1;
            w.last = v;
            w.frame = frames_;
            w.frame_ms = at_ms;
        }
        // A stable_frames below 1 is taken as 1. A step with no expects settles on its first fresh
        // frame.
        settled = settled && w.run >= std::max(plan_.stable_frames, 1);
    }
    if (settled) {
        judge_step();
        begin_step(now);
    }
}

void io_check_runner::tick(clock::time_point now)
{
    // The step is judged by whatever its watches hold at the deadline, and then the next step
    // starts.
    if (state_ == io_run_state::running && now >= deadline_) {
        judge_step();
        begin_step(now);
    }
}

void io_check_runner::stop(io_end why)
{
    // A run that is not running ignores stop, so a late call neither sends the zeros again nor
    // changes the end reason.
    if (state_ != io_run_state::running)
        return;
    finish(io_run_state::stopped, why);
}

void io_check_runner::finish(io_run_state state, io_end why)
{
    state_ = state;
    end_ = why;
    // zeros_sent_ is false if either zero request failed. Those failures also count against
    // passed().
    zeros_sent_ = send_zeros();
}

bool io_check_runner::passed() const
{
    // A send failure fails the run even when every step passed, including a failure while sending
    // the zero outputs.
    return state_ == io_run_state::done && send_failures_ == 0 &&
           std::all_of(results_.begin(), results_.end(), [](const io_step_result& r) { return r.passed(); });
}

std::vector<io_channel_verdict> io_check_runner::verdicts() const
{
    std::vector<io_channel_verdict> v;
    // Verdicts come in plan order: digital wires first, then analog, matching the expect index
    // that each step uses.
    const auto add = [&v](bool analog, const io_wire& w) {
        io_channel_verdict c;
        c.input = io_input_name(analog, w.input);
        c.output = io_output_name(analog, w.output);
        v.push_back(std::move(c));
    };
    for (const io_wire& w : plan_.digital)
        add(false, w);
    for (const io_wire& w : plan_.analog)
        add(true, w);
    const size_t digital = plan_.digital.size();
    std::vector<int> own_steps(v.size(), 0), own_done(v.size(), 0);
    for (size_t n = 0; n < results_.size(); ++n) {
        const io_step_result& r = results_[n];
        // The channel whose own wire this step drives; analog channels are offset by the number of
        // digital ones.
        const size_t own = (r.step.analog ? digital : 0) + static_cast<size_t>(r.step.wire);
        ++own_steps[own];
        // A step cut off by the end of the run judged nothing.
        if (!r.complete)
            continue;
        ++own_done[own];
        for (size_t i = 0; i < r.step.expects.size(); ++i) {
            // Each step checks every wire of its kind, in plan order.
            io_channel_verdict& c = v[r.step.analog ? digital + i : i];
            ++c.checks;
            if (!r.pass[i]) {
                c.failed = true;
                c.failed_steps.push_back(static_cast<int>(n + 1));
            }
            if (const auto& o = r.observed[i]) {
                c.seen_min = c.seen_min ? std::min(*c.seen_min, *o) : *o;
                c.seen_max = c.seen_max ? std::max(*c.seen_max, *o) : *o;
            }
        }
    }
    for (size_t k = 0; k < v.size(); ++k) {
        // A channel counts as driven only when every step driving its wire was judged. A digital
        // wire with walking-one and walking-zero steps, stopped between the two, stays untested
        // unless one of them failed it.
        v[k].driven = own_steps[k] > 0 && own_done[k] == own_steps[k];
        v[k].pass = v[k].driven && !v[k].failed;
    }
    return v;
}
