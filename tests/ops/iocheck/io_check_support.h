// What the loopback check's tests share: the plan they run (the default
// wiring, short step deadlines), the simulated module wired the same way,
// and a CSV reader for the report.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "ops/iocheck/io_check_plan.h"
#include "tests/sim/sim_monitor_module.h"

namespace montest {

// The simulated module's fast I/O cycle for the tests (10-20 ms a push),
// and a settle time and deadline that fit it with room for a loaded machine.
constexpr auto TEST_CYCLE_MIN = std::chrono::milliseconds(10), TEST_CYCLE_MAX = std::chrono::milliseconds(20);
constexpr int TEST_SETTLE_MS = 150, TEST_DEADLINE_MS = 600;
// io_plan_default() with the settle time and a step deadline short enough
// for a faulty run.
io_check_plan test_plan();
// Loopback on, Q0n -> DI0n and AQ0n -> CH0n for n = 1..8, no faults.
void wire_loopback_state(sim::mon_loopback& l);
void wire_loopback(sim::monitor_module& m);
// A plug shifted by one terminal over the first `digital` and `analog`
// channels: Q01 -> DI02, ..., the last -> DI01 (AQ -> CH alike).
void wire_shifted_state(sim::mon_loopback& l, int digital, int analog);
// RFC 4180 rows (quoted fields, doubled quotes, CRLF).
std::vector<std::vector<std::string>> parse_csv(const std::string& text);
// Every frame `rec` received over all its connections, once at least `n`
// have come (false in *arrived when they did not within `limit`), after a
// short quiet time so that one too many would show.
std::vector<sim::bytes> frames_after(const sim::recorder& rec, size_t n, std::chrono::seconds limit, bool* arrived);
// The count of "/Type /Page" objects (not /Pages) in a PDF file's bytes.
int pdf_page_count(const std::string& bytes);

} // namespace montest
