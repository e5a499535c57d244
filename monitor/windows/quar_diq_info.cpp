/*
 * Builds the digital page from the generated layout as a child of the door's window, and binds its
 * four output buttons to their handlers. on_init then sets every DI, DQ, PI and counter edit to
 * "0". The session is reached through the door, so the page holds no session of its own.
 */
#include "monitor/windows/quar_diq_info.h"

#include "monitor/session/monitor_session.h"
#include "monitor/windows/monitor_door.h"
#include "monitor/windows/monitor_layout.h"
#include "ops/decode/monitor_ids.h"

namespace {

ui::dialog_spec diq_page_spec(const std::vector<ui::control_spec>& controls)
{
    return {.resource_id = 135, .caption = "", .w = MONITOR_PAGE_W, .h = MONITOR_PAGE_H, .controls = controls};
}

} // namespace

quar_diq_info::quar_diq_info(monitor_door* main)
    : ui::dialog(diq_page_spec(diq_dialog_135()), main->widget(), ui::dialog::window::child), main_(main)
{
    set_message_map({
        {ui::event_kind::command, DIQ_ID_ALL_ON, [this] { on_dq_all_on(); }},
        {ui::event_kind::command, DIQ_ID_ALL_OFF, [this] { on_dq_all_off(); }},
        {ui::event_kind::command, DIQ_ID_OUTPUT, [this] { on_dq_out(); }},
        {ui::event_kind::command, DIQ_ID_ALTERNATE, [this] { on_dq_alternate(); }},
    });
}

quar_diq_info::~quar_diq_info() = default;

void quar_diq_info::on_init()
{
    for (int id : diq_di_ids)
        set_text(id, "0");
    for (int id : diq_dq_ids)
        set_text(id, "0");
    for (int id : diq_pi_ids)
        set_text(id, "0");
    for (int id : diq_counter_ids)
        set_text(id, "0");
}

monitor_session& quar_diq_info::session() const
{
    return main_->session();
}
