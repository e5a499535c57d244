/*
 * Runs the loopback IO check in a modeless dialog. The plan, tolerance and range typed in the
 * controls are checked, then handed to an io_check_runner that sends through the session's
 * send_payload. Progress is driven from two sides, the 20-step timer tick and each decoded frame
 * passed to on_inputs, and both redraw the table when the count of completed steps changes.
 * However a run ends, finish stops the timer, restores the buttons and saves the CSV and PDF
 * report once, guarded by reported_. end_run lets the close box, the connection code and the
 * destructor end a run first.
 */
#include "monitor/windows/io_check_dialog.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>

#include <QPushButton>

#include "monitor/session/monitor_session.h"
#include "monitor/windows/monitor_door.h"
#include "monitor/windows/page_edits.h"
#include "ops/decode/monitor_ids.h"
#include "ops/decode/scan_number.h"
#include "ops/iocheck/io_check_files.h"
#include "platform/files/files.h"
#include "platform/pdf/pdf_writer.h"
#include "platform/text/text.h"
#include "platform/ui/list_view.h"

namespace {

using ui::kind;
namespace st = ui::style;

// Entries with id -1 are labels that no handler looks up; the rest are found by their IOC_ID
// constants.
constexpr ui::control_spec controls[] = {
    {-1, kind::static_text, 6, 8, 40, 10, "测试计划"},
    {IOC_ID_PLAN, kind::edit, 48, 6, 346, 12},
    {-1, kind::static_text, 6, 24, 40, 10, "容差"},
    {IOC_ID_TOLERANCE, kind::edit, 48, 22, 40, 12},
    {-1, kind::static_text, 98, 24, 24, 10, "量程"},
    {IOC_ID_RANGE, kind::drop_list, 124, 22, 60, 80},
    {IOC_ID_START, kind::button, 300, 21, 44, 14, "开始"},
    {IOC_ID_STOP, kind::button, 350, 21, 44, 14, "停止"},
    {IOC_ID_TABLE, kind::list_view, 6, 40, 388, 196, "", st::show_sel_always},
    {IOC_ID_STATUS, kind::edit, 6, 240, 388, 12, "", st::read_only},
};

ui::dialog_spec spec()
{
    return {.resource_id = 140, .caption = "IO自检", .w = 400, .h = 258, .controls = controls};
}

// Wall-clock microseconds since the epoch, stamped at each start and passed to the report as its
// start time.
int64_t check_clock_us()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

io_check_dialog::io_check_dialog(monitor_door* main) : ui::dialog(spec(), main->widget()), main_(main)
{
    on(ui::event_kind::command, IOC_ID_START, [this] { on_start(); });
    on(ui::event_kind::command, IOC_ID_STOP, [this] { on_stop(); });
    on(ui::event_kind::timer, IOC_TIMER, [this] { on_tick(); });
    // The close box hides the window; a run in progress is stopped first,
    // so no output is left set.
    on(ui::event_kind::close, 0, [this] {
        end_run(io_end::window_closed);
        hide();
    });
}

io_check_dialog::~io_check_dialog()
{
    // The main window goes (it deletes this window before its connection).
    end_run(io_end::main_closed);
}

// With no runner, or one already finished, this does nothing, so calls from close, stop,
// disconnect and the destructor can overlap; otherwise the runner is stopped with the reason
// before finish writes the report.
void io_check_dialog::end_run(io_end why)
{
    if (!runner_ || runner_->finished())
        return;
    runner_->stop(why);
    finish();
}

// The reason goes into the status line and the controls are left as they were; callers here ignore
// the false result.
bool io_check_dialog::refuse(const std::string& why)
{
    set_text(IOC_ID_STATUS, why);
    return false;
}

void io_check_dialog::on_init()
{
    set_text(IOC_ID_PLAN, io_plan_text(io_plan_default()));
    set_text(IOC_ID_TOLERANCE, c_format("%g", io_plan_default().tolerance));
    for (const io_analog_range& r : IO_ANALOG_RANGES)
        combo_add(IOC_ID_RANGE, r.name);
    combo_set_sel(IOC_ID_RANGE, 0);
    ui::list_view* t = list(IOC_ID_TABLE);
    t->insert_column(0, "通道", 60);
    t->insert_column(1, "输出", 60);
    t->insert_column(2, "结果", 60);
    t->insert_column(3, "观测值", 120);
    t->insert_column(4, "失败步骤", 100);
    enable(IOC_ID_STOP, false);
    // Enter never starts a run: it drives the module's outputs, so only a
    // click on "开始" may (Enter also closes the range list, and a dialog
    // would pass it on to its first button).
    for (int id : {IOC_ID_START, IOC_ID_STOP})
        if (auto* b = control_as<QPushButton>(id)) {
            b->setAutoDefault(false);
            b->setDefault(false);
        }
}

void io_check_dialog::on_start()
{
    // A click on start while a run is in progress is ignored.
    if (runner_ && !runner_->finished())
        return;
    monitor_session& s = main_->session();
    if (!s.conn.connected()) {
        refuse("Connect to RK8600 First");
        return;
    }
    std::string why;
    auto plan = io_plan_parse(text(IOC_ID_PLAN), &why);
    if (!plan) {
        refuse(why);
        return;
    }
    const std::string tol_text = text(IOC_ID_TOLERANCE);
    const auto tol = scan_double(tol_text);
    // Written as !(*tol >= 0) so a NaN is refused along with negatives; 0 and 1000 pass, 1000.5
    // does not.
    if (!tol || !(*tol >= 0) || *tol > 1000) {
        refuse("Tolerance: \"" + tol_text.substr(0, 16) + "\" is not a number from 0 to 1000");
        return;
    }
    plan->tolerance = *tol;
    const int range = combo_sel(IOC_ID_RANGE);
    // A selection outside the table, such as -1 when none is chosen, leaves the plan's own range.
    if (range >= 0 && static_cast<size_t>(range) < std::size(IO_ANALOG_RANGES))
        plan->range = IO_ANALOG_RANGES[range];
    // Outputs go in the analog page's form for this module, and a channel
    // the module has not is refused before anything is sent.
    if (const std::string no = io_plan_module_refusal(*plan, s.module_type, s.selected_module); !no.empty()) {
        refuse(no);
        return;
    }
    plan->analog_outputs = io_module_analog_outputs(s.module_type);
    if (!plan->settle_given)
        plan->settle_ms = default_settle_ms;
    // Settling always keeps at least 100 ms of margin: with settle 500 and a deadline of 300 the
    // run uses 600.
    plan->step_deadline_ms = std::max(step_deadline_ms, plan->settle_ms + 100);
    // Both callbacks hold the session by reference, so it must outlive the runner.
    runner_ = std::make_unique<io_check_runner>(
        *plan, s.selected_module, [&s](const std::vector<uint8_t>& p) { return send_payload(s, p); },
        [&s] { return s.conn.gone(); });
    started_us_ = check_clock_us();
    info_ = s.module_info.empty() ? main_->info_text() : s.module_info;
    // Per-run state is cleared so finish writes a fresh report and the table redraws from step
    // zero.
    report_csv_.clear();
    report_pdf_.clear();
    reported_ = false;
    shown_steps_ = 0;
    list(IOC_ID_TABLE)->delete_all_rows();
    enable(IOC_ID_START, false);
    enable(IOC_ID_STOP, true);
    set_timer(IOC_TIMER, 20);
    runner_->start(io_check_runner::clock::now());
    show_results();
    on_tick();
}

void io_check_dialog::on_stop()
{
    end_run(io_end::stop);
}

void io_check_dialog::on_inputs(const monitor_inputs& in)
{
    if (!runner_ || runner_->finished())
        return;
    runner_->on_inputs(in, io_check_runner::clock::now());
    // A frame can end the run; otherwise the table is redrawn only when another step has
    // completed.
    if (runner_->finished())
        finish();
    else if (runner_->steps_complete() != shown_steps_)
        show_results();
}

void io_check_dialog::on_tick()
{
    if (!runner_)
        return;
    if (!runner_->finished())
        runner_->tick(io_check_runner::clock::now());
    if (runner_->finished()) {
        finish();
        return;
    }
    if (runner_->steps_complete() != shown_steps_)
        show_results();
    // current_step is zero-based, so index 2 of 10 shows "3 / 10".
    set_text(IOC_ID_STATUS, c_format("%zu / %zu", runner_->current_step() + 1, runner_->results().size()));
}

void io_check_dialog::show_results()
{
    ui::list_view* t = list(IOC_ID_TABLE);
    shown_steps_ = runner_->steps_complete();
    const std::vector<io_channel_verdict> v = runner_->verdicts();
    // Rows are rebuilt only when the channel count changes; otherwise their texts are rewritten in
    // place.
    if (t->row_count() != static_cast<int>(v.size())) {
        t->delete_all_rows();
        for (const io_channel_verdict& c : v)
            t->append_row(c.input);
    }
    const bool running = !runner_->finished();
    for (size_t i = 0; i < v.size(); ++i) {
        const io_channel_verdict& c = v[i];
        // A "CH" prefix marks an analog input, which picks the value format and adds the range's
        // unit.
        const bool analog = c.input.rfind("CH", 0) == 0;
        const int row = static_cast<int>(i);
        t->set_text(row, 0, c.input);
        t->set_text(row, 1, c.output);
        // While the run goes, a failed channel shows it at once and one that
        // has passed its checks so far reads "测试中"; at the end a channel
        // whose own steps did not all run reads "未测试", never "失败".
        const char* result = c.failed  ? "失败"
                             : running ? (c.checks > 0 ? "测试中" : "")
                             : c.pass  ? "通过"
                                       : "未测试";
        t->set_text(row, 2, result);
        std::string seen;
        if (c.checks > 0) {
            seen = io_value_text(analog, c.seen_min);
            // A span is shown only when a maximum exists and differs from the minimum, e.g. "1.2
            // .. 3.4" followed by the unit.
            if (c.seen_max && c.seen_max != c.seen_min)
                seen += " .. " + io_value_text(analog, c.seen_max);
            if (analog)
                seen.append(" ").append(runner_->plan().range.unit);
        }
        t->set_text(row, 3, seen);
        std::string failed;
        // Failed step numbers are joined by single spaces: steps 2 and 5 give "2 5".
        for (int n : c.failed_steps)
            failed.append(failed.empty() ? "" : " ").append(std::to_string(n));
        t->set_text(row, 4, failed);
    }
}

void io_check_dialog::finish()
{
    // The timer is killed on every call, but the rest runs once per run because of reported_.
    if (timer_running(IOC_TIMER))
        kill_timer(IOC_TIMER);
    if (reported_)
        return;
    reported_ = true;
    enable(IOC_ID_START, true);
    enable(IOC_ID_STOP, false);
    show_results();
    const io_check_report rep = io_make_report(*runner_, info_, started_us_);
    // A stopped run reads "已停止" whatever its checks showed; otherwise passed() chooses between
    // pass and fail.
    const std::string verdict =
        runner_->state() == io_run_state::stopped ? "已停止" : runner_->passed() ? "通过" : "失败";
    // Names are turned into paths in the session's data folder by monitor_data_file; the status
    // shows the CSV path, or "report failed" when files.written() is false.
    const io_report_files files = io_report_save(
        rep, [this](const std::string& name) { return monitor_data_file(main_->session(), name); }, pdf_write_lines);
    report_csv_ = files.csv;
    report_pdf_ = files.pdf;
    set_text(IOC_ID_STATUS, verdict + (files.written() ? "  " + path_utf8(files.csv) : "  report failed"));
}
