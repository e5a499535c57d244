#include "monitor/windows/monitor_dispatch.h"

#include <string>
#include <unordered_map>
#include <vector>

#include <QWidget>

#include "monitor/session/monitor_session.h"
#include "monitor/windows/io_check_dialog.h"
#include "monitor/windows/quar_aiq_info.h"
#include "monitor/windows/quar_diq_info.h"
#include "monitor/windows/quar_rwq_monitor_dlg.h"
#include "monitor/windows/trend_page.h"
#include "ops/decode/monitor_ids.h"
#include "ops/decode/monitor_inputs.h"

namespace {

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

namespace {

// Everything of a result except the control texts: the shared state, the
// thermocouple position and the log line, which must follow frame by frame.
void apply_state(const monitor_decode_result& r, quar_RWQ_monitor_dlg* dlg)
{
    monitor_session& s = dlg->session();
    if (r.module_type) {
        s.module_type = *r.module_type;
        s.module_info = r.info_whole;
        // The field shows the line cut to 63 characters; its tooltip holds
        // it whole, so the last slots stay readable in the window.
        if (QWidget* info = dlg->control(MON_ID_INFO))
            info->setToolTip(QString::fromStdString(r.info_whole));
    }
    if (r.slot_codes)
        s.slot_codes = *r.slot_codes;
    if (r.tc_index)
        if (quar_aiq_info* a = dlg->aiq_page())
            a->combo_set_sel(AIQ_ID_TC_TYPE, *r.tc_index);
    if (!r.log.empty())
        if (quar_aiq_info* a = dlg->aiq_page())
            a->log_append(r.log);
}

// The chart and the loopback check take every decoded frame's input values.
void feed_inputs(const monitor_decode_result& r, quar_RWQ_monitor_dlg* dlg)
{
    trend_page* t = dlg->trend();
    io_check_dialog* c = dlg->io_check();
    if (!t && !c)
        return;
    const monitor_inputs in = monitor_inputs_of(r);
    if (!in.any_ai && !in.any_di)
        return;
    if (t)
        t->append(in);
    if (c)
        c->on_inputs(in);
}

void notify_frame(quar_RWQ_monitor_dlg* dlg, const uint8_t* frame, size_t len)
{
    const auto& observer = dlg->session().frame_observer;
    if (observer)
        observer(frame, len);
}

} // namespace

void monitor_apply(const monitor_decode_result& r, quar_RWQ_monitor_dlg* dlg)
{
    apply_state(r, dlg);
    feed_inputs(r, dlg);
    for (const monitor_text_write& w : r.writes)
        if (ui::dialog* d = target_window(w.target, dlg))
            d->set_text(w.id, w.text);
}

int monitor_dispatch_frame(const uint8_t* frame, size_t len, quar_RWQ_monitor_dlg* dlg)
{
    if (!dlg)
        return -1;
    const monitor_decode_result r = monitor_decode_frame(frame, len, dlg->session().decode_state());
    if (r.result == 1)
        monitor_apply(r, dlg);
    notify_frame(dlg, frame, len);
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
        monitor_decode_result r = monitor_decode_frame(bytes + start, ends[i] - start, dlg->session().decode_state());
        start = ends[i];
        if (r.result != 1)
            continue;
        apply_state(r, dlg);
        feed_inputs(r, dlg);
        for (monitor_text_write& w : r.writes) {
            const uint32_t key = static_cast<uint32_t>(w.target) << 16 | static_cast<uint32_t>(w.id & 0xFFFF);
            auto [it, added] = texts.try_emplace(key);
            if (added)
                order.push_back(key);
            it->second = std::move(w.text);
        }
    }
    for (uint32_t key : order)
        if (ui::dialog* d = target_window(static_cast<monitor_target>(key >> 16), dlg))
            d->set_text(static_cast<int>(key & 0xFFFF), texts[key]);
    start = 0;
    for (size_t i = 0; i < count; ++i) {
        notify_frame(dlg, bytes + start, ends[i] - start);
        start = ends[i];
    }
}
