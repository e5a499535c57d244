/*
 * Implements the analog page's construction, its start-up state and its CSV log. The constructor
 * builds the page from the generated layout as a child of the door's window and binds the command
 * handlers. on_init then fills the thermocouple list, gives every grid edit its starting text, and
 * hides the min/max columns, the KV row and the calibration buttons. The main dialog's buttons
 * drive the log: start_ai_log opens a timestamped file, log_append writes and flushes each chunk,
 * and close_log is the one place that turns logging off. Reference exchanges run on their own
 * thread and post their reports back to this page.
 */
#include "monitor/windows/quar_aiq_info.h"

#include <ctime>

#include "monitor/session/monitor_session.h"
#include "monitor/windows/monitor_door.h"
#include "monitor/windows/monitor_layout.h"
#include "ops/decode/monitor_ids.h"
#include "platform/files/c_file.h"
#include "platform/files/files.h"
#include "platform/text/calendar.h"
#include "platform/text/text.h"
#include "platform/ui/window_ref.h"

namespace {

// on_init adds these nine entries in this order, with item data equal to the index, so selection 0
// is " K"; the leading space is part of the text.
constexpr const char* TC_ITEMS[] = {" K", " J", " T", " S", " N", " E", " B", " R", " C"};

// Column labels of the min and max columns of the input and output grids.
constexpr int HIDDEN_LABELS[] = {1049, 1050, 1053, 1054, 1051, 1052, 1055, 1056,
                                 1030, 1031, 1034, 1035, 1033, 1036, 1037, 1038};
// Sampling, calibration and table buttons, hidden at start.
constexpr int HIDDEN_BUTTONS[] = {AIQ_ID_SAMPLE_MIN, AIQ_ID_SAMPLE_MAX,       AIQ_ID_TWO_POINT_INPUT,
                                  AIQ_ID_ADC_RESET,  AIQ_ID_AMPLIFIER,        AIQ_ID_OUTPUT_CAL_RESET,
                                  AIQ_ID_TWO_POINT_OUTPUT, AIQ_ID_KV_TABLE};

ui::dialog_spec aiq_page_spec(const std::vector<ui::control_spec>& controls)
{
    return {.resource_id = 134, .caption = "", .w = MONITOR_PAGE_W, .h = MONITOR_PAGE_H, .controls = controls};
}

template <size_t N>
void set_all(ui::dialog& d, const std::array<int, N>& ids, const char* text)
{
    for (int id : ids)
        d.set_text(id, text);
}

template <size_t N>
void hide_all(ui::dialog& d, const std::array<int, N>& ids)
{
    for (int id : ids)
        d.show_control(id, false);
}

} // namespace

// main must be non-null, because the initializer calls main->widget() before the body runs.
quar_aiq_info::quar_aiq_info(monitor_door* main)
    : ui::dialog(aiq_page_spec(aiq_dialog_134()), main->widget(), ui::dialog::window::child), main_(main)
{
    build_message_map();
}

bool quar_aiq_info::start_reference(const ipv4_endpoint& to, std::vector<uint8_t> request, bool wait_samples,
                                    std::function<void(const reference_report&)> on_report)
{
    // The callback captures a window_ref and a copy of on_report, not this. ui::post then runs
    // each copied report on the page's thread instead of the exchange thread.
    const ui::window_ref w = ref();
    return reference_.start(to, session().conn.timeouts, std::move(request), wait_samples,
                            [w, on_report = std::move(on_report)](const reference_report& r) {
                                ui::post(w, [on_report, r] { on_report(r); });
                            });
}

quar_aiq_info::~quar_aiq_info()
{
    // The reference exchange stops first, and then close_log releases any open file.
    reference_.stop();
    close_log();
}

void quar_aiq_info::build_message_map()
{
    // Fifteen command ids, each bound to one member handler; the thermocouple drop list has no
    // entry here.
    set_message_map({
        {ui::event_kind::command, AIQ_ID_SAMPLE_MAX, [this] { on_sample_max(); }},
        {ui::event_kind::command, AIQ_ID_SAMPLE_MIN, [this] { on_sample_min(); }},
        {ui::event_kind::command, AIQ_ID_TWO_POINT_INPUT, [this] { on_two_point_input(); }},
        {ui::event_kind::command, AIQ_ID_ADC_RESET, [this] { on_adc_reset(); }},
        {ui::event_kind::command, AIQ_ID_AMPLIFIER, [this] { on_amplifier_calibration(); }},
        {ui::event_kind::command, AIQ_ID_ANALOG_OUT, [this] { on_analog_out(); }},
        {ui::event_kind::command, AIQ_ID_TWO_POINT_OUTPUT, [this] { on_two_point_output(); }},
        {ui::event_kind::command, AIQ_ID_OUTPUT_CAL_RESET, [this] { on_output_calibration_reset(); }},
        {ui::event_kind::command, AIQ_ID_KV_TABLE, [this] { on_kv_table_cycle(); }},
        {ui::event_kind::command, AIQ_ID_TC_SET, [this] { on_tc_type_set(); }},
        {ui::event_kind::command, AIQ_ID_TC_GET, [this] { on_tc_type_get(); }},
        {ui::event_kind::command, AIQ_ID_FILL_MIN, [this] { on_fill_min(); }},
        {ui::event_kind::command, AIQ_ID_FILL_2, [this] { on_fill_2(); }},
        {ui::event_kind::command, AIQ_ID_FILL_18, [this] { on_fill_18(); }},
        {ui::event_kind::command, AIQ_ID_FILL_MAX, [this] { on_fill_max(); }},
    });
}

