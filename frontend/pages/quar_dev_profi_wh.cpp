/*
 * Builds dialog 164 from a control table and ties twelve buttons, through WEIGH_BUTTONS, to a
 * weigh action and the edit it fills or reads. A press checks the channel (except for read_all
 * actions, which hand the check to the request), looks up the selected device's address and, for
 * set actions, reads the edit's number into a weigh_call. start_job then runs weigh_run on worker_
 * and posts the result back to the UI thread, which fills the edit and the status label. busy_ and
 * the disabled buttons keep to one request at a time, and the destructor stops and joins the
 * worker.
 */
#include "frontend/pages/quar_dev_profi_wh.h"

#include <cstdarg>
#include <cstdio>
#include <optional>

#include "frontend/door/main_door.h"
#include "frontend/pages/page_text.h"
#include "link/worker_ctx.h"
#include "ops/module/weigh_ops.h"
#include "platform/net/sock.h"
#include "platform/text/status_line.h"
#include "platform/text/text.h"

namespace {

// Each entry gives a control id, its kind, a rectangle and, where present, its text.
constexpr ui::control_spec dialog_164[] = {
    {1106, ui::kind::static_text, 14, 16, 50, 10, "通道索引:"},
    {WH_ID_CHANNEL, ui::kind::drop_edit, 66, 14, 60, 120},
    {1114, ui::kind::static_text, 14, 38, 50, 10, "重量值:"},
    {WH_ID_WEIGHT, ui::kind::edit, 66, 36, 80, 13},
    {1051, ui::kind::button, 152, 35, 70, 14, "获取重量值"},
    {1115, ui::kind::static_text, 14, 58, 50, 10, "采样值:"},
    {WH_ID_SAMPLE, ui::kind::edit, 66, 56, 80, 13},
    {1072, ui::kind::button, 152, 55, 70, 14, "获取采样值"},
    {1104, ui::kind::static_text, 14, 84, 50, 10, "零值:"},
    {WH_ID_ZERO, ui::kind::edit, 66, 82, 80, 13},
    {1047, ui::kind::button, 152, 81, 34, 14, "获取"},
    {1048, ui::kind::button, 188, 81, 34, 14, "设置"},
    {1105, ui::kind::static_text, 14, 104, 50, 10, "满值:"},
    {WH_ID_FULL, ui::kind::edit, 66, 102, 80, 13},
    {1049, ui::kind::button, 152, 101, 34, 14, "获取"},
    {1050, ui::kind::button, 188, 101, 34, 14, "设置"},
    {1126, ui::kind::static_text, 14, 124, 50, 10, "量程:"},
    {WH_ID_RANGE, ui::kind::edit, 66, 122, 80, 13},
    {1064, ui::kind::button, 152, 121, 34, 14, "获取"},
    {1065, ui::kind::button, 188, 121, 34, 14, "设置"},
    {WH_ID_TARE, ui::kind::edit, 66, 148, 80, 13},
    {1066, ui::kind::button, 152, 147, 70, 14, "清零"},
    {WH_ID_STEADY_VALUE, ui::kind::edit, 66, 168, 80, 13},
    {1074, ui::kind::button, 152, 167, 70, 14, "设置稳态值"},
    {1075, ui::kind::button, 226, 167, 70, 14, "获取稳态值"},
    {WH_ID_STEADY_FLAG, ui::kind::edit, 66, 188, 80, 13},
    {1073, ui::kind::button, 152, 187, 70, 14, "获取稳态状态"},
    {WH_ID_STATUS, ui::kind::static_text, 14, 214, 390, 10, ""},
};

// Defaults of the edits.
constexpr struct {
    int id;
    const char* text;
} EDIT_DEFAULTS[] = {
    {WH_ID_WEIGHT, "0"}, {WH_ID_SAMPLE, "0"},  {WH_ID_ZERO, "1"},          {WH_ID_FULL, "5000"},
    {WH_ID_RANGE, "5000"}, {WH_ID_TARE, "1"}, {WH_ID_STEADY_VALUE, "12"}, {WH_ID_STEADY_FLAG, ""},
};

constexpr size_t WH_STATUS_CHARS = 1024;

// The channel text as a channel: the status it earns, or null and *ch.
const char* parse_channel(const std::string& text, int* ch)
{
    // On failure *ch is left as it was, so callers must read it only after a null return.
    int v = 0;
    if (!scan_int(view_text_cut(text, WEIGH_FIELD_CHARS), &v))
        return WEIGH_INDEX_FAILED;
    // With WEIGH_CHANNELS channels, "0" or WEIGH_CHANNELS + 1 scans but earns
    // WEIGH_INDEX_MAX_FAILED.
    if (v < 1 || v > WEIGH_CHANNELS)
        return WEIGH_INDEX_MAX_FAILED;
    *ch = v;
    return nullptr;
}

} // namespace

// A button, its request and the edit it reads into or sends from.
struct weigh_button {
    int button;
    weigh_action action;
    int edit;
};

namespace {

// The constructor's bindings and set_buttons_enabled both walk this table, so a row added here is
// wired up and greyed out during requests. Get and set of zero, full and range share one edit.
constexpr weigh_button WEIGH_BUTTONS[] = {
    {1047, weigh_action::read_zero, WH_ID_ZERO},
    {1049, weigh_action::read_full, WH_ID_FULL},
    {1064, weigh_action::read_range, WH_ID_RANGE},
    {1048, weigh_action::set_zero, WH_ID_ZERO},
    {1050, weigh_action::set_full, WH_ID_FULL},
    {1065, weigh_action::set_range, WH_ID_RANGE},
    {1066, weigh_action::set_tare, WH_ID_TARE},
    {1074, weigh_action::set_steady_value, WH_ID_STEADY_VALUE},
    {1075, weigh_action::read_steady_value, WH_ID_STEADY_VALUE},
    {1051, weigh_action::read_weight, WH_ID_WEIGHT},
    {1072, weigh_action::read_sample, WH_ID_SAMPLE},
    {1073, weigh_action::read_steady_state, WH_ID_STEADY_FLAG},
};

} // namespace

