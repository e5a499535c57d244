/*
 * Helpers for the page handlers: reading an edit capped at 128 UTF-16 units, writing one text into
 * many edits, and sending a payload on the session's connection.
 */
#include "monitor/windows/page_edits.h"

#include "monitor/session/monitor_session.h"
#include "platform/text/text.h"

std::string edit_text(const ui::dialog& d, int id)
{
    constexpr size_t limit = 128;
    const std::u16string text = utf8_to_u16(d.text(id));
    // A text of 128 units or fewer is returned as read; a longer one is cut at 128 units and
    // converted back to UTF-8.
    return text.size() <= limit ? d.text(id) : u16_to_utf8(std::u16string_view(text).substr(0, limit));
}

void set_texts(ui::dialog& d, std::span<const int> ids, std::string_view text)
{
    for (int id : ids)
        d.set_text(id, text);
}

bool send_payload(const monitor_session& s, const payload_bytes& p)
{
    // The send counts as successful only when monitor_send_frame returns a positive value.
    return monitor_send_frame(s.conn, p.size(), p.data()) > 0;
}
