// The main dialog's third page, "趋势": the trend chart of CH01-CH08 with
// its buttons (span, pause and resume, marker, save), a check box per
// channel, one for an axis per channel ("分轴") and the "IO自检" button that
// opens the loopback check. Frames only go into the model (append); a 10 ms
// timer repaints when something changed and the last repaint is at least
// 1/30 s old, so the chart draws at most 30 times a second whatever the
// frame rate (a timer alone may fire early).
#pragma once

#include <chrono>
#include <filesystem>

#include "monitor/trend/trend_model.h"
#include "ops/decode/monitor_inputs.h"
#include "platform/ui/dialog.h"

class monitor_door;
class trend_canvas;

// Control ids of the page.
constexpr int TREND_ID_SPAN_10S = 7001, TREND_ID_SPAN_60S = 7002, TREND_ID_SPAN_10MIN = 7003;
constexpr int TREND_ID_PAUSE = 7004, TREND_ID_MARKER = 7005, TREND_ID_SAVE = 7006, TREND_ID_IO_CHECK = 7007;
constexpr int TREND_ID_AXES = 7008;
constexpr int TREND_ID_CHANNEL_FIRST = 7011; // CH01..CH08: 7011..7018
constexpr int TREND_ID_CANVAS = 7020;
constexpr int TREND_TIMER = 1;
constexpr int TREND_TICK_MS = 10;
constexpr std::chrono::microseconds TREND_REPAINT_INTERVAL{1000000 / 30 + 1};

class trend_page : public ui::dialog {
public:
    explicit trend_page(monitor_door* main);
    ~trend_page() override;

    // A decoded frame's analog values at the wall-clock time of now.
    void append(const monitor_inputs& in);
    void append_at(int64_t t_us, const monitor_inputs& in);

    const trend_model& model() const { return model_; }
    const trend_view& view() const { return view_; }
    trend_canvas* canvas() const;
    // The files the last "保存" wrote (empty before).
    const std::filesystem::path& saved_csv() const { return saved_csv_; }
    const std::filesystem::path& saved_png() const { return saved_png_; }

protected:
    void on_init() override;

private:
    void on_tick();
    void on_save();
    void set_span(int s);

    monitor_door* main_;
    trend_model model_;
    trend_view view_;
    bool dirty_ = true;
    std::chrono::steady_clock::time_point last_repaint_{};
    std::filesystem::path saved_csv_, saved_png_;
};
