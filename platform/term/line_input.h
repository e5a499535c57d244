// The line reading shared by read_line_without_echo on every system.
#pragma once

#include <cstddef>

// Reads standard input a byte at a time up to '\n', '\r' or its end,
// keeping at most cap - 1 bytes in buf; *len is the count kept. true when a
// line ended (not the input).
bool read_line_kept(char* buf, size_t cap, size_t* len);
