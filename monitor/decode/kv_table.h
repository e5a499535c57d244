// Thermocouple tables: the KV row of the analog page holds one value per
// channel CH01-CH16, loaded from a text file of one number a line, each
// multiplied by the factor of the table in use.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <string_view>

constexpr size_t kv_entries = 16;
constexpr double kv_initial_value = 2768.472;
// A table file is read only when it holds 1 to 1023 bytes.
constexpr size_t kv_file_limit = 1024;

struct kv_table_kind {
    char state;           // 'K' (K/J/E/N/T), 'C', 'R' (R/S) or 'B'
    const char* file;     // in the data folder
    double factor;
    const char* caption;  // of the table button
};

// The table for a state; anything unknown is the K table.
const kv_table_kind& kv_table_for(char state);
// The table the button moves on to: K, C, R, B, then K again.
const kv_table_kind& kv_table_after(char state);

struct kv_load_result {
    size_t loaded = 0;           // entries 0 .. loaded-1 were replaced
};

// Parses the file's bytes into `values` (entries the file does not reach
// keep theirs): one number a line read with "%lf" after blanks, times
// `factor`. Blank lines are passed over without using up an entry; a line
// with no number, or one whose product is not finite, ends the load. A text
// of 0 or of kv_file_limit bytes or more changes nothing.
kv_load_result kv_parse(std::string_view file_bytes, double factor, std::array<double, kv_entries>& values);
