// The trend chart's model: the reduction to pixel columns keeps every
// column's extremes, the span and marker CSV hold exactly the frames inside,
// and the rings stay within their capacity.
#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "monitor/trend/trend_model.h"

namespace {

using values = std::array<std::optional<double>, TREND_CHANNELS>;

values ramp(int i)
{
    values v;
    for (size_t c = 0; c < TREND_CHANNELS; ++c)
        v[c] = std::sin(i * 0.01 + static_cast<double>(c));
    return v;
}

constexpr int64_t T0 = 1781611200000000; // 2026-06-16T12:00:00Z

TEST(TrendModel, EveryColumnKeepsTheExtremesOfItsFramesSpikesIncluded)
{
    // The ring wraps (50,000 frames into 30,016 slots): blocks and raw runs
    // meet at the wrap as well as at the columns' edges.
    trend_model m(30000);
    std::vector<values> sent;
    for (int i = 0; i < 50000; ++i) {
        values v = ramp(i);
        if (i % 997 == 0)
            v[3] = 40.0; // one-frame spike
        if (i % 1499 == 0)
            v[5] = -40.0;
        if (i % 7 == 0)
            v[6].reset(); // absent now and then
        m.append(T0 + i * 200, v);
        sent.push_back(v);
    }
    const int64_t t0 = T0 + 4000000 + 1234567, t1 = T0 + 9999999;
    for (int columns : {1, 37, 640, 1920, 40000}) {
        const auto cols = m.decimate(t0, t1, columns);
        ASSERT_EQ(cols.size(), static_cast<size_t>(columns));
        // The same reduction done by brute force over what was sent.
        std::vector<trend_column> want(static_cast<size_t>(columns));
        const double width = static_cast<double>(t1 - t0) + 1.0;
        for (int i = 0; i < 50000; ++i) {
            const int64_t t = T0 + i * 200;
            if (t < t0 || t > t1)
                continue;
            auto& c = want[static_cast<size_t>(std::floor((t - t0) * columns / width))];
            for (size_t ch = 0; ch < TREND_CHANNELS; ++ch) {
                if (!sent[static_cast<size_t>(i)][ch])
                    continue;
                const auto v = static_cast<float>(*sent[static_cast<size_t>(i)][ch]);
                c.min[ch] = c.has[ch] ? std::min(c.min[ch], v) : v;
                c.max[ch] = c.has[ch] ? std::max(c.max[ch], v) : v;
                c.has[ch] = true;
            }
        }
        for (size_t k = 0; k < cols.size(); ++k)
            for (size_t ch = 0; ch < TREND_CHANNELS; ++ch) {
                ASSERT_EQ(cols[k].has[ch], want[k].has[ch]) << columns << " col " << k << " ch " << ch;
                if (want[k].has[ch]) {
                    ASSERT_EQ(cols[k].min[ch], want[k].min[ch]);
                    ASSERT_EQ(cols[k].max[ch], want[k].max[ch]);
                }
            }
        // Every spike in the span is the max of some column.
        float top = -1e9f, bottom = 1e9f;
        for (const auto& c : cols) {
            top = std::max(top, c.max[3]);
            bottom = std::min(bottom, c.min[5]);
        }
        EXPECT_EQ(top, 40.0f);
        EXPECT_EQ(bottom, -40.0f);
    }
}

// The lines of a CSV text.
std::vector<std::string> lines(const std::string& csv)
{
    std::vector<std::string> out;
    std::istringstream in(csv);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        out.push_back(l);
    }
    return out;
}

TEST(TrendModel, SpanAndMarkerCsvHoldExactlyTheFramesInside)
{
    trend_model m(1000); // rounded up to whole blocks: 1024
    ASSERT_EQ(m.capacity(), 1024u);
    for (int i = 0; i < 3000; ++i) // the ring keeps the newest 1024: 1976..2999
        m.append(T0 + i * 10000, ramp(i));
    EXPECT_EQ(m.size(), 1024u);
    EXPECT_EQ(*m.first_time(), T0 + 1976 * 10000);

    trend_view v; // 10 s shown: [29.99 s - 10 s, 29.99 s] = frames 1999..2999
    const auto shown = v.save_span(m);
    ASSERT_TRUE(shown);
    EXPECT_EQ(m.frames_in(shown->first, shown->second), 1001u);

    v.cursor_us = T0 + 2500 * 10000 + 3; // between frames 2500 and 2501
    v.add_marker(m);
    v.cursor_us = T0 + 2100 * 10000;
    v.add_marker(m);
    const auto span = v.save_span(m);
    ASSERT_TRUE(span);
    EXPECT_EQ(span->first, T0 + 2100 * 10000);
    std::array<bool, TREND_CHANNELS> ch{};
    ch[0] = ch[7] = true;
    const auto l = lines(m.csv(span->first, span->second, ch));
    ASSERT_EQ(l.size(), 1u + 401u); // frames 2100..2500
    EXPECT_EQ(l[0], "time,CH01,CH08");
    EXPECT_EQ(l[1].substr(0, 27), "2026-06-16T12:00:21.000000Z");
    EXPECT_EQ(l.back().substr(0, 27), "2026-06-16T12:00:25.000000Z");
    // The values read back as what was appended (single precision).
    const std::string& last = l.back();
    const size_t c1 = last.find(','), c2 = last.find(',', c1 + 1);
    EXPECT_EQ(std::stof(last.substr(c1 + 1, c2 - c1 - 1)), static_cast<float>(*ramp(2500)[0]));
    EXPECT_EQ(std::stof(last.substr(c2 + 1)), static_cast<float>(*ramp(2500)[7]));

    // The cursor reads the frame at or before it.
    const auto at = m.value_at(T0 + 2500 * 10000 + 9999);
    ASSERT_TRUE(at);
    EXPECT_EQ(*(*at)[2], static_cast<float>(*ramp(2500)[2]));
    EXPECT_FALSE(m.value_at(T0));
}

