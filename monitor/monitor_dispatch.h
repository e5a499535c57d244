// Routing of one received payload: the length check, the gates by frame
// type and selected module, the decoder, and the result carried out on the
// windows (controls, shared state, the analog log).
#pragma once

#include <cstddef>
#include <cstdint>

#include "monitor/monitor_decoders.h"

class quar_RWQ_monitor_dlg;

// The decoder's result for one payload, or a result of -1 when it is dropped
// (length byte + 2 is not the length, a gate fails, an unknown type).
monitor_decode_result monitor_decode_frame(const uint8_t* frame, size_t len, const monitor_decode_state& s);

// monitor_decode_frame with the current shared state, then monitor_apply.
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
