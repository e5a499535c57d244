// What the loopback check's tests share: the plan they run (the default
// wiring, short step deadlines), the simulated module wired the same way,
// and a CSV reader for the report.
#pragma once

#include <string>
#include <vector>

#include "monitor/iocheck/io_check_plan.h"
#include "tests/sim/sim_monitor_module.h"

namespace montest {

// io_plan_default() with a step deadline short enough for a faulty run.
io_check_plan test_plan();
// Loopback on, Q0n -> DI0n and AQ0n -> CH0n for n = 1..8, no faults.
void wire_loopback_state(sim::mon_loopback& l);
void wire_loopback(sim::monitor_module& m);
// RFC 4180 rows (quoted fields, doubled quotes, CRLF).
std::vector<std::vector<std::string>> parse_csv(const std::string& text);
// The count of "/Type /Page" objects (not /Pages) in a PDF file's bytes.
int pdf_page_count(const std::string& bytes);

} // namespace montest
