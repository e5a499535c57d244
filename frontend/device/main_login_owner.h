// The main dialog as the login owner of the command link: a worker that
// needs the device password waits, through a blocking call that can be
// cancelled, for the password dialog the user-interface thread shows.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/ui/window_ref.h"

class quar_pass_in_dlg;

// The login step's question on the user-interface thread of `win`: shows
// the password dialog `dlg` by a blocking call that the worker's stop flag
// (its context's state word leaving 1; null: none) or the window's going
// gives up. true with the password as NUL-terminated UTF-8 in utf8 (cap
// bytes) when the user confirmed.
bool ask_password_in(quar_pass_in_dlg& dlg, const ui::window_ref& win, char* utf8, size_t cap,
                     const std::atomic<int32_t>* stop);
