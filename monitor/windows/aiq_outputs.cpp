// Outputs, sample buttons and thermocouple tables of the analog page.
#include "monitor/windows/quar_aiq_info.h"

#include <optional>

#include "monitor/conn/monitor_conn.h"
#include "monitor/decode/kv_table.h"
#include "monitor/session/monitor_session.h"
#include "monitor/windows/monitor_door.h"
#include "monitor/windows/page_edits.h"
#include "ops/decode/monitor_ids.h"
#include "ops/decode/output_encoding.h"
#include "ops/decode/page_requests.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

namespace {

// The thermocouple selector's positions are the index the module expects:
// K, J, T, S, N, E, B, R, C.
constexpr int tc_type_count = 9;

} // namespace

// Loads one table file of the data folder into the session's KV values and the KV row.
// A missing file, or one of 0 or 1024 bytes and more, changes nothing.
static void load_kv_table(quar_aiq_info& page, const char* file)
{
    const auto path = monitor_data_file(page.session(), file);
    std::string bytes;
    if (path.empty() || !read_file_bytes(path, &bytes, kv_file_limit))
        return;
    const kv_load_result r = kv_parse(bytes, page.session().kv_factor, page.session().kv_values);
    for (size_t i = 0; i < r.loaded; ++i)
        page.set_text(kv_ids[i], c_format("%.1f", page.session().kv_values[i]));
}

void quar_aiq_info::init_kv_table()
{
    const kv_table_kind& k = kv_table_for('K');
    session().kv_table_state = k.state;
    session().kv_factor = k.factor;
    set_text(AIQ_ID_KV_TABLE, k.caption);
    load_kv_table(*this, k.file);
}

void quar_aiq_info::on_kv_table_cycle()
{
    const kv_table_kind& next = kv_table_after(session().kv_table_state);
    session().kv_table_state = next.state;
    session().kv_factor = next.factor;
    set_text(AIQ_ID_KV_TABLE, next.caption);
    load_kv_table(*this, next.file);
}

// The answer goes to the min or max column by the sample column; a sample
// answer is shown again only once the reference flag is cleared here.
static void request_samples(monitor_session& s, int column)
{
    s.sample_column = column;
    s.reference_busy = 0;
    if (s.conn.connected())
        send_payload(s, samples_request(s.selected_module));
}

void quar_aiq_info::on_sample_max()
{
    request_samples(session(), 1);
}

void quar_aiq_info::on_sample_min()
{
    request_samples(session(), 0);
}

// "设置 MIN" writes what "设置2.000" writes.
void quar_aiq_info::on_fill_min()
{
    on_fill_2();
}

void quar_aiq_info::on_fill_2()
{
    set_texts(*this, aiq_out_ids, "2.000");
}

void quar_aiq_info::on_fill_18()
{
    set_texts(*this, aiq_out_ids, "18.000");
}

void quar_aiq_info::on_fill_max()
{
    // RK4705 (type 82) pairs its channels: the second of each pair has the
    // wider range.
    for (size_t i = 0; i < aiq_out_ids.size(); ++i)
        set_text(aiq_out_ids[i], session().module_type == 82 && i % 2 ? "18.000" : "9.999");
}

void quar_aiq_info::on_analog_out()
{
    if (!session().conn.connected()) {
        main()->row_status_set(MON_ID_A_STATUS, "Out connect Failed");
        return;
    }
    const size_t n = session().module_type == 27 || session().module_type == 68 ? 16 : 8;
    std::vector<int16_t> values;
    for (size_t i = 0; i < n; ++i) {
        const auto v = aq_value_milli(edit_text(*this, aiq_out_ids[i]));
        if (!v) {
            monitor_status_printf(main(), 1, "AQ out Failed");
            return;
        }
        values.push_back(*v);
    }
    const bool sent = send_payload(session(), aq_request(session().selected_module, values));
    monitor_status_printf(main(), 1, sent ? "AQ out OK" : "AQ out Failed");
}

// The two refusals of the thermocouple requests (into edit 3032 of the main
// dialog); true when the request may go.
static bool tc_request_allowed(quar_aiq_info& page)
{
    if (!page.session().conn.connected()) {
        page.main()->row_status_set(MON_ID_A_STATUS, "Ktype connect Failed");
        return false;
    }
    if (page.session().selected_module <= 0) {
        page.main()->row_status_set(MON_ID_A_STATUS, "For M1/2/3/4/5/6");
        return false;
    }
    return true;
}

void quar_aiq_info::on_tc_type_set()
{
    if (!tc_request_allowed(*this))
        return;
    const int pos = combo_sel(AIQ_ID_TC_TYPE);
    // No selection has no index to send.
    const bool sent = pos >= 0 && pos < tc_type_count &&
                      send_payload(session(), tc_type_set_request(session().selected_module, static_cast<uint8_t>(pos)));
    monitor_status_printf(main(), 1, sent ? "Ktype set OK" : "Ktype set Failed");
}

void quar_aiq_info::on_tc_type_get()
{
    if (!tc_request_allowed(*this))
        return;
    const bool sent = send_payload(session(), tc_type_get_request(session().selected_module));
    monitor_status_printf(main(), 1, sent ? "Ktype get OK" : "Ktype get Failed");
}