TEST(TrendModel, PauseFreezesTheSpanAndTimeNeverRunsBackwards)
{
    trend_model m(100);
    m.append(T0 + 5000000, ramp(0));
    trend_view v;
    v.pause(m);
    m.append(T0 + 9000000, ramp(1));
    m.append(T0 + 1000000, ramp(2)); // a clock step back: kept at the last time
    EXPECT_EQ(*m.last_time(), T0 + 9000000);
    EXPECT_EQ(v.shown(m)->second, T0 + 5000000);
    v.resume();
    EXPECT_EQ(v.shown(m)->second, T0 + 9000000);
    v.span_s = 600;
    EXPECT_EQ(v.shown(m)->first, T0 + 9000000 - 600000000);
}

TEST(TrendModel, TheBoundIsAllocatedOnceAndHeld)
{
    trend_model m;
    EXPECT_EQ(m.capacity(), TREND_CAPACITY);
    // 10 min at 1,000 frames/s fits whole.
    EXPECT_GE(TREND_CAPACITY, 600u * 1000u);
    for (int i = 0; i < static_cast<int>(TREND_CAPACITY) + 5000; ++i)
        m.append(T0 + i * 1000, ramp(i));
    EXPECT_EQ(m.size(), TREND_CAPACITY);
    EXPECT_EQ(*m.first_time(), T0 + 5000 * 1000);
}

} // namespace

namespace {

TEST(TrendModel, EachChannelsAxisSpansItsOwnValuesInTheShownSpanOnly)
{
    // Eight channels on scales apart (mV next to hundreds), each with an
    // extreme outside the span that its axis must not reach; CH08 has no
    // value in the span at all.
    trend_model m(4096);
    const int64_t t0 = T0 + 1000000, t1 = T0 + 2000000;
    std::array<trend_range, TREND_CHANNELS> want;
    for (int i = 0; i < 3000; ++i) {
        const int64_t t = T0 + i * 1000;
        const bool inside = t >= t0 && t <= t1;
        values v;
        for (size_t c = 0; c + 1 < TREND_CHANNELS; ++c) {
            const double scale = std::pow(10.0, static_cast<double>(c) - 3.0);
            double x = scale * (std::sin(i * 0.003 * (c + 1)) + static_cast<double>(c));
            if (!inside && i % 500 == 0)
                x = 1e6; // outside the span: no axis may reach it
            v[c] = x;
            if (inside) {
                const auto f = static_cast<float>(x);
                trend_range& w = want[c];
                w.lo = w.has ? std::min(w.lo, f) : f;
                w.hi = w.has ? std::max(w.hi, f) : f;
                w.has = true;
            }
        }
        if (!inside)
            v[7] = 5.0;
        m.append(t, v);
    }
    for (int columns : {1, 333, 1000}) {
        SCOPED_TRACE(columns);
        const auto got = trend_channel_ranges(m.decimate(t0, t1, columns));
        for (size_t c = 0; c < TREND_CHANNELS; ++c) {
            ASSERT_EQ(got[c].has, want[c].has) << c;
            EXPECT_EQ(got[c].lo, want[c].lo) << c;
            EXPECT_EQ(got[c].hi, want[c].hi) << c;
        }
    }
    // The shared axis spans the shown channels together, hidden ones left out.
    const auto r = trend_channel_ranges(m.decimate(t0, t1, 100));
    std::array<bool, TREND_CHANNELS> which{};
    which[1] = which[4] = true;
    const trend_range joint = trend_joint_range(r, which);
    EXPECT_TRUE(joint.has);
    EXPECT_EQ(joint.lo, want[1].lo);
    EXPECT_EQ(joint.hi, want[4].hi);
    EXPECT_FALSE(trend_joint_range(r, {false, false, false, false, false, false, false, true}).has);
}

TEST(TrendModel, AnAxisScaleLeavesRoomAndNeverCollapses)
{
    struct scale_case {
        trend_range in;
        float lo, hi;
    };
    const scale_case cases[] = {
        {{0.0f, 10.0f, true}, -0.5f, 10.5f},  // 5 % each side
        {{-4.0f, 16.0f, true}, -5.0f, 17.0f}, // 4~20 mA around 0
        {{2.5f, 2.5f, true}, 1.95f, 3.05f},   // flat: +-0.5, then 5 %
        {{0.0f, 0.0f, false}, 0.0f, 1.0f},    // nothing in the span
        {{-INFINITY, 1.0f, true}, 0.0f, 1.0f},
    };
    for (const scale_case& c : cases) {
        const trend_range s = trend_axis_scale(c.in);
        EXPECT_FLOAT_EQ(s.lo, c.lo) << c.in.lo << " " << c.in.hi;
        EXPECT_FLOAT_EQ(s.hi, c.hi) << c.in.lo << " " << c.in.hi;
        EXPECT_LT(s.lo, s.hi);
    }
}

} // namespace
