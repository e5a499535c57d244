// The digital page's output buttons.
#include "monitor/windows/quar_diq_info.h"

#include <array>
#include <string>

#include "monitor/conn/monitor_conn.h"
#include "monitor/session/monitor_session.h"
#include "monitor/windows/monitor_door.h"
#include "monitor/windows/page_edits.h"
#include "ops/decode/monitor_ids.h"
#include "ops/decode/output_encoding.h"
#include "ops/decode/page_requests.h"

void quar_diq_info::on_dq_all_on()
{
    // These edits are what on_dq_out reads back and packs into one bitmap, so the pattern buttons
    // stage values before anything is sent.
    set_texts(*this, diq_dq_ids, "1");
}

void quar_diq_info::on_dq_all_off()
{
    set_texts(*this, diq_dq_ids, "0");
}

void quar_diq_info::on_dq_alternate()
{
    // Even positions get "0" and odd ones "1", so the pattern runs 0, 1, 0, 1 from the first id.
    for (size_t i = 0; i < diq_dq_ids.size(); ++i)
        set_text(diq_dq_ids[i], i % 2 ? "1" : "0");
}

void quar_diq_info::on_dq_out()
{
    if (!session().conn.connected()) {
        monitor_status_printf(main(), 1, "Connect to RK8600 First");
        return;
    }
    monitor_status_printf(main(), 1, ".......");
    // Exactly 64 texts are read by index, so diq_dq_ids must hold at least 64 ids.
    std::array<std::string, 64> texts;
    for (size_t i = 0; i < texts.size(); ++i)
        texts[i] = edit_text(*this, diq_dq_ids[i]);
    const bool sent = send_payload(session(), dq_request(session().selected_module, dq_bitmap(texts)));
    // The status reflects only send_payload's result, not a reply from the module.
    monitor_status_printf(main(), 1, sent ? "DQ out OK" : "DQ out failed");
}
