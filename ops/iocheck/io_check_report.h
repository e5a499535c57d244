// The loopback check's report: the module (type and version from the info
// line), when it ran, the plan, every step with its expected and observed
// values, the channel verdicts and the verdict; as CSV text, and the file
// names in the data folder. The PDF form is drawn by the window room.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ops/iocheck/io_check_runner.h"

struct io_report_line {
    int step = 0; // 1-based
    std::string kind, output, input, expected, observed, unit;
    int frame = 0;     // the frame judged by (1-based count of the run's frames), 0 none
    int frame_ms = -1; // its arrival after the step's request
    std::string result;
};

struct io_check_report {
    std::string module_info; // the info line as shown
    int64_t started_us = 0;  // microseconds since the epoch
    std::string plan;        // io_plan_text
    io_analog_range range = IO_ANALOG_RANGES[0];
    std::vector<double> points; // the analog test values the range gives
    double tolerance = 0;
    int settle_ms = 0;
    std::vector<io_report_line> lines; // the steps that ran to their end
    std::vector<io_channel_verdict> channels;
    std::string verdict; // "PASS", "FAIL" or "STOPPED"
    std::string end;     // io_end_text
    size_t steps_complete = 0, steps_total = 0;
};

io_check_report io_make_report(const io_check_runner& run, const std::string& module_info, int64_t started_us);
// RFC 4180 CSV (fields with commas, quotes or line breaks quoted).
std::string io_report_csv(const io_check_report& r);
// io_check_YYYYMMDD_HHMMSS_mmm (UTC) of the start time, without extension;
// `n` > 1 adds "_n" (the n-th report started in the same millisecond).
std::string io_report_stem(int64_t started_us, int n = 1);
// "stopped (Disconnect) after 3 of 14 steps", "completed, 14 steps".
std::string io_report_end_text(const io_check_report& r);
// 2026-12-16T18:00:00Z
std::string io_report_date(int64_t started_us);
// "1.000" for a value, "-" for none.
std::string io_value_text(bool analog, const std::optional<double>& v);
