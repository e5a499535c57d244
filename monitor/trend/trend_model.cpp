/*
 * Keeps the analog trend in fixed rings, one per channel, that share one time ring, and answers
 * the chart's queries over them. Frames are addressed oldest-first through slot(), and times stay
 * non-decreasing, so the binary searches turn a time span into an index range. Per-block min/max
 * arrays are refreshed as append writes, and decimate then reads whole blocks instead of single
 * frames. The free functions and trend_view work only on results these queries return: column
 * extents, axis scales, the shown or saved span, and the CSV and name text.
 */
#include "monitor/trend/trend_model.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

namespace {
constexpr float ABSENT = std::numeric_limits<float>::quiet_NaN();
} // namespace

// The capacity is rounded up to a whole number of blocks, and 0 becomes one block: 100 gives 128,
// 0 gives 64, and 600000 stays 600000.
trend_model::trend_model(size_t capacity)
    : times_((capacity + TREND_BLOCK - 1) / TREND_BLOCK * TREND_BLOCK + (capacity == 0 ? TREND_BLOCK : 0))
{
    for (auto& v : values_)
        v.assign(times_.size(), ABSENT);
    for (size_t ch = 0; ch < TREND_CHANNELS; ++ch) {
        // Blocks start empty (+inf/-inf), so a block never written cannot narrow an extent.
        block_min_[ch].assign(times_.size() / TREND_BLOCK, INFINITY);
        block_max_[ch].assign(times_.size() / TREND_BLOCK, -INFINITY);
    }
}

void trend_model::clear()
{
    // Only the counters reset and the old values stay in place, but with count_ 0 nothing reaches
    // them. total_ 0 makes the next append start block 0 afresh.
    head_ = 0;
    count_ = 0;
    total_ = 0;
}

void trend_model::append(int64_t t_us, const std::array<std::optional<double>, TREND_CHANNELS>& values)
{
    // Clamping to the newest time keeps the ring sorted, which lower_bound and upper_bound depend
    // on.
    if (count_ > 0)
        t_us = std::max(t_us, times_[slot(count_ - 1)]);
    // The slot is the sequence number modulo the capacity (a multiple of
    // TREND_BLOCK), so blocks of slots are blocks of sequence numbers.
    const size_t at = static_cast<size_t>(total_ % times_.size());
    // Once the ring is full, the new frame lands in the oldest frame's slot, so head_ moves on by
    // one.
    if (count_ < times_.size())
        ++count_;
    else
        head_ = (head_ + 1) % times_.size(); // the oldest goes
    const size_t block = at / TREND_BLOCK;
    // The first frame of a block resets that block's extremes, because its old frames are being
    // overwritten. extremes_of uses a block only when all of it lies inside the range, and then
    // all of it was written since the reset.
    const bool first_of_block = total_ % TREND_BLOCK == 0;
    ++total_;
    times_[at] = t_us;
    for (size_t c = 0; c < TREND_CHANNELS; ++c) {
        // An absent value is stored as NaN; comparisons with NaN are false, so the two lines below
        // leave mn and mx as they were.
        const float v = values[c] ? static_cast<float>(*values[c]) : ABSENT;
        values_[c][at] = v;
        float& mn = block_min_[c][block];
        float& mx = block_max_[c][block];
        if (first_of_block) {
            mn = INFINITY;
            mx = -INFINITY;
        }
        mn = v < mn ? v : mn;
        mx = v > mx ? v : mx;
    }
}

std::optional<int64_t> trend_model::first_time() const
{
    if (count_ == 0)
        return std::nullopt;
    return times_[slot(0)];
}

std::optional<int64_t> trend_model::last_time() const
{
    if (count_ == 0)
        return std::nullopt;
    return times_[slot(count_ - 1)];
}

