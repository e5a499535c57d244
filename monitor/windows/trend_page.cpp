/*
 * Collects analog input frames into a trend model and shows them on a canvas child, with buttons
 * for the time span, pause, markers, save, per-channel axes and the loopback check, plus one
 * show/hide box per channel. Each control's handler changes the shared view and sets dirty_, and
 * so do appended frames unless the view is paused. A periodic timer repaints the canvas only when
 * dirty_ is set, at most once per repaint interval. on_init must run before any tick, since it
 * attaches the canvas to the model and the view and starts the timer.
 */
#include "monitor/windows/trend_page.h"

#include <QPixmap>

#include "monitor/session/monitor_session.h"
#include "monitor/windows/io_check_dialog.h"
#include "monitor/windows/monitor_layout.h"
#include "monitor/windows/monitor_door.h"
#include "monitor/windows/trend_canvas.h"
#include "platform/files/files.h"

namespace {

namespace st = ui::style;
using ui::kind;

const char* const CHANNEL_LABELS[TREND_CHANNELS] = {"CH01", "CH02", "CH03", "CH04",
                                                     "CH05", "CH06", "CH07", "CH08"};

std::vector<ui::control_spec> trend_controls()
{
    std::vector<ui::control_spec> c = {
        {TREND_ID_SPAN_10S, kind::button, 2, 2, 34, 14, "10秒"},
        {TREND_ID_SPAN_60S, kind::button, 38, 2, 34, 14, "60秒"},
        {TREND_ID_SPAN_10MIN, kind::button, 74, 2, 34, 14, "10分"},
        {TREND_ID_PAUSE, kind::button, 116, 2, 40, 14, "暂停"},
        {TREND_ID_MARKER, kind::button, 158, 2, 40, 14, "标记"},
        {TREND_ID_SAVE, kind::button, 200, 2, 40, 14, "保存"},
        {TREND_ID_AXES, kind::check_box, 246, 4, 30, 10, "分轴"},
        {TREND_ID_IO_CHECK, kind::button, 540, 2, 48, 14, "IO自检"},
        {TREND_ID_CANVAS, kind::frame, 2, 20, MONITOR_PAGE_W - 4, MONITOR_PAGE_H - 22, "", 0,
         ui::make<trend_canvas>},
    };
    // Channel boxes sit 32 units apart from x = 280, so CH04 (i = 3) is at 376; their ids are
    // consecutive from TREND_ID_CHANNEL_FIRST, which the constructor's loop relies on.
    for (size_t i = 0; i < TREND_CHANNELS; ++i)
        c.push_back({TREND_ID_CHANNEL_FIRST + static_cast<int>(i), kind::check_box, 280 + 32 * static_cast<int>(i),
                     4, 31, 10, CHANNEL_LABELS[i]});
    return c;
}

ui::dialog_spec trend_page_spec(const std::vector<ui::control_spec>& controls)
{
    return {.resource_id = 136, .caption = "", .w = MONITOR_PAGE_W, .h = MONITOR_PAGE_H, .controls = controls};
}

// Uses the system clock rather than the steady clock, so sample times are calendar times that the
// save file name can be built from.
int64_t trend_clock_us()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

trend_page::trend_page(monitor_door* main)
    : ui::dialog(trend_page_spec(trend_controls()), main->widget(), ui::dialog::window::child), main_(main)
{
    on(ui::event_kind::command, TREND_ID_SPAN_10S, [this] { set_span(TREND_SPANS_S[0]); });
    on(ui::event_kind::command, TREND_ID_SPAN_60S, [this] { set_span(TREND_SPANS_S[1]); });
    on(ui::event_kind::command, TREND_ID_SPAN_10MIN, [this] { set_span(TREND_SPANS_S[2]); });
    // The button toggles between the two states, and its caption always names the action the next
    // press will take.
    on(ui::event_kind::command, TREND_ID_PAUSE, [this] {
        if (view_.paused)
            view_.resume();
        else
            view_.pause(model_);
        set_text(TREND_ID_PAUSE, view_.paused ? "继续" : "暂停");
        dirty_ = true;
    });
    on(ui::event_kind::command, TREND_ID_MARKER, [this] {
        view_.add_marker(model_);
        dirty_ = true;
    });
    on(ui::event_kind::command, TREND_ID_SAVE, [this] { on_save(); });
    on(ui::event_kind::command, TREND_ID_AXES, [this] {
        view_.per_channel_axes = check(TREND_ID_AXES) == 1;
        dirty_ = true;
    });
    on(ui::event_kind::command, TREND_ID_IO_CHECK, [this] { main_->open_io_check(); });
    for (size_t i = 0; i < TREND_CHANNELS; ++i) {
        const int id = TREND_ID_CHANNEL_FIRST + static_cast<int>(i);
        // i and id are captured by value, so each box's handler changes only its own channel.
        on(ui::event_kind::command, id, [this, i, id] {
            view_.visible[i] = check(id) == 1;
            dirty_ = true;
        });
    }
    on(ui::event_kind::timer, TREND_TIMER, [this] { on_tick(); });
}

trend_page::~trend_page() = default;

trend_canvas* trend_page::canvas() const
{
    return control_as<trend_canvas>(TREND_ID_CANVAS);
}

void trend_page::on_init()
{
    for (size_t i = 0; i < TREND_CHANNELS; ++i)
        set_check(TREND_ID_CHANNEL_FIRST + static_cast<int>(i), 1);
    set_check(TREND_ID_AXES, view_.per_channel_axes ? 1 : 0);
    // Until this attach the canvas draws only its frame.
    canvas()->attach(&model_, &view_);
    set_timer(TREND_TIMER, TREND_TICK_MS);
}

void trend_page::append(const monitor_inputs& in)
{
    append_at(trend_clock_us(), in);
}

void trend_page::append_at(int64_t t_us, const monitor_inputs& in)
{
    // Frames without any analog value add nothing, not even a timestamp.
    if (!in.any_ai)
        return;
    std::array<std::optional<double>, TREND_CHANNELS> v;
    for (size_t c = 0; c < TREND_CHANNELS; ++c)
        v[c] = in.ai[c];
    model_.append(t_us, v);
    // While paused, new data does not mark the chart for repainting, but a repaint already
    // requested still stays pending.
    dirty_ = dirty_ || !view_.paused;
}

void trend_page::set_span(int s)
{
    view_.span_s = s;
    dirty_ = true;
}

void trend_page::on_tick()
{
    if (!dirty_)
        return;
    const auto now = std::chrono::steady_clock::now();
    // A throttled tick leaves dirty_ set, so a later tick still repaints.
    if (now - last_repaint_ < TREND_REPAINT_INTERVAL)
        return;
    last_repaint_ = now;
    dirty_ = false;
    if (isVisible())
        canvas()->update();
}

void trend_page::on_save()
{
    const auto span = view_.save_span(model_);
    if (!span) {
        monitor_status_printf(main_, 1, "Trend: no data");
        return;
    }
    // The first 19 characters of the span's start time are kept, and each colon becomes a hyphen
    // because file names cannot contain colons.
    const std::string stem = "trend_" + trend_iso_time(span->first).substr(0, 19);
    std::string name = stem;
    for (char& ch : name)
        if (ch == ':')
            ch = '-';
    const auto csv = monitor_data_file(main_->session(), name + ".csv");
    const auto png = monitor_data_file(main_->session(), name + ".png");
    // An empty path means no data file can be placed, and nothing is written.
    if (csv.empty()) {
        monitor_status_printf(main_, 1, "Trend save failed");
        return;
    }
    const std::string text = model_.csv(span->first, span->second, view_.visible);
    const bool csv_ok = atomic_replace(csv, text.data(), text.size()) == 1;
    // The PNG is the canvas as it is drawn now, not a fresh drawing of the save span.
    const bool png_ok = canvas()->grab().save(QString::fromStdString(path_utf8(png)), "PNG");
    // Only files that were actually written are recorded, and the status line reports failure if
    // either file failed.
    if (csv_ok)
        saved_csv_ = csv;
    if (png_ok)
        saved_png_ = png;
    monitor_status_printf(main_, 1, csv_ok && png_ok ? "Trend saved %s" : "Trend save failed %s", name.c_str());
}
