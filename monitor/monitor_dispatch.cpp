/*
 * Turns one received payload, or a batch of them, into changes on the dialog and its pages. The
 * route table picks a decoder by type byte after the length check and the selection gates. The
 * decoder reads a snapshot of the shared state and returns control texts, state updates and a log
 * line. Applying a result stores the state before writing texts, so a later frame of the same
 * batch is decoded against it. The frame observer runs after each frame, dropped ones included.
 */
#include "monitor/monitor_dispatch.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "monitor/monitor_conn.h"
#include "monitor/monitor_ids.h"
#include "monitor/monitor_proto.h"
#include "monitor/monitor_state.h"
#include "monitor/quar_aiq_info.h"
#include "monitor/quar_diq_info.h"
#include "monitor/quar_rwq_monitor_dlg.h"

namespace {

using decoder = monitor_decode_result (*)(const uint8_t*, size_t, const monitor_decode_state&);

enum class gate : uint8_t {
    none,         // the decoder applies its own checks
    main_only,    // "Main" selected
    selected_sub, // data byte 0 + 1 is the selected module
};

struct route {
    uint8_t type;
    gate g;
    decoder fn;
};

// Searched in order, and only the first entry with the frame's type is used; MOD_PUSH_AI and
// MOD_RSP_WEIGHTS share one decoder.
constexpr route ROUTES[] = {
    {MOD_RSP_INFO, gate::main_only, monitor_on_info},
    {MOD_PUSH_DI, gate::main_only, monitor_on_di_bits},
    {MOD_PUSH_AI, gate::none, monitor_on_ai_values},
    {MOD_RSP_WEIGHTS, gate::none, monitor_on_ai_values},
    {MOD_PUSH_TEMPERATURE, gate::none, monitor_on_temperatures},
    {MOD_PUSH_SUB_DI, gate::selected_sub, monitor_on_sub_di_bits},
    {MOD_PUSH_SUB_AI, gate::none, monitor_on_sub_ai_values},
    {MOD_PUSH_SUB_TEMPERATURE, gate::none, monitor_on_sub_temperatures},
    {MOD_RSP_SUB_INFO, gate::selected_sub, monitor_on_sub_info},
    {MOD_PUSH_PI_STATE, gate::main_only, monitor_on_pi_bits},
    {MOD_PUSH_COUNTERS, gate::main_only, monitor_on_counters},
    {MOD_RSP_SAMPLES, gate::none, monitor_on_samples},
    {MOD_RSP_SUB_SAMPLES, gate::none, monitor_on_sub_samples},
    {MOD_RSP_SUB_TC_TYPE, gate::none, monitor_on_tc_type},
};

// Null for a value outside the three targets; the page getters may also give null, and every
// caller then skips the write.
ui::dialog* target_window(monitor_target t, quar_RWQ_monitor_dlg* dlg)
{
    switch (t) {
    case monitor_target::main_dialog: return dlg;
    case monitor_target::analog_page: return dlg->aiq_page();
    case monitor_target::digital_page: return dlg->diq_page();
    }
    return nullptr;
}

} // namespace

monitor_decode_result monitor_decode_frame(const uint8_t* frame, size_t len, const monitor_decode_state& s)
{
    // The length byte counts the data: a frame is its data plus the type and
    // length bytes, so frames under 2 bytes never pass.
    if (len < 2 || len != static_cast<size_t>(frame[1]) + 2)
        return {};
    for (const route& r : ROUTES) {
        if (r.type != frame[0])
            continue;
        if (r.g == gate::main_only && s.selected != 0)
            return {};
        // len < 3 is tested first so frame[2] is read only when it exists; with M2 selected (2),
        // only data byte 0 equal to 1 passes.
        if (r.g == gate::selected_sub && (len < 3 || frame[2] + 1 != s.selected))
            return {};
        return r.fn(frame, len, s);
    }
    return {};
}

namespace {

// Everything of a result except the control texts: the shared state, the
// thermocouple position and the log line, which must follow frame by frame.
void apply_state(const monitor_decode_result& r, quar_RWQ_monitor_dlg* dlg)
{
    if (r.module_type)
        g_module_type = *r.module_type;
    if (r.slot_codes)
        g_slot_codes = *r.slot_codes;
    if (r.tc_index)
        if (quar_aiq_info* a = dlg->aiq_page())
            a->combo_set_sel(AIQ_ID_TC_TYPE, *r.tc_index);
    if (!r.log.empty())
        if (quar_aiq_info* a = dlg->aiq_page())
            a->log_append(r.log);
}

monitor_decode_state current_state()
{
    return {g_module_type, g_selected_module, g_sample_column, g_reference_busy};
}

} // namespace

void monitor_apply(const monitor_decode_result& r, quar_RWQ_monitor_dlg* dlg)
{
    apply_state(r, dlg);
    for (const monitor_text_write& w : r.writes)
        if (ui::dialog* d = target_window(w.target, dlg))
            d->set_text(w.id, w.text);
}

int monitor_dispatch_frame(const uint8_t* frame, size_t len, quar_RWQ_monitor_dlg* dlg)
{
    if (!dlg)
        return -1;
    const monitor_decode_result r = monitor_decode_frame(frame, len, current_state());
    if (r.result == 1)
        monitor_apply(r, dlg);
    // Runs for dropped frames too, so the observer sees every payload; a null dialog returns
    // before this and skips it.
    monitor_notify_frame(frame, len);
    return r.result;
}

void monitor_dispatch_batch(const uint8_t* bytes, const uint32_t* ends, size_t count, quar_RWQ_monitor_dlg* dlg)
{
    if (!dlg)
        return;
    // Each frame is decoded and logged in order; a control that several
    // frames of the batch write gets only the last text, once.
    std::unordered_map<uint32_t, std::string> texts;
    std::vector<uint32_t> order;
    uint32_t start = 0;
    for (size_t i = 0; i < count; ++i) {
        // The state is read anew for each frame, so a type or slot change applied by an earlier
        // frame of the batch governs the later frames' decoders. Assumes ascending ends, each
        // frame starting at the previous end.
        monitor_decode_result r = monitor_decode_frame(bytes + start, ends[i] - start, current_state());
        start = ends[i];
        if (r.result != 1)
            continue;
        apply_state(r, dlg);
        for (monitor_text_write& w : r.writes) {
            // The target goes in the high half and the low 16 bits of the control id in the low
            // half: a target of value 1 with id 1023 gives 0x103FF.
            const uint32_t key = static_cast<uint32_t>(w.target) << 16 | static_cast<uint32_t>(w.id & 0xFFFF);
            auto [it, added] = texts.try_emplace(key);
            if (added)
                order.push_back(key);
            // order keeps the position of each control's first write, while the text is replaced
            // by the latest one.
            it->second = std::move(w.text);
        }
    }
    for (uint32_t key : order)
        if (ui::dialog* d = target_window(static_cast<monitor_target>(key >> 16), dlg))
            d->set_text(static_cast<int>(key & 0xFFFF), texts[key]);
    start = 0;
    // The observer runs only after all texts are on screen, so a lag measured through it includes
    // the writes.
    for (size_t i = 0; i < count; ++i) {
        monitor_notify_frame(bytes + start, ends[i] - start);
        start = ends[i];
    }
}