size_t trend_model::lower_bound(int64_t t) const
{
    // Searches oldest-based indexes, not slots; on an empty ring both bounds return 0.
    size_t lo = 0, hi = count_;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (times_[slot(mid)] < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

size_t trend_model::upper_bound(int64_t t) const
{
    size_t lo = 0, hi = count_;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (times_[slot(mid)] <= t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

namespace {

// Min and max of v[from, to) into mn/mx; NaN (absent) never compares, so it
// never wins. A tight loop over one channel's floats: the compiler
// vectorises it, which keeps a repaint over the whole ring short.
void extremes(const float* v, size_t from, size_t to, float& mn, float& mx)
{
    float lo = mn, hi = mx;
    for (size_t i = from; i < to; ++i) {
        const float x = v[i];
        lo = x < lo ? x : lo;
        hi = x > hi ? x : hi;
    }
    mn = lo;
    mx = hi;
}

} // namespace

void trend_model::extremes_of(size_t ch, size_t from, size_t to, float& mn, float& mx) const
{
    // Raw frames up to a block boundary, whole blocks, raw frames after.
    const size_t cap = times_.size();
    const float* v = values_[ch].data();
    size_t i = from;
    while (i < to) {
        const size_t s = slot(i);
        // A block is taken whole only when the index sits on a block start and all 64 frames lie
        // before `to`.
        if (s % TREND_BLOCK == 0 && i + TREND_BLOCK <= to) {
            const size_t b = s / TREND_BLOCK;
            mn = std::min(mn, block_min_[ch][b]);
            mx = std::max(mx, block_max_[ch][b]);
            i += TREND_BLOCK;
            continue;
        }
        // Up to the next block boundary, the wrap or the end.
        const size_t run = std::min({to - i, TREND_BLOCK - s % TREND_BLOCK, cap - s});
        extremes(v, s, s + run, mn, mx);
        i += run;
    }
}

std::vector<trend_column> trend_model::decimate(int64_t t0, int64_t t1, int columns) const
{
    std::vector<trend_column> out;
    // Zero or negative columns, or a reversed span, give no columns at all.
    if (columns <= 0 || t1 < t0)
        return out;
    out.resize(static_cast<size_t>(columns));
    // Column k holds the frames with floor((t - t0) * columns / width) == k,
    // width = t1 - t0 + 1: its first frame is found by a binary search for
    // the smallest t that maps to k, so each frame lands in exactly one column.
    const __int128 width = static_cast<__int128>(t1 - t0) + 1;
    const auto column_start = [&](int k) {
        // smallest d with d * columns >= k * width
        const __int128 num = static_cast<__int128>(k) * width;
        return t0 + static_cast<int64_t>((num + columns - 1) / columns);
    };
    size_t from = lower_bound(t0);
    const size_t end = upper_bound(t1);
    // When the frames run out early, the remaining columns stay with has false.
    for (int k = 0; k < columns && from < end; ++k) {
        // The last column runs to `end`, so no frame in the span is dropped by rounding.
        const size_t to = k + 1 == columns ? end : std::min(end, lower_bound(column_start(k + 1)));
        trend_column& c = out[static_cast<size_t>(k)];
        for (size_t ch = 0; ch < TREND_CHANNELS; ++ch) {
            float mn = INFINITY, mx = -INFINITY;
            extremes_of(ch, from, to, mn, mx);
            // mn <= mx holds only if some non-NaN value was seen.
            if (mn <= mx) {
                c.has[ch] = true;
                c.min[ch] = mn;
                c.max[ch] = mx;
            }
        }
        from = to;
    }
    return out;
}

std::optional<std::array<std::optional<float>, TREND_CHANNELS>> trend_model::value_at(int64_t t) const
{
    // i - 1 is the last frame at or before t; i == 0 means the ring is empty or every frame is
    // later.
    const size_t i = upper_bound(t);
    if (i == 0)
        return std::nullopt;
    const size_t s = slot(i - 1);
    std::array<std::optional<float>, TREND_CHANNELS> v;
    for (size_t ch = 0; ch < TREND_CHANNELS; ++ch)
        if (!std::isnan(values_[ch][s]))
            v[ch] = values_[ch][s];
    return v;
}

size_t trend_model::frames_in(int64_t t0, int64_t t1) const
{
    if (t1 < t0)
        return 0;
    // With t0 <= t1, lower_bound(t0) never exceeds upper_bound(t1), so the difference cannot wrap.
    return upper_bound(t1) - lower_bound(t0);
}

std::string trend_model::csv(int64_t t0, int64_t t1, const std::array<bool, TREND_CHANNELS>& channels) const
{
    std::string out = "time";
    for (size_t ch = 0; ch < TREND_CHANNELS; ++ch)
        if (channels[ch])
            out.append(",").append(trend_channel_name(ch));
    out += "\r\n";
    if (t1 < t0)
        return out;
    const size_t from = lower_bound(t0), to = upper_bound(t1);
    for (size_t i = from; i < to; ++i) {
        const size_t s = slot(i);
        out += trend_iso_time(times_[s]);
        for (size_t ch = 0; ch < TREND_CHANNELS; ++ch) {
            if (!channels[ch])
                continue;
            // The comma is written even for an absent value, which leaves an empty field and keeps
            // columns aligned.
            out += ',';
            const float v = values_[ch][s];
            if (std::isnan(v))
                continue;
            char buf[32];
            // Without a format, to_chars writes the shortest text that reads back as the same
            // float.
            const auto r = std::to_chars(buf, buf + sizeof buf, v);
            out.append(buf, r.ptr);
        }
        out += "\r\n";
    }
    return out;
}

std::array<trend_range, TREND_CHANNELS> trend_channel_ranges(const std::vector<trend_column>& cols)
{
    std::array<trend_range, TREND_CHANNELS> out;
    for (const trend_column& c : cols)
        for (size_t ch = 0; ch < TREND_CHANNELS; ++ch) {
            if (!c.has[ch])
                continue;
            trend_range& r = out[ch];
            // A channel's first column sets the extent; later ones only widen it.
            r.lo = r.has ? std::min(r.lo, c.min[ch]) : c.min[ch];
            r.hi = r.has ? std::max(r.hi, c.max[ch]) : c.max[ch];
            r.has = true;
        }
    return out;
}

trend_range trend_joint_range(const std::array<trend_range, TREND_CHANNELS>& ranges,
                              const std::array<bool, TREND_CHANNELS>& which)
{
    trend_range out;
    for (size_t ch = 0; ch < TREND_CHANNELS; ++ch) {
        const trend_range& r = ranges[ch];
        if (!which[ch] || !r.has)
            continue;
        out.lo = out.has ? std::min(out.lo, r.lo) : r.lo;
        out.hi = out.has ? std::max(out.hi, r.hi) : r.hi;
        out.has = true;
    }
    return out;
}

trend_range trend_axis_scale(const trend_range& r)
{
    // An empty or infinite extent gets the default 0..1 with has false.
    if (!r.has || !std::isfinite(r.lo) || !std::isfinite(r.hi))
        return {0.0f, 1.0f, false};
    float lo = r.lo, hi = r.hi;
    // A flat extent such as 3..3 becomes 2.5..3.5, and after 5 % padding 2.45..3.55.
    if (hi - lo < 1e-6f) {
        lo -= 0.5f;
        hi += 0.5f;
    }
    const float pad = (hi - lo) * 0.05f;
    return {lo - pad, hi + pad, true};
}

void trend_view::pause(const trend_model& m)
{
    paused = true;
    // An empty model pauses at time 0.
    paused_end_us = m.last_time().value_or(0);
}

std::optional<std::pair<int64_t, int64_t>> trend_view::shown(const trend_model& m) const
{
    const auto last = m.last_time();
    if (!last)
        return std::nullopt;
    const int64_t end = paused ? paused_end_us : *last;
    // For example, a 10 s span ending at 50,000,000 us starts at 40,000,000 us; a start before the
    // first frame only finds fewer frames.
    return std::pair<int64_t, int64_t>{end - static_cast<int64_t>(span_s) * 1000000, end};
}

void trend_view::add_marker(const trend_model& m)
{
    const auto s = shown(m);
    if (!s)
        return;
    // A cursor outside the shown span is clamped to its nearer edge.
    const int64_t at = cursor_us ? std::clamp(*cursor_us, s->first, s->second) : s->second;
    // At TREND_MARKERS markers, the oldest is dropped first.
    if (markers.size() >= TREND_MARKERS)
        markers.erase(markers.begin());
    markers.push_back(at);
}

std::optional<std::pair<int64_t, int64_t>> trend_view::save_span(const trend_model& m) const
{
    if (markers.size() >= 2) {
        // The two markers are ordered, so they can be set right to left.
        const int64_t a = markers[markers.size() - 2], b = markers.back();
        return std::pair<int64_t, int64_t>{std::min(a, b), std::max(a, b)};
    }
    return shown(m);
}

std::string trend_channel_name(size_t c)
{
    char buf[8];
    // Channel index 0 is named "CH01".
    std::snprintf(buf, sizeof buf, "CH%02zu", c + 1);
    return buf;
}

std::string trend_iso_time(int64_t t_us)
{
    // Division truncates toward zero, so negative times are borrowed back: t = -1 gives sec -1 and
    // us 999999.
    int64_t sec = t_us / 1000000, us = t_us % 1000000;
    if (us < 0) {
        us += 1000000;
        --sec;
    }
    // The civil calendar of the standard library: UTC without the system's
    // conversion functions.
    using namespace std::chrono;
    const sys_seconds at{seconds{sec}};
    // floor<days> rounds toward minus infinity, so times before the epoch fall on the right day.
    const sys_days day = floor<days>(at);
    const year_month_day ymd{day};
    const hh_mm_ss<seconds> hms{at - day};
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%06dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                  static_cast<int>(hms.seconds().count()), static_cast<int>(us));
    return buf;
}
