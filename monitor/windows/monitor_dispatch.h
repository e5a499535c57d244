// One received payload carried out on the windows: routed and decoded
// (monitor_decode_frame), then its texts into the controls, its state into
// the session and its line into the analog log.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ops/decode/monitor_routes.h"

class quar_RWQ_monitor_dlg;

// monitor_decode_frame with the session's state, then monitor_apply.
// Returns the decoder's result, or -1. User-interface thread only.
int monitor_dispatch_frame(const uint8_t* frame, size_t len, quar_RWQ_monitor_dlg* dlg);

// A batch of payloads back to back (ends[i]: the end offset of payload i),
// as the receive thread hands them over: each decoded and logged in order,
// each control written once with its last text, then the observer per
// frame. User-interface thread only.
void monitor_dispatch_batch(const uint8_t* bytes, const uint32_t* ends, size_t count, quar_RWQ_monitor_dlg* dlg);

// Writes the texts into their windows, stores the module type, slot codes
// and thermocouple position, and appends the log bytes while the analog
// page logs.
void monitor_apply(const monitor_decode_result& r, quar_RWQ_monitor_dlg* dlg);