quar_dev_profi_wh::quar_dev_profi_wh(main_door& main)
    : ui::dialog({.resource_id = 164, .w = 425, .h = 262, .controls = dialog_164}, main.widget(), ui::dialog::window::child),
      main_(&main), module_port_(MODULE_PORT)
{
    // b refers into WEIGH_BUTTONS, which has static storage, so the captured reference stays valid
    // for the page's whole life.
    for (const weigh_button& b : WEIGH_BUTTONS)
        on(ui::event_kind::command, b.button, [this, &b] { on_button(b); });
}

quar_dev_profi_wh::~quar_dev_profi_wh()
{
    // A request still waiting is woken by the shutdown and ends; nothing it
    // posts reaches the page any more.
    stop_.stop();
    // The stop must come first: joining a worker blocked on a silent device would otherwise wait
    // for as long as the request does.
    if (worker_.joinable())
        worker_.join();
}

void quar_dev_profi_wh::on_init()
{
    for (const auto& d : EDIT_DEFAULTS)
        set_text(d.id, d.text);
    combo_clear(WH_ID_CHANNEL);
    // Entry i has the text i + 1 and the data i, so the shown text, not the index, is what
    // parse_channel later reads.
    for (int i = 0; i < WEIGH_CHANNELS; ++i)
        combo_add(WH_ID_CHANNEL, c_format("%d", i + 1), i);
    combo_add(WH_ID_CHANNEL, "", WEIGH_CHANNELS);
    set_text(WH_ID_CHANNEL, "1");
    set_text(WH_ID_STATUS, "");
}

int quar_dev_profi_wh::status_printf(int show, const char* fmt, ...)
{
    if (!show)
        return 1;
    va_list ap;
    va_start(ap, fmt);
    // Formatting gets four times the character limit as room; view_text_cut then trims what the
    // label shows to WH_STATUS_CHARS.
    const std::string text = status_line_vformat(WH_STATUS_CHARS * 4, fmt, ap);
    va_end(ap);
    set_text(WH_ID_STATUS, view_text_cut(text, WH_STATUS_CHARS));
    return 1;
}

int quar_dev_profi_wh::channel_index()
{
    int ch = 0;
    if (const char* failed = parse_channel(text(WH_ID_CHANNEL), &ch)) {
        // The status text is the reason the channel failed; -1 tells on_button to stop without
        // starting a request.
        status_printf(1, "%s", failed);
        return -1;
    }
    return ch;
}

void quar_dev_profi_wh::on_button(const weigh_button& b)
{
    // Presses that arrive while a request runs are dropped, on top of the disabled buttons.
    if (busy_)
        return;
    const weigh_flow flow = weigh_op_of(b.action).flow;
    weigh_call call;
    call.action = b.action;
    // For read_all actions the channel is not checked here, so a bad channel text does not block
    // the press.
    if (flow != weigh_flow::read_all) {
        call.ch = channel_index();
        if (call.ch < 0)
            return;
    }
    status_printf(1, "%s", WEIGH_RUNNING);
    // The first half of the module connect: the selected device.
    std::optional<device_record> dev = main_->selected_device();
    if (!dev) {
        // No worker starts: the action's no-device texts are shown at once.
        show(weigh_no_device(b.action));
        return;
    }
    status_printf(1, "%s", WEIGH_RUNNING);
    call.target = ipv4_endpoint(dev->info.ipv4(), module_port_);
    // The texts are read now; the request reports what they hold in its turn.
    if (flow == weigh_flow::read_all) {
        call.ch = 0;
        // ch is reset to 0, so a failed parse sends channel 0 with the failure text for the worker
        // to report in its turn.
        call.channel_failure = parse_channel(text(WH_ID_CHANNEL), &call.ch);
    }
    if (flow == weigh_flow::set_value) {
        int value = 0;
        // An edit text that does not scan leaves call.value as weigh_call sets it.
        if (scan_int(view_text_cut(text(b.edit), WEIGH_FIELD_CHARS), &value))
            call.value = value;
    }
    start_job(call, b.edit);
}

void quar_dev_profi_wh::start_job(const weigh_call& call, int edit)
{
    // The previous worker has already posted its result and is at most finishing; it must be
    // joined because assigning to a joinable std::thread calls std::terminate.
    if (worker_.joinable())
        worker_.join();
    busy_ = true;
    set_buttons_enabled(false);
    // Worker thread: the request; its result reaches the page by a posted
    // call, which also ends the busy state.
    worker_ = std::thread([this, call, edit] {
        weigh_result r = weigh_run(call, &stop_);
        ui::post(ref(), [this, r = std::move(r), edit] {
            // The value is written before the texts are shown, and only when the request produced
            // one.
            if (r.value)
                set_int(edit, *r.value);
            show(r);
            // busy_ is cleared on the UI thread, after the result is shown.
            busy_ = false;
            set_buttons_enabled(true);
        });
    });
}

void quar_dev_profi_wh::show(const weigh_result& r)
{
    // Each text replaces the label's text, so the last one is what stays visible.
    for (const std::string& t : r.texts)
        status_printf(1, "%s", t.c_str());
}

void quar_dev_profi_wh::set_buttons_enabled(bool on)
{
    // Only the buttons in WEIGH_BUTTONS change; the channel list and the edits stay editable.
    for (const weigh_button& b : WEIGH_BUTTONS)
        enable(b.button, on);
}
