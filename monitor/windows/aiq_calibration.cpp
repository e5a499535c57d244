// Two-point calibration of the analog inputs and outputs, and the resets.
#include "monitor/windows/quar_aiq_info.h"

#include <algorithm>
#include <array>

#include "monitor/conn/monitor_conn.h"
#include "monitor/decode/calibration_plan.h"
#include "monitor/decode/calibration_tables.h"
#include "monitor/session/monitor_session.h"
#include "monitor/windows/monitor_door.h"
#include "monitor/windows/page_edits.h"
#include "monitor/windows/page_pause.h"
#include "ops/decode/monitor_ids.h"

namespace {

// Waited between consecutive requests of a two-point input plan.
constexpr int pause_between_requests_ms = 2000;
// Waited between the two halves of the ADC reset.
constexpr int pause_between_reset_halves_ms = 1000;
constexpr const char* not_connected = "Connect to RK8600 First";

// What a click sees: the selection, the last info reply and the readings of
// one grid's min and max edits.
calibration_inputs inputs_from(const quar_aiq_info& page, const std::array<int, 32>& min_ids,
                               const std::array<int, 32>& max_ids)
{
    // inputs_from reads the edits on each click, so the plan always uses what is on screen at that
    // moment.
    calibration_inputs in;
    in.selection = page.session().selected_module;
    in.module_type = page.session().module_type;
    in.slot_codes = page.session().slot_codes;
    for (size_t c = 0; c < calibration_channels; ++c) {
        in.min[c] = calibration_reading(edit_text(page, min_ids[c]));
        in.max[c] = calibration_reading(edit_text(page, max_ids[c]));
    }
    // The KV table values go into the plan's inputs with the readings.
    std::copy(page.session().kv_values.begin(), page.session().kv_values.end(), in.kv.begin());
    return in;
}

// The status text of a refused plan; false when the plan may be sent.
bool report_refusal(quar_aiq_info& page, const calibration_plan& plan, const char* out_of_range_text)
{
    // Only the two refusal verdicts stop a click; any other verdict lets the plan's requests go.
    switch (plan.verdict) {
    case plan_verdict::min_equals_max:
        monitor_status_printf(page.main(), 1, "CH%02d MIN = MAX: calibration refused", plan.channel);
        return true;
    case plan_verdict::out_of_range:
        // Output calibration passes its own text; input calibration passes null and gets the
        // channel message.
        if (out_of_range_text)
            monitor_status_printf(page.main(), 1, "%s", out_of_range_text);
        else
            monitor_status_printf(page.main(), 1, "CH%02d: calibration out of range", plan.channel);
        return true;
    default:
        return false;
    }
}

// The main types whose output calibration names the RK7300 family.
bool rk7300_output_type(int selection, uint8_t type)
{
    // Only the main module (selection 0) with one of these four types qualifies.
    return selection == 0 && (type == 27 || type == 68 || type == 75 || type == 78);
}

} // namespace

void quar_aiq_info::on_two_point_input()
{
    // A module with no calibration row returns without any status text, even when not connected.
    if (!find_input_row(session().selected_module, session().module_type))
        return;
    if (!session().conn.connected()) {
        monitor_status_printf(main(), 1, "Connect to RK73XX/RK86XX First");
        return;
    }
    const calibration_plan plan = plan_input_calibration(inputs_from(*this, aiq_min_ids, aiq_max_ids));
    if (report_refusal(*this, plan, nullptr))
        return;
    // Requests go out in plan order with a 2 s pause before each one after the first. A failed
    // send stops the rest, and no status text is written for it here.
    for (size_t i = 0; i < plan.requests.size(); ++i) {
        if (i > 0)
            page_pause(pause_between_requests_ms);
        // The second request of a row follows only a first that went out.
        if (!send_payload(session(), plan.requests[i]))
            return;
    }
}

void quar_aiq_info::on_adc_reset()
{
    if (!session().conn.connected()) {
        monitor_status_printf(main(), 1, "%s", not_connected);
        return;
    }
    // The two halves are sent in order; if the first send fails, the second is never sent.
    const auto halves = adc_reset_requests(session().selected_module);
    if (!send_payload(session(), halves[0])) {
        monitor_status_printf(main(), 1, "ADC reset F1~16 failed");
        return;
    }
    page_pause(pause_between_reset_halves_ms);
    monitor_status_printf(main(), 1, send_payload(session(), halves[1]) ? "ADC reset OK" : "ADC reset F17~32 failed");
}

void quar_aiq_info::on_amplifier_calibration()
{
    if (!session().conn.connected()) {
        monitor_status_printf(main(), 1, "%s", not_connected);
        return;
    }
    // The dots are written before the send, and the result text replaces them after it.
    monitor_status_printf(main(), 1, "......");
    const bool sent = send_payload(session(), amplifier_request(session().selected_module));
    monitor_status_printf(main(), 1, sent ? "Amplifier coefficient OK" : "Amplifier coefficient failed");
}

void quar_aiq_info::on_two_point_output()
{
    if (!find_output_row(session().selected_module, session().module_type))
        return;
    if (!session().conn.connected()) {
        // The not-connected text names the family that matches the module type.
        main()->status_set(rk7300_output_type(session().selected_module, session().module_type)
                               ? "Connect to RK7300 First"
                               : not_connected);
        return;
    }
    main()->status_set("....");
    const calibration_plan plan = plan_output_calibration(inputs_from(*this, aiq_out_min_ids, aiq_out_max_ids));
    // An out-of-range output plan reports "AQ set Failed", the same text as a failed send.
    if (report_refusal(*this, plan, "AQ set Failed"))
        return;
    // at(0) checks bounds, so an accepted plan with no request throws instead of sending.
    monitor_status_printf(main(), 1, send_payload(session(), plan.requests.at(0)) ? "AQ set OK" : "AQ set Failed");
}

void quar_aiq_info::on_output_calibration_reset()
{
    if (!session().conn.connected()) {
        // This refusal goes to the A row's status edit, not to the status line.
        main()->row_status_set(MON_ID_A_STATUS, "Out connect Failed");
        return;
    }
    const bool sent = send_payload(session(), output_reset_request(session().selected_module, session().module_type));
    monitor_status_printf(main(), 1, sent ? "AQ reset OK" : "AQ reset Failed");
}
