// What the file tests of each system share: ways to make a replace fail,
// each of which must keep the old file whole and leave no temporary.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/files.h"

namespace files_test {

inline const std::string FAILURE_OLD_CONTENT = "old settings";

struct failure_case {
    const char* name;
    std::function<fs::path(const fs::path&)> prepare; // returns the target
    std::function<void(const fs::path&)> undo;         // given the folder
};

std::string read_all(const fs::path& f);
void write_file(const fs::path& f, const std::string& s);
size_t entries_in(const fs::path& dir);
void check_failures_keep_the_old_file(const std::vector<failure_case>& cases);

// The running test program's file name.
extern const char* const RUNNING_TEST_PROGRAM;

} // namespace files_test
