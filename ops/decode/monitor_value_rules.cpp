/*
 * Holds per-module-type tables that map the values of analog, temperature and sample frames onto
 * channels. Small helpers fill the value_block fields so that each table row reads as shape,
 * channel and count. find_value_rule scans one table in order and returns the first rule that
 * lists the type. If a type appeared in two rules of the same table, the later rule would never be
 * used. The tables are static vectors, so a returned pointer stays valid for the program's
 * lifetime.
 */
#include "ops/decode/monitor_value_rules.h"

#include <algorithm>

namespace {
using vs = value_shape;

// The length comes from the frame's count byte, and source -1 takes the values right after the
// previous block.
value_block counted(vs s, int channel, bool from_first = false)
{
    // With from_first, the frame's first-index byte is added to channel. For example, type 86 uses
    // channel 2, so a first-index byte of 3 writes from channel 5.
    return {s, channel, COUNTED, -1, from_first};
}
// Values are read consecutively from the frame even when channels skip. For example, the
// temperature rule for 61 reads 8 tenths into channels 0-7. It then reads the next 2 fiftieths
// into 16-17 and the next 2 extras into 20-21.
value_block fixed(vs s, int channel, int count)
{
    return {s, channel, count, -1, false};
}
// Samples k .. k+count-1 into channel.. (0-based).
value_block samples(int k, int channel, int count)
{
    // Here the source index is given explicitly. For example, samples(16, 16, 2) puts samples 16
    // and 17 into channels 16 and 17 (CH17, CH18).
    return {vs::sample, channel, count, k, false};
}
value_block zeros(int channel, int count)
{
    // The zero shape reads nothing, so it consumes no values and only writes the zero sample text
    // into count channels.
    return {vs::zero, channel, count, -1, false};
}
} // namespace

const value_rule* find_value_rule(const std::vector<value_rule>& rules, uint8_t type)
{
    // This is a linear search, and the first rule listing the type wins. Sub-AI type 10 finds a
    // rule with no blocks, which differs from getting null for an unknown type.
    for (const value_rule& r : rules)
        if (std::find(r.types.begin(), r.types.end(), type) != r.types.end())
            return &r;
    return nullptr;
}

// MOD_PUSH_AI and MOD_RSP_WEIGHTS of the main module.
const std::vector<value_rule> main_ai_rules = {
    {{12, 15, 33, 35, 37, 39, 40, 41, 62, 63, 65, 67, 74, 75, 76, 77, 83, 88, 126, 127, 128, 129, 130, 134, 135, 141,
      142, 143},
     {counted(vs::milli, 0, true)}},
    {{86}, {counted(vs::milli, 2, true)}},
    {{85}, {fixed(vs::count32, 0, 2)}},
    {{89}, {fixed(vs::count32, 0, 4)}},
};

// MOD_PUSH_TEMPERATURE of the main module.
const std::vector<value_rule> main_temperature_rules = {
    {{28, 73, 79, 81}, {counted(vs::fiftieth, 0)}},
    {{77}, {counted(vs::fiftieth, 6)}},
    {{76}, {counted(vs::fiftieth, 8)}},
    {{40, 41}, {counted(vs::fiftieth, 2)}},
    {{86}, {fixed(vs::fiftieth, 0, 2)}},
    {{63}, {fixed(vs::fiftieth, 2, 2)}},
    {{33, 141}, {fixed(vs::fiftieth, 6, 2)}},
    {{89}, {fixed(vs::fiftieth, 16, 1)}},
    {{133, 137, 171}, {fixed(vs::fiftieth, 0, 8)}},
    {{130}, {fixed(vs::fiftieth, 8, 8)}},
    {{122}, {fixed(vs::fiftieth, 0, 16)}},
    {{61, 132, 136, 170}, {fixed(vs::tenth, 0, 8), fixed(vs::fiftieth, 16, 2), fixed(vs::extra, 20, 2)}},
    {{80, 121}, {fixed(vs::tenth, 0, 16), fixed(vs::fiftieth, 16, 4), fixed(vs::extra, 20, 4)}},
    {{142, 143}, {fixed(vs::tenth, 16, 8), fixed(vs::fiftieth, 24, 2), fixed(vs::extra, 28, 2)}},
};

// MOD_RSP_SAMPLES.
const std::vector<value_rule> main_sample_rules = {
    {{39, 65, 88}, {samples(0, 0, 2)}},
    {{12, 37, 40, 41, 62, 63, 86}, {samples(0, 0, 4)}},
    {{35}, {samples(0, 0, 6)}},
    {{15, 28, 33, 75, 77, 79, 83, 126, 127, 128, 133, 137, 141, 171}, {samples(0, 0, 8)}},
    {{67, 73, 74, 76, 81, 122, 129, 130, 135}, {samples(0, 0, 16)}},
    {{80, 121}, {samples(0, 0, 24)}},
    {{143}, {samples(0, 0, 26)}},
    {{134}, {samples(0, 0, 32)}},
    {{89}, {samples(16, 16, 1)}},
    {{61}, {samples(0, 0, 8), samples(16, 16, 2), samples(20, 20, 2)}},
    {{132, 136, 170}, {samples(0, 0, 8), zeros(8, 8), samples(16, 16, 2)}},
    {{142}, {samples(0, 0, 8), zeros(8, 8), samples(16, 16, 10)}},
};

// MOD_PUSH_SUB_AI; type 10 is known and shows nothing.
const std::vector<value_rule> sub_ai_rules = {
    {{5, 6, 7, 8, 20, 21, 22, 23, 27, 28, 82}, {counted(vs::milli, 0, true)}},
    {{10}, {}},
};

// MOD_PUSH_SUB_TEMPERATURE.
const std::vector<value_rule> sub_temperature_rules = {
    {{12, 26}, {fixed(vs::fiftieth, 0, 8)}},
    {{8, 23}, {fixed(vs::fiftieth, 8, 8)}},
    {{9, 30}, {fixed(vs::fiftieth, 0, 16)}},
    {{10, 25}, {fixed(vs::tenth, 0, 8), fixed(vs::fiftieth, 16, 2), fixed(vs::extra, 20, 2)}},
    {{29}, {fixed(vs::tenth, 0, 16), fixed(vs::fiftieth, 16, 4), fixed(vs::extra, 20, 4)}},
};

// MOD_RSP_SUB_SAMPLES.
const std::vector<value_rule> sub_sample_rules = {
    {{5, 6, 12, 20, 21, 26, 82}, {samples(0, 0, 8)}},
    {{7, 8, 22, 23, 28, 30}, {samples(0, 0, 16)}},
    {{29}, {samples(0, 0, 24)}},
    {{27}, {samples(0, 0, 32)}},
    {{10, 25}, {samples(0, 0, 8), samples(16, 16, 2), samples(20, 20, 2)}},
};
