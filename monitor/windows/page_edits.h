// Small steps the page handlers share: reading an edit as the handlers read
// it, filling a column of edits, and sending a request on the module
// connection.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "ops/decode/page_requests.h"
#include "platform/ui/dialog.h"

struct monitor_session;

// An edit's text as the handlers read it: at most 128 characters.
std::string edit_text(const ui::dialog& d, int id);
// The same text into every edit of the column.
void set_texts(ui::dialog& d, std::span<const int> ids, std::string_view text);
// The request on the module connection; true when the send went out.
bool send_payload(const monitor_session& s, const payload_bytes& p);
