/*
 * Turns the MIN and MAX readings an operator enters per channel into calibration pairs (gain and
 * offset, each times 100000 as a 32-bit word) and builds the module requests from them. A table
 * row picked by selection and module type gives the channels, their groups and formulas; each
 * channel goes through read_channel, the input or output formula, then to_pair. Every request of a
 * plan is built before any is returned, and the first channel that cannot be turned into a pair
 * refuses the whole plan, naming that channel. The reset requests carry neutral pairs only.
 */
#include "monitor/decode/calibration_plan.h"

#include <cmath>

#include "monitor/decode/calibration_tables.h"
#include "ops/decode/scan_number.h"

namespace {

constexpr double pair_scale = 100000.0;

struct real_pair {
    double gain, offset;
};

// Why a channel could not be turned into a pair, or the pair.
struct channel_result {
    plan_verdict verdict = plan_verdict::ready;
    calibration_pair pair = neutral_pair;
};

// x 100000, cut toward zero, low 32 bits; the cut is defined only inside
// [-2^63, 2^63).
std::optional<int32_t> scaled_word(double v)
{
    constexpr double limit = 9223372036854775808.0;
    const double s = v * pair_scale;
    if (!std::isfinite(s) || s < -limit || s >= limit)
        return std::nullopt;
    // Going through int64 and then the low 32 bits wraps rather than saturates: 30000 scales to
    // 3000000000, which becomes -1294967296.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(s)) & 0xFFFFFFFFu));
}

channel_result to_pair(real_pair p, bool offset_x1000)
{
    const auto gain = scaled_word(p.gain);
    // With offset_x1000 an offset of 0.5 is sent as 50000000 instead of 50000.
    const auto offset = scaled_word(offset_x1000 ? p.offset * 1000.0 : p.offset);
    if (!gain || !offset)
        return {plan_verdict::out_of_range, neutral_pair};
    return {plan_verdict::ready, {*gain, *offset}};
}

// A channel's MIN and MAX - MIN, or the result it gets without them: the
// neutral pair when either edit is not a number, a refusal when MAX equals
// MIN (the formulas would divide by zero).
struct reading {
    double lo = 0, span = 0;
    std::optional<channel_result> early;
};

reading read_channel(const calibration_inputs& in, size_t channel)
{
    // A channel beyond the table or with an edit that is not a number is not an error: it gets the
    // neutral pair and the plan goes on.
    if (channel >= calibration_channels || !in.min[channel] || !in.max[channel])
        return {0, 0, channel_result{}};
    const double lo = *in.min[channel], hi = *in.max[channel];
    if (hi == lo)
        return {0, 0, channel_result{plan_verdict::min_equals_max, neutral_pair}};
    return {lo, hi - lo, std::nullopt};
}

// The span S that an input slot code selects; nothing for a code without one.
std::optional<double> span_for_code(uint8_t code)
{
    switch (code) {
    case 1: return 17.999;
    case 2: return 2.999;
    case 3: return 7.999;
    default: return std::nullopt;
    }
}

// One channel of a group; `k` counts the channels of the group from 0.
channel_result input_channel(const calibration_inputs& in, const in_group& g, size_t channel, size_t k)
{
    if (g.formula == in_formula::neutral)
        return {};
    double s = g.span;
    if (g.formula == in_formula::span_by_slot) {
        const auto code_span = span_for_code(in.slot_codes[g.slot]);
        // A slot code with no span leaves the channel neutral rather than refusing.
        if (!code_span)
            return {};
        s = *code_span;
    }
    const reading r = read_channel(in, channel);
    if (r.early)
        return *r.early;
    const double lo = r.lo, d = r.span;
    // A table formula with no table entry for `k` uses 0, so its gain is 0.
    const double kv = k < in.kv.size() ? in.kv[k] : 0.0;
    real_pair p{};
    switch (g.formula) {
    case in_formula::span_by_slot:
    case in_formula::span_fixed:
        // Slot code 2 with MIN 1 and MAX 2: gain 2.999, offset 2/2.999 - 1 = -0.33311, sent as
        // 299900 and -33311.
        p.gain = s / d;
        p.offset = 2 / p.gain - lo;
        break;
    case in_formula::two_volt:
        p.gain = 2 / d;
        p.offset = lo - 1 / p.gain;
        break;
    case in_formula::table:
        p.gain = kv / d / 1000;
        p.offset = lo;
        break;
    case in_formula::table_whole:
        p.gain = kv / d;
        p.offset = lo;
        break;
    case in_formula::neutral:
        break;
    }
    return to_pair(p, g.offset_x1000);
}

// The output formula by range code R.
channel_result output_channel(const calibration_inputs& in, uint8_t range, size_t channel, bool offset_x1000)
{
    const reading r = read_channel(in, channel);
    if (r.early)
        return *r.early;
    const double lo = r.lo, d = r.span;
    real_pair p{};
    // Range 1 with MIN 0 and MAX 4: gain 16/4 = 4, offset 0 - 2/4 = -0.5, sent as 400000 and
    // -50000.
    if (range == 3) {
        p.gain = 8 / d;
        p.offset = lo - 2 / p.gain;
    } else if (range == 1) {
        p.gain = 16 / d;
        p.offset = lo - 2 / p.gain;
    } else {
        p.gain = 3 / d;
        p.offset = lo - 1 / p.gain;
    }
    return to_pair(p, offset_x1000);
}

calibration_plan refusal(plan_verdict v, size_t channel)
{
    calibration_plan plan;
    plan.verdict = v;
    // The channel is reported counting from 1, so channel index 0 is named as channel 1.
    plan.channel = static_cast<int>(channel) + 1;
    return plan;
}

std::vector<calibration_pair> neutral_pairs(size_t n)
{
    return std::vector<calibration_pair>(n, neutral_pair);
}

} // namespace

