// "IO自检": the loopback check's window, beside the main dialog (modeless).
// The plan is typed as wires ("Q01>DI01 ... AQ01>CH01"), with the analog
// tolerance and the analog output range ("量程", the 10/50/90 % points
// follow it); "开始" runs it over the session's connection, "停止" ends it at
// once. The table shows each input's verdict, the values seen and the steps
// it failed in, as the run goes; at the end (however the run ends) the
// report goes to the data folder as CSV and PDF, each run in files of its
// own, and the status line says where.
#pragma once

#include <filesystem>
#include <memory>

#include "ops/decode/monitor_inputs.h"
#include "ops/iocheck/io_check_runner.h"
#include "platform/ui/dialog.h"

class monitor_door;

constexpr int IOC_ID_PLAN = 9002, IOC_ID_RANGE = 9003, IOC_ID_TOLERANCE = 9004, IOC_ID_START = 9005, IOC_ID_STOP = 9006;
constexpr int IOC_ID_TABLE = 9007, IOC_ID_STATUS = 9008;
constexpr int IOC_TIMER = 1;

class io_check_dialog : public ui::dialog {
public:
    explicit io_check_dialog(monitor_door* main);
    ~io_check_dialog() override;

    // A decoded frame's inputs (the dispatcher calls it for every frame).
    void on_inputs(const monitor_inputs& in);
    // Ends a run in progress for `why` (the connection about to close or
    // lost, the main window going): outputs back to 0 first where the
    // connection still takes it, then the report.
    void end_run(io_end why);
    const io_check_runner* runner() const { return runner_.get(); }
    const std::filesystem::path& report_csv() const { return report_csv_; }
    const std::filesystem::path& report_pdf() const { return report_pdf_; }
    // Step deadline of the next run, and its settle time where the plan
    // names none ("settle=MS"); tests shorten both for a fast module cycle.
    int step_deadline_ms = io_check_plan{}.step_deadline_ms;
    int default_settle_ms = IO_SETTLE_DEFAULT_MS;

protected:
    void on_init() override;

private:
    void on_start();
    void on_stop();
    bool refuse(const std::string& why);
    void on_tick();
    void finish();
    void show_results();

    monitor_door* main_;
    std::unique_ptr<io_check_runner> runner_;
    int64_t started_us_ = 0;
    std::string info_; // the module's info line whole, as the run began
    bool reported_ = false;
    size_t shown_steps_ = 0;
    std::filesystem::path report_csv_, report_pdf_;
};
