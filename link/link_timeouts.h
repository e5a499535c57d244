// The waits of the command link, in milliseconds, as one injectable table.
// The defaults are the device's documented times; tests shorten them.
#pragma once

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

// A copy of the table in force.
link_timeouts link_timeouts_get();
// Replaces the table (process-wide).
void link_timeouts_set(const link_timeouts& t);
