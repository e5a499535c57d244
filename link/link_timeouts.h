// The settings of a command-link connection: its waits, in milliseconds,
// and where the files a device pushes land. Each connection carries a copy;
// the defaults are the device's documented times, the programs build the
// value at start-up and tests pass their own (shorter waits, a temporary
// folder).
#pragma once

#include <filesystem>

struct link_timeouts {
    int run_line_ms = 1200 * 1000;
    int file_start_ms = 256 * 1000;
    int file_data_ms = 100 * 1000;  // after each chunk
    int file_end_ms = 300 * 1000;
    int restart_ms = 3 * 1000;      // restart after a patch
    int change_password_ms = 10 * 1000;
    int query_login_ms = 10 * 1000;
    int login_ms = 10 * 1000;
    int image_start_ms = 16 * 1000;
    int image_data_ms = 10 * 1000;  // after each piece
    int image_check_ms = 2000 * 1000;
    int device_info_ms = 3 * 1000;
};

struct link_options {
    link_timeouts timeouts;
    // Root of pushed files; empty: <data folder>/recv.
    std::filesystem::path pushed_root;
};
