// The scenarios of capture_sessions, one a file by the side they play.
#pragma once

#include <cstdint>

constexpr uint32_t DEVICE_ADDR = 0x7F000002; // 127.0.0.2
constexpr uint32_t TOOL_ADDR = 0x7F000001;   // 127.0.0.1

// Counts a failed step (the program's exit status) and says which.
void check(bool ok, const char* what);

void module_scenario();
void bench_scenario();