void quar_aiq_info::on_init()
{
    logging_ = 0;
    combo_clear(AIQ_ID_TC_TYPE);
    // Nine items, matching TC_ITEMS, each with its index as item data; selection 0 picks " K".
    for (int i = 0; i < 9; ++i)
        combo_add(AIQ_ID_TC_TYPE, TC_ITEMS[i], i);
    combo_set_sel(AIQ_ID_TC_TYPE, 0);

    set_all(*this, aiq_value_ids, "0.000");
    set_all(*this, aiq_min_ids, "0.000");
    set_all(*this, aiq_max_ids, "0.000");
    // Output values start at "18.000"; every other grid edit starts at "0.000".
    set_all(*this, aiq_out_ids, "18.000");
    set_all(*this, aiq_out_min_ids, "0.000");
    set_all(*this, aiq_out_max_ids, "0.000");

    // The KV table is initialised before the KV row is hidden.
    init_kv_table();

    hide_all(*this, aiq_min_ids);
    hide_all(*this, aiq_max_ids);
    hide_all(*this, aiq_out_min_ids);
    hide_all(*this, aiq_out_max_ids);
    for (int id : HIDDEN_LABELS)
        show_control(id, false);
    show_control(AIQ_ID_KV_LABEL, false);
    hide_all(*this, kv_ids);
    // Ids 2041-2056 are the KV row's sixteen channel labels from aiq_dialog_134.
    for (int id = 2041; id <= 2056; ++id)
        show_control(id, false);
    for (int id : HIDDEN_BUTTONS)
        show_control(id, false);
}

// ---------------------------------------------------------------- analog log

void quar_aiq_info::start_ai_log()
{
    // A log already open ends first: its lines stay in its own file.
    close_log();
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    local_time(now, &t);
    // tm_year counts from 1900 and tm_mon from 0, which is why the name adds 1900 and 1.
    const std::string name = c_format("AI-TMP-%04d-%02d-%02d-%02d-%02d-%02d.csv", t.tm_year + 1900, t.tm_mon + 1,
                                      t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    const std::filesystem::path path = monitor_data_file(session(), name);
    // log_path_ is recorded even when the open fails, so log_path() still reports the name that
    // was tried.
    log_path_ = path_utf8(path);
    // "wb" starts an existing file of the same name afresh, as deleting it
    // and creating it again would.
    std::FILE* f = path.empty() ? nullptr : open_c_file(path, "wb");
    // close_log has already run, so on this path logging_ stays 0 and log_file_ stays null.
    if (!f) {
        monitor_status_printf(main_, 1, "AI SAVE Open Failed");
        return;
    }
    log_file_ = f;
    logging_ = 1;
    monitor_status_printf(main_, 1, "AI SAVE Open OK");
}

void quar_aiq_info::stop_ai_log()
{
    close_log();
}

void quar_aiq_info::close_log()
{
    // logging_ is cleared first, and log_file_ is reset to null, so a second call changes nothing.
    logging_ = 0;
    if (log_file_) {
        std::fclose(log_file_);
        log_file_ = nullptr;
    }
}

bool quar_aiq_info::log_append(std::string_view bytes)
{
    // With logging off, the result is false; with empty input, the result is true and the file is
    // not touched.
    if (!logging_ || !log_file_)
        return false;
    if (bytes.empty())
        return true;
    // Each frame's line goes to the disk at once: a log read while the bench
    // runs, or left behind by a crash, holds every line shown so far.
    if (std::fwrite(bytes.data(), 1, bytes.size(), log_file_) != bytes.size() || std::fflush(log_file_) != 0) {
        // A log that cannot be written ends rather than lose lines unnoticed.
        close_log();
        // A failed write reports the same text as a failed open.
        monitor_status_printf(main_, 1, "AI SAVE Open Failed");
        return false;
    }
    return true;
}

monitor_session& quar_aiq_info::session() const
{
    return main_->session();
}
