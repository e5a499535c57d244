// Calibration plans: the request bytes a click produces for a module type,
// its slot codes and the readings of the min and max edits.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "monitor/decode/calibration_plan.h"
#include "monitor/decode/calibration_tables.h"

namespace {

using bytes = std::vector<uint8_t>;

int32_t word_at(const bytes& p, size_t at)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[at]) << 24 | static_cast<uint32_t>(p[at + 1]) << 16 |
                                static_cast<uint32_t>(p[at + 2]) << 8 | p[at + 3]);
}

// The pairs of a calibration request, after `header` bytes (type, length and
// the selection prefix, first channel, word count).
std::vector<calibration_pair> pairs_of(const bytes& p, size_t header)
{
    std::vector<calibration_pair> out;
    for (size_t at = header; at + 8 <= p.size(); at += 8)
        out.push_back({word_at(p, at), word_at(p, at + 4)});
    return out;
}

calibration_inputs readings(int selection, uint8_t type, double lo, double hi)
{
    calibration_inputs in;
    in.selection = selection;
    in.module_type = type;
    for (size_t c = 0; c < calibration_channels; ++c) {
        in.min[c] = lo;
        in.max[c] = hi;
    }
    in.kv.fill(2768.472);
    return in;
}

int32_t scaled(double v)
{
    return static_cast<int32_t>(static_cast<int64_t>(v * 100000.0));
}

TEST(CalibrationPlan, WorkedExampleOfType35)
{
    calibration_inputs in = readings(0, 35, 2.0, 10.0);
    in.slot_codes[I1] = 3;
    const calibration_plan plan = plan_input_calibration(in);
    ASSERT_EQ(plan.verdict, plan_verdict::ready);
    ASSERT_EQ(plan.requests.size(), 1u);
    const bytes& p = plan.requests[0];
    ASSERT_EQ(p.size(), 2u + 50u);
    EXPECT_EQ(bytes(p.begin(), p.begin() + 4), (bytes{0x17, 0x32, 0x00, 0x0C}));
    const auto pairs = pairs_of(p, 4);
    ASSERT_EQ(pairs.size(), 6u);
    EXPECT_EQ(pairs[0].gain, 99987);
    EXPECT_EQ(pairs[0].offset, 25);

    in.slot_codes[I1] = 5; // no span for code 5: every channel neutral
    for (const calibration_pair& c : pairs_of(plan_input_calibration(in).requests.at(0), 4)) {
        EXPECT_EQ(c.gain, 100000);
        EXPECT_EQ(c.offset, 0);
    }
}

// Every row's groups fill exactly the w / 2 channels of its request, and no
// type appears twice for the same kind of module.
TEST(CalibrationTables, RowsAreConsistent)
{
    std::set<std::pair<bool, int>> seen;
    for (const in_row& r : input_calibration_rows()) {
        for (uint8_t t : r.types)
            EXPECT_TRUE(seen.insert({r.expansion, t}).second) << "input type " << int(t);
        for (const in_request& rq : r.requests) {
            size_t n = 0;
            for (const in_group& g : rq.groups)
                n += g.channels;
            EXPECT_EQ(n * 2, rq.words) << "input type " << int(r.types[0]);
            EXPECT_LE(rq.first + n, calibration_channels);
        }
    }
    seen.clear();
    for (const out_row& r : output_calibration_rows())
        for (uint8_t t : r.types)
            EXPECT_TRUE(seen.insert({r.expansion, t}).second) << "output type " << int(t);
}

struct shape_case {
    int selection;
    uint8_t type;
    std::vector<bytes> heads; // first bytes of each request
};

TEST(CalibrationPlan, RequestShapesByModuleType)
{
    const shape_case cases[] = {
        {0, 39, {{23, 18, 0, 4}}},
        {0, 89, {{23, 138, 0, 34}}},
        {0, 61, {{23, 162, 0, 40}}},
        {0, 134, {{23, 130, 0, 32}, {23, 130, 16, 32}}},
        {0, 142, {{23, 130, 0, 32}, {23, 98, 16, 24}}},
        {3, 82, {{33, 68, 2, 1, 0, 16}}},
        {1, 27, {{33, 132, 0, 1, 0, 32}, {33, 132, 0, 1, 16, 32}}},
        {0, 5, {}},  // an expansion type on the main module: no row
        {2, 35, {}}, // a main type on an expansion module: no row
    };
    for (const shape_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "selection " << c.selection << " type " << int(c.type));
        calibration_inputs in = readings(c.selection, c.type, 1.0, 5.0);
        in.slot_codes.fill(1);
        const calibration_plan plan = plan_input_calibration(in);
        if (c.heads.empty()) {
            EXPECT_EQ(plan.verdict, plan_verdict::no_row);
            EXPECT_TRUE(plan.requests.empty());
            continue;
        }
        ASSERT_EQ(plan.verdict, plan_verdict::ready);
        ASSERT_EQ(plan.requests.size(), c.heads.size());
        for (size_t i = 0; i < c.heads.size(); ++i) {
            const bytes& p = plan.requests[i];
            ASSERT_GE(p.size(), c.heads[i].size());
            EXPECT_EQ(bytes(p.begin(), p.begin() + static_cast<long>(c.heads[i].size())), c.heads[i]);
            EXPECT_EQ(p[1], p.size() - 2) << "length byte";
        }
    }
}

