// A program started in the background, for tests and benchmarks that must
// act while it runs (ask it to stop, watch a simulated device meanwhile):
// standard input from the null device, standard output and error into
// files (or the null device), and a wait that is always bounded.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace testsupport {

// Where output goes when a test does not keep it.
extern const char* const NULL_DEVICE;

// Starts argv[0] with the arguments and this process's environment. The
// process id, or -1.
process_id spawn_program(std::vector<std::string> words, const std::string& out_file = NULL_DEVICE,
                         const std::string& err_file = NULL_DEVICE);

// Waits for the program to end, at most `limit` (then it is killed). Its
// exit status, or -1 when it did not exit by itself within the limit or
// died of a signal.
int wait_program(process_id pid, std::chrono::milliseconds limit);

} // namespace testsupport
