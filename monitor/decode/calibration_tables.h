// Which channels of a module type are calibrated, with which formula and in
// which requests: the input and output calibration rows held as data. The
// calculation that turns a row and the page's readings into request bytes is
// in calibration_plan.
#pragma once

#include <cstdint>
#include <vector>

// Index of a slot code in the info reply's order I1, Q1, I2, Q2, I3, Q3, I4, Q4.
enum slot_index : uint8_t { I1 = 0, Q1 = 1, I2 = 2, Q2 = 3, I3 = 4, Q3 = 5, I4 = 6, Q4 = 7 };

enum class in_formula : uint8_t {
    span_by_slot, // gain S / (MAX - MIN), offset 2 / gain - MIN; S from a slot code
    span_fixed,   // the same with a fixed S
    two_volt,     // "double": gain 2 / (MAX - MIN), offset MIN - 1 / gain
    table,        // gain K / (MAX - MIN) / 1000, offset MIN
    table_whole,  // gain K / (MAX - MIN), offset MIN
    neutral,      // gain 1, offset 0
};

// Consecutive channels sharing one formula. A table group takes K from
// kv_values counting from entry 0 at its first channel.
struct in_group {
    uint8_t channels;
    in_formula formula;
    bool offset_x1000 = false;
    slot_index slot = I1; // span_by_slot
    double span = 0;      // span_fixed
};

// One request: its first channel (0-based) and word count w as the module
// expects them, and the groups of its w / 2 channels in channel order.
struct in_request {
    uint8_t first;
    uint8_t words;
    std::vector<in_group> groups;
};

struct in_row {
    bool expansion; // a row for M1..M6, else for the main module
    std::vector<uint8_t> types;
    std::vector<in_request> requests;
};

// Output channels: the range code R comes from a slot code, or is fixed.
struct out_group {
    uint8_t channels;
    bool fixed = false;
    slot_index slot = Q1; // when not fixed
    uint8_t range = 0;    // when fixed
};

struct out_row {
    bool expansion;
    std::vector<uint8_t> types;
    std::vector<out_group> groups; // from CH01 on
    bool offset_x1000 = false;
};

const std::vector<in_row>& input_calibration_rows();
const std::vector<out_row>& output_calibration_rows();

// The row for the module selector (0 main, 1..6 expansion) and type, or null.
const in_row* find_input_row(int selection, uint8_t type);
const out_row* find_output_row(int selection, uint8_t type);
