// Which values of a frame go to which analog channels, per module type: the
// tables of the analog and temperature decoders as data. A rule lists
// module types and up to three blocks; a block is a run of values of one
// shape into consecutive channels.
#pragma once

#include <cstdint>
#include <vector>

enum class value_shape : uint8_t {
    milli,    // int16 / 1000, "%.3f,", logged
    tenth,    // int16 / 10, "%.1f,", logged
    fiftieth, // int16 / 50, "%.1f,", logged
    count32,  // int32, "%d,", logged
    extra,    // int16 / 1000, "%f", not logged
    sample,   // int32 / 100000, "%.4f", not logged
    zero,     // the sample text of 0, no value read
};

constexpr int COUNTED = -1; // the block's length is the frame's count byte

struct value_block {
    value_shape shape;
    int channel;             // first channel, 0-based; added to the first-index byte when from_first
    int count;               // values, or COUNTED
    int source = -1;         // sample index of the first value; -1: the values after the previous block
    bool from_first = false; // channel counts from the frame's first-index byte
};

struct value_rule {
    std::vector<uint8_t> types;
    std::vector<value_block> blocks;
};

// The rule for a module type in one of the tables below, or null.
const value_rule* find_value_rule(const std::vector<value_rule>& rules, uint8_t type);

extern const std::vector<value_rule> main_ai_rules;
extern const std::vector<value_rule> main_temperature_rules;
extern const std::vector<value_rule> main_sample_rules;
extern const std::vector<value_rule> sub_ai_rules;
extern const std::vector<value_rule> sub_temperature_rules;
extern const std::vector<value_rule> sub_sample_rules;
