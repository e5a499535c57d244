// The trend chart's data, apart from any window: the analog inputs CH01-CH08
// against time in one ring per channel, the view's span, pause, visible
// channels and markers, the min/max reduction to pixel columns and the CSV
// of a span.
//
// Memory bound: every ring holds TREND_CAPACITY samples (a float each) and
// the rings share one ring of timestamps (int64 microseconds); each channel
// also keeps the min and max of every block of TREND_BLOCK frames, so a
// repaint of a dense span reads blocks instead of frames. In all at most
// TREND_CAPACITY x (8 + 8 x 4) + TREND_CAPACITY / 64 x 8 x 8 bytes = 24.6 MB,
// allocated once.
// That is 10 min of 8 channels at 1,000 frames/s, the fastest push a module
// makes. A faster stream (the benchmark's flood) keeps the newest
// TREND_CAPACITY frames: the chart then covers a shorter span, never more memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr size_t TREND_CHANNELS = 8;
constexpr size_t TREND_CAPACITY = 600000;
constexpr size_t TREND_BLOCK = 64; // the capacity is rounded up to a multiple

// The spans the chart offers, in seconds.
constexpr std::array<int, 3> TREND_SPANS_S = {10, 60, 600};

// One pixel column: the extremes of every channel over the frames that fall
// in it (has[c] false when channel c has none there).
struct trend_column {
    std::array<float, TREND_CHANNELS> min{};
    std::array<float, TREND_CHANNELS> max{};
    std::array<bool, TREND_CHANNELS> has{};
};

class trend_model {
public:
    explicit trend_model(size_t capacity = TREND_CAPACITY);

    // One frame's values at t_us (microseconds since the epoch); a channel
    // the frame does not carry is stored as absent. A time before the last
    // one is taken as the last (the rings stay in time order).
    void append(int64_t t_us, const std::array<std::optional<double>, TREND_CHANNELS>& values);
    void clear();

    size_t size() const { return count_; }
    size_t capacity() const { return times_.size(); }
    std::optional<int64_t> first_time() const;
    std::optional<int64_t> last_time() const;

    // [t0, t1] cut into `columns` equal columns, each with the min and max
    // of every channel over the frames in it.
    std::vector<trend_column> decimate(int64_t t0, int64_t t1, int columns) const;
    // The values of the last frame at or before t (the cursor's read-out).
    std::optional<std::array<std::optional<float>, TREND_CHANNELS>> value_at(int64_t t) const;
    // Frames with t0 <= t <= t1, as CSV: "time" and the channel names of
    // `channels`, then one line per frame with its ISO 8601 UTC time.
    std::string csv(int64_t t0, int64_t t1, const std::array<bool, TREND_CHANNELS>& channels) const;
    size_t frames_in(int64_t t0, int64_t t1) const;

private:
    size_t slot(size_t i) const { return (head_ + i) % times_.size(); } // i-th oldest
    size_t lower_bound(int64_t t) const;                                  // first i with time >= t
    size_t upper_bound(int64_t t) const;                                  // first i with time > t

    // Min and max of channel ch over [from, to) (oldest-based indexes).
    void extremes_of(size_t ch, size_t from, size_t to, float& mn, float& mx) const;

    std::vector<int64_t> times_;
    std::array<std::vector<float>, TREND_CHANNELS> values_; // NaN: absent
    // Per channel, per block of TREND_BLOCK frames by sequence number: min, max.
    std::array<std::vector<float>, TREND_CHANNELS> block_min_, block_max_;
    size_t head_ = 0;
    size_t count_ = 0;
    uint64_t total_ = 0; // frames ever appended (the next one's sequence number)
};

// A value extent: the min and max a channel reaches (has false when it has
// no value in the span).
struct trend_range {
    float lo = 0;
    float hi = 0;
    bool has = false;
};
// Each channel's extent over the columns of a span (what its own axis spans).
std::array<trend_range, TREND_CHANNELS> trend_channel_ranges(const std::vector<trend_column>& cols);
// The extent of the channels in `which` taken together (the shared axis).
trend_range trend_joint_range(const std::array<trend_range, TREND_CHANNELS>& ranges,
                              const std::array<bool, TREND_CHANNELS>& which);
// The scale an axis draws for an extent: 5 % of room above and below, a
// flat extent widened to +-0.5 around its value, no extent 0..1.
trend_range trend_axis_scale(const trend_range& r);

// What the chart shows of the model.
struct trend_view {
    int span_s = TREND_SPANS_S[0];
    bool paused = false;
    int64_t paused_end_us = 0; // the right edge while paused
    std::array<bool, TREND_CHANNELS> visible{true, true, true, true, true, true, true, true};
    std::vector<int64_t> markers; // in the order set; at most TREND_MARKERS
    std::optional<int64_t> cursor_us;
    // Each shown channel on a value axis of its own, or all on one.
    bool per_channel_axes = true;

    void pause(const trend_model& m);
    void resume() { paused = false; }
    // The shown span [t0, t1]: span_s seconds up to the newest frame (or the
    // pause point); nothing before the first frame.
    std::optional<std::pair<int64_t, int64_t>> shown(const trend_model& m) const;
    // A marker at the cursor, else at the right edge of the shown span.
    void add_marker(const trend_model& m);
    // What "save" writes: between the last two markers when there are two,
    // else the shown span.
    std::optional<std::pair<int64_t, int64_t>> save_span(const trend_model& m) const;
};
constexpr size_t TREND_MARKERS = 16;

// "CH01".."CH08".
std::string trend_channel_name(size_t c);
// 2026-12-16T18:00:00.123456Z
std::string trend_iso_time(int64_t t_us);
