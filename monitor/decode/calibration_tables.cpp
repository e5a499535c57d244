/*
 * Holds the input and output calibration rows as constant tables and finds the row for a module
 * selector and a type code. Input rows list one or two requests, each with a first channel, a word
 * count and runs of channels that share a formula. Output rows list channel runs from CH01, each
 * with a range code taken from a slot or fixed. The small builders fill the group structs so that
 * each row stays on one line, and lookup scans a table in list order.
 */
#include "monitor/decode/calibration_tables.h"

#include <algorithm>

namespace {

// Values for a row's expansion flag: false rows serve the main module (selector 0), true rows
// serve the expansion modules (selector above 0).
constexpr bool main_module = false, expansion = true;

in_group span(uint8_t n, slot_index slot, bool x1000 = false)
{
    // S is taken later from the info reply's slot code at `slot`; the fixed span stays 0.
    return {n, in_formula::span_by_slot, x1000, slot, 0};
}
in_group span_of(uint8_t n, double s)
{
    // The slot is only a default here: span_fixed uses `s`, as in the RK4705 row, where 7.999 and
    // 18 alternate channel by channel.
    return {n, in_formula::span_fixed, false, I1, s};
}
in_group two_volt(uint8_t n, bool x1000 = false)
{
    return {n, in_formula::two_volt, x1000};
}
in_group table(uint8_t n, bool x1000 = false)
{
    return {n, in_formula::table, x1000};
}
in_group table_whole(uint8_t n)
{
    return {n, in_formula::table_whole};
}
in_group neutral(uint8_t n)
{
    return {n, in_formula::neutral};
}

// A request's groups add up to words / 2 channels: type 61 has 8 table, 8 neutral, 2 two-volt and
// 2 neutral channels, 20 in all, for its 40 words.
constexpr bool x1000 = true;

// Rows in the order of the module list; "double" is the two-volt formula.
const std::vector<in_row> input_rows = {
    {main_module, {39}, {{0, 4, {span(2, I1)}}}},
    {main_module, {12, 37, 62, 65, 88}, {{0, 8, {span(4, I1)}}}},
    {main_module, {35}, {{0, 12, {span(6, I1)}}}},
    {main_module, {40, 63}, {{0, 8, {span(2, I1), two_volt(2)}}}},
    {main_module, {41, 86}, {{0, 8, {two_volt(2), span(2, I1)}}}},
    {main_module, {15, 75, 83}, {{0, 16, {span(8, I1)}}}},
    {main_module, {33, 77}, {{0, 16, {span(6, I1), two_volt(2)}}}},
    {main_module, {28, 79}, {{0, 16, {two_volt(8)}}}},
    {main_module, {67, 74}, {{0, 32, {span(16, I1)}}}},
    {main_module, {73, 81}, {{0, 32, {two_volt(16)}}}},
    {main_module, {76}, {{0, 32, {span(8, I1), two_volt(8)}}}},
    {main_module, {61}, {{0, 40, {table(8), neutral(8), two_volt(2), neutral(2)}}}},
    {main_module, {80}, {{0, 40, {table(16), two_volt(4)}}}},
    {main_module, {89}, {{0, 34, {neutral(16), two_volt(1)}}}},
    {main_module, {121}, {{0, 40, {table(16, x1000), two_volt(4, x1000)}}}},
    {main_module, {122}, {{0, 32, {two_volt(16, x1000)}}}},
    {main_module, {126, 127, 128}, {{0, 16, {span(8, I1, x1000)}}}},
    {main_module, {129}, {{0, 32, {span(16, I1, x1000)}}}},
    {main_module, {130}, {{0, 32, {span(8, I1, x1000), two_volt(8, x1000)}}}},
    {main_module, {132, 136, 170}, {{0, 40, {table(8, x1000), neutral(8), two_volt(2, x1000), neutral(2)}}}},
    {main_module, {133, 137, 171}, {{0, 16, {two_volt(8, x1000)}}}},
    {main_module, {134}, {{0, 32, {span(8, I1, x1000), span(8, I2, x1000)}}, {16, 32, {span(8, I3, x1000), span(8, I4, x1000)}}}},
    {main_module, {135}, {{0, 32, {span(8, I1, x1000), span(8, I2, x1000)}}}},
    {main_module, {141}, {{0, 16, {span(6, I1, x1000), two_volt(2, x1000)}}}},
    {main_module, {142}, {{0, 32, {span(8, I1, x1000), neutral(8)}}, {16, 24, {table(8, x1000), two_volt(2, x1000), neutral(2)}}}},
    {main_module, {143}, {{0, 32, {span(16, I1, x1000)}}, {16, 24, {table(8, x1000), two_volt(2, x1000), neutral(2)}}}},
    {expansion, {5, 6, 20, 21}, {{0, 16, {span(8, I1)}}}},
    {expansion, {12, 26}, {{0, 16, {two_volt(8)}}}},
    // RK4705: fixed spans alternating channel by channel, not by slot code.
    {expansion, {82}, {{0, 16, {span_of(1, 7.999), span_of(1, 18), span_of(1, 7.999), span_of(1, 18),
                                 span_of(1, 7.999), span_of(1, 18), span_of(1, 7.999), span_of(1, 18)}}}},
    {expansion, {7, 22, 28}, {{0, 32, {span(16, I1)}}}},
    {expansion, {9, 30}, {{0, 32, {two_volt(16)}}}},
    {expansion, {8, 23}, {{0, 32, {span(8, I1), two_volt(8)}}}},
    {expansion, {10}, {{0, 40, {table_whole(8), neutral(8), two_volt(2), neutral(2)}}}},
    {expansion, {25}, {{0, 40, {table(8), neutral(8), two_volt(2), neutral(2)}}}},
    {expansion, {29}, {{0, 40, {table(16), two_volt(4)}}}},
    {expansion, {27}, {{0, 32, {span(16, I1)}}, {16, 32, {span(16, I1)}}}},
};

out_group by_slot(uint8_t n, slot_index slot)
{
    return {n, false, slot, 0};
}
// The range is fixed at `r`; Q1 only fills the slot field, which is meant for groups that are not
// fixed.
out_group range_of(uint8_t n, uint8_t r)
{
    return {n, true, Q1, r};
}

// Groups run from CH01: for type 128, CH01-CH04 take their range codes from slot Q3 and CH05-CH08
// from Q4. A trailing x1000 sets offset_x1000 for the whole row.
const std::vector<out_row> output_rows = {
    {main_module, {37, 40, 65, 88}, {by_slot(2, Q1)}},
    {main_module, {39, 64, 87}, {by_slot(4, Q1)}},
    {main_module, {15, 33}, {by_slot(4, Q1)}},
    {main_module, {36}, {by_slot(6, Q1)}},
    {main_module, {126, 141}, {by_slot(4, Q2)}, x1000},
    {main_module, {75, 78}, {by_slot(8, Q2)}},
    {main_module, {27, 68}, {by_slot(16, Q2)}},
    {main_module, {128, 131, 135, 136, 137, 170, 171}, {by_slot(4, Q3), by_slot(4, Q4)}, x1000},
    {expansion, {6, 15, 21, 24, 28}, {by_slot(4, Q3), by_slot(4, Q4)}},
    // RK4705: fixed range codes alternating channel by channel.
    {expansion, {82}, {range_of(1, 3), range_of(1, 1), range_of(1, 3), range_of(1, 1),
                       range_of(1, 3), range_of(1, 1), range_of(1, 3), range_of(1, 1)}},
};

template <class Row>
const Row* find_row(const std::vector<Row>& rows, int selection, uint8_t type)
{
    // Any selector above 0 looks in the expansion rows, and 0 or below looks in the main-module
    // rows. So type 12 gives a span row on the main module but a two-volt row on an expansion
    // module.
    const bool want_expansion = selection > 0;
    // List order decides: the first row whose flag matches and whose type list holds the type is
    // returned.
    for (const Row& r : rows)
        if (r.expansion == want_expansion && std::find(r.types.begin(), r.types.end(), type) != r.types.end())
            return &r;
    // Null when no row of that kind lists the type.
    return nullptr;
}

} // namespace

// A reference to the namespace-scope table, valid for the whole run.
const std::vector<in_row>& input_calibration_rows()
{
    return input_rows;
}

const std::vector<out_row>& output_calibration_rows()
{
    return output_rows;
}

const in_row* find_input_row(int selection, uint8_t type)
{
    return find_row(input_rows, selection, type);
}

const out_row* find_output_row(int selection, uint8_t type)
{
    return find_row(output_rows, selection, type);
}