// Each of I1..I4 is read from its own position of the slot codes: with a
// distinct code per index, type 134's four groups get four different spans.
TEST(CalibrationPlan, SlotCodesPickTheSpanOfTheirGroup)
{
    calibration_inputs in = readings(0, 134, 0.0, 1.0);
    in.slot_codes = {1, 9, 2, 9, 3, 9, 7, 9}; // I1=1, I2=2, I3=3, I4=7 (no span)
    const calibration_plan plan = plan_input_calibration(in);
    ASSERT_EQ(plan.requests.size(), 2u);
    const auto first = pairs_of(plan.requests[0], 4), second = pairs_of(plan.requests[1], 4);
    ASSERT_EQ(first.size(), 16u);
    ASSERT_EQ(second.size(), 16u);
    // Span S over MAX - MIN = 1; offset (2 / S - 0) x 1000.
    auto span_pair = [](double s) { return calibration_pair{scaled(s), scaled(2 / s * 1000)}; };
    const calibration_pair want[4] = {span_pair(17.999), span_pair(2.999), span_pair(7.999), neutral_pair};
    for (size_t c = 0; c < 32; ++c) {
        const calibration_pair& got = c < 16 ? first[c] : second[c - 16];
        EXPECT_EQ(got.gain, want[c / 8].gain) << "CH" << c + 1;
        EXPECT_EQ(got.offset, want[c / 8].offset) << "CH" << c + 1;
    }

    // Output ranges: Q3 for CH01-04, Q4 for CH05-08 (type 128); the I codes
    // and the other Q codes play no part.
    calibration_inputs out = readings(0, 128, 0.0, 2.0);
    out.slot_codes = {0, 0, 0, 0, 0, 3, 0, 1};
    const auto q = pairs_of(plan_output_calibration(out).requests.at(0), 4);
    ASSERT_EQ(q.size(), 8u);
    for (size_t c = 0; c < 8; ++c) {
        const double gain = (c < 4 ? 8.0 : 16.0) / 2.0;
        EXPECT_EQ(q[c].gain, scaled(gain)) << "CH" << c + 1;
        EXPECT_EQ(q[c].offset, scaled((0 - 2 / gain) * 1000)) << "CH" << c + 1;
    }
}

TEST(CalibrationPlan, FormulasOfTheTableRows)
{
    // Type 61: CH01-08 table with K from entries 0-7, CH09-16 neutral,
    // CH17-18 two-volt, CH19-20 neutral.
    calibration_inputs in = readings(0, 61, 1.0, 3.0);
    for (size_t k = 0; k < 16; ++k)
        in.kv[k] = 1000.0 * static_cast<double>(k + 1);
    const auto pairs = pairs_of(plan_input_calibration(in).requests.at(0), 4);
    ASSERT_EQ(pairs.size(), 20u);
    for (size_t c = 0; c < 8; ++c) {
        EXPECT_EQ(pairs[c].gain, scaled(in.kv[c] / 2.0 / 1000)) << c;
        EXPECT_EQ(pairs[c].offset, scaled(1.0)) << c;
    }
    for (size_t c : {8u, 15u, 18u, 19u}) {
        EXPECT_EQ(pairs[c].gain, 100000) << c;
        EXPECT_EQ(pairs[c].offset, 0) << c;
    }
    EXPECT_EQ(pairs[16].gain, scaled(1.0));
    EXPECT_EQ(pairs[16].offset, scaled(1.0 - 1.0));

    // Expansion type 10: the table formula without the division by 1000.
    calibration_inputs whole = in;
    whole.selection = 1;
    whole.module_type = 10;
    EXPECT_EQ(pairs_of(plan_input_calibration(whole).requests.at(0), 6)[2].gain, scaled(in.kv[2] / 2.0));

    // Expansion type 82 on M3: fixed spans 7.999 and 18 alternating.
    calibration_inputs rk = readings(3, 82, 0.0, 2.0);
    const auto alt = pairs_of(plan_input_calibration(rk).requests.at(0), 6);
    ASSERT_EQ(alt.size(), 8u);
    for (size_t c = 0; c < 8; ++c)
        EXPECT_EQ(alt[c].gain, scaled((c % 2 ? 18.0 : 7.999) / 2.0)) << c;

    // Output of expansion 82: R = 3 on odd channels, R = 1 on even ones;
    // a range code without a formula of its own uses 3 / (MAX - MIN).
    const auto out82 = pairs_of(plan_output_calibration(rk).requests.at(0), 6);
    EXPECT_EQ(out82[0].gain, scaled(4.0));
    EXPECT_EQ(out82[1].gain, scaled(8.0));
    calibration_inputs other = readings(0, 36, 0.0, 2.0);
    other.slot_codes[Q1] = 2;
    const auto out36 = pairs_of(plan_output_calibration(other).requests.at(0), 4);
    ASSERT_EQ(out36.size(), 6u);
    EXPECT_EQ(out36[0].gain, scaled(1.5));
    EXPECT_EQ(out36[0].offset, scaled(0 - 1 / 1.5));
}