std::optional<double> calibration_reading(std::string_view text)
{
    text = text.substr(0, 128);
    // Only the text before the first space is scanned, so "1.25 V" reads as 1.25; without a space
    // the whole cut text is scanned.
    return scan_double(text.substr(0, text.find(' ')));
}

calibration_plan plan_input_calibration(const calibration_inputs& in)
{
    const in_row* row = find_input_row(in.selection, in.module_type);
    if (!row)
        return {};
    calibration_plan plan;
    plan.verdict = plan_verdict::ready;
    // Every request is built before any is sent, so a refusal anywhere
    // leaves the module untouched.
    for (const in_request& rq : row->requests) {
        std::vector<calibration_pair> pairs;
        // Channel numbers run on across the request's groups from its first channel, so a refusal
        // names the absolute channel.
        size_t channel = rq.first;
        for (const in_group& g : rq.groups) {
            for (size_t k = 0; k < g.channels; ++k, ++channel) {
                const channel_result r = input_channel(in, g, channel, k);
                if (r.verdict != plan_verdict::ready)
                    return refusal(r.verdict, channel);
                pairs.push_back(r.pair);
            }
        }
        plan.requests.push_back(ai_calibration_request(in.selection, rq.first, pairs));
    }
    return plan;
}

calibration_plan plan_output_calibration(const calibration_inputs& in)
{
    const out_row* row = find_output_row(in.selection, in.module_type);
    if (!row)
        return {};
    std::vector<calibration_pair> pairs;
    size_t channel = 0;
    for (const out_group& g : row->groups) {
        // A fixed group uses the row's range; otherwise the range is the slot code the user chose
        // for that slot.
        const uint8_t range = g.fixed ? g.range : in.slot_codes[g.slot];
        for (size_t k = 0; k < g.channels; ++k, ++channel) {
            const channel_result r = output_channel(in, range, channel, row->offset_x1000);
            if (r.verdict != plan_verdict::ready)
                return refusal(r.verdict, channel);
            pairs.push_back(r.pair);
        }
    }
    calibration_plan plan;
    plan.verdict = plan_verdict::ready;
    plan.requests.push_back(aq_calibration_request(in.selection, pairs));
    return plan;
}

std::array<payload_bytes, 2> adc_reset_requests(int selection)
{
    const auto pairs = neutral_pairs(16);
    // Two requests of 16 neutral pairs, starting at channels 0 and 16, cover 32 input channels.
    return {ai_calibration_request(selection, 0, pairs), ai_calibration_request(selection, 16, pairs)};
}

payload_bytes output_reset_request(int selection, uint8_t module_type)
{
    // Module types 27 and 68 get 16 neutral output pairs; every other type gets 8.
    const size_t n = module_type == 27 || module_type == 68 ? 16 : 8;
    return aq_calibration_request(selection, neutral_pairs(n));
}