TEST(CalibrationPlan, UnreadableAndEqualReadings)
{
    calibration_inputs in = readings(0, 35, 2.0, 10.0);
    in.slot_codes[I1] = 1;
    in.min[2] = std::nullopt; // CH03 min is not a number: neutral pair
    const auto pairs = pairs_of(plan_input_calibration(in).requests.at(0), 4);
    EXPECT_EQ(pairs[2].gain, 100000);
    EXPECT_EQ(pairs[2].offset, 0);
    EXPECT_NE(pairs[1].gain, 100000);

    in.max[4] = 2.0; // CH05 MAX = MIN: refused, nothing to send
    const calibration_plan refused = plan_input_calibration(in);
    EXPECT_EQ(refused.verdict, plan_verdict::min_equals_max);
    EXPECT_EQ(refused.channel, 5);
    EXPECT_TRUE(refused.requests.empty());

    // A refusal in the second request of a two-request row stops both.
    calibration_inputs two = readings(0, 134, 0.0, 1.0);
    two.slot_codes.fill(1);
    two.min[20] = two.max[20] = 3.0;
    const calibration_plan second = plan_input_calibration(two);
    EXPECT_EQ(second.verdict, plan_verdict::min_equals_max);
    EXPECT_EQ(second.channel, 21);
    EXPECT_TRUE(second.requests.empty());

    // A neutral group never looks at its readings.
    calibration_inputs neutral = readings(0, 89, 1.0, 1.0);
    neutral.min[16] = 0.0;
    EXPECT_EQ(plan_input_calibration(neutral).verdict, plan_verdict::ready);

    // Outputs refuse equal readings too.
    calibration_inputs out = readings(0, 37, 4.0, 4.0);
    const calibration_plan o = plan_output_calibration(out);
    EXPECT_EQ(o.verdict, plan_verdict::min_equals_max);
    EXPECT_EQ(o.channel, 1);
}

TEST(CalibrationPlan, ValuesBeyondTheCutAreRefused)
{
    // MAX - MIN so small that the gain exceeds 64 bits once scaled.
    calibration_inputs in = readings(0, 28, 0.0, 1e-300);
    const calibration_plan tiny = plan_input_calibration(in);
    EXPECT_EQ(tiny.verdict, plan_verdict::out_of_range);
    EXPECT_EQ(tiny.channel, 1);

    // An infinite reading gives a non-finite offset.
    in = readings(0, 28, 0.0, 1.0);
    in.max[3] = HUGE_VAL;
    EXPECT_EQ(plan_input_calibration(in).verdict, plan_verdict::out_of_range);

    // Offsets x 1000 beyond 32 bits but inside 64 bits keep their low 32 bits.
    in = readings(0, 133, 30000.0, 30002.0);
    const auto p = pairs_of(plan_input_calibration(in).requests.at(0), 4);
    const int64_t want = static_cast<int64_t>((30000.0 - 1 / (2.0 / 2.0)) * 1000 * 100000);
    EXPECT_EQ(p[0].offset, static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(want) & 0xFFFFFFFFu)));
}

TEST(CalibrationPlan, ReadingsAndResets)
{
    EXPECT_EQ(calibration_reading("2.5"), 2.5);
    EXPECT_EQ(calibration_reading("2.5 7"), 2.5);
    EXPECT_FALSE(calibration_reading(" 2.5")); // cut at its first blank: nothing left
    EXPECT_FALSE(calibration_reading("abc"));

    const auto resets = adc_reset_requests(0);
    EXPECT_EQ(bytes(resets[0].begin(), resets[0].begin() + 4), (bytes{23, 130, 0, 32}));
    EXPECT_EQ(bytes(resets[1].begin(), resets[1].begin() + 4), (bytes{23, 130, 16, 32}));
    const auto sub = adc_reset_requests(2);
    EXPECT_EQ(bytes(sub[1].begin(), sub[1].begin() + 6), (bytes{33, 132, 1, 1, 16, 32}));
    for (const calibration_pair& c : pairs_of(resets[1], 4)) {
        EXPECT_EQ(c.gain, 100000);
        EXPECT_EQ(c.offset, 0);
    }
    const bytes reset68 = output_reset_request(0, 68);
    EXPECT_EQ(reset68.size(), 2u + 2u + 16u * 8u);
    EXPECT_EQ(bytes(reset68.begin(), reset68.begin() + 4), (bytes{22, 130, 0, 32}));
    const bytes sub_reset = output_reset_request(1, 5);
    EXPECT_EQ(bytes(sub_reset.begin(), sub_reset.begin() + 6), (bytes{32, 68, 0, 1, 0, 16}));
}

} // namespace
