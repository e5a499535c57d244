// Routing of one received payload to its decoder: the length check and the
// gates by frame type and selected module. Pure: what a window does with the
// result is monitor_apply's (monitor/windows/monitor_dispatch.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ops/decode/monitor_decoders.h"

// The decoder's result for one payload, or a result of -1 when it is dropped
// (length byte + 2 is not the length, a gate fails, an unknown type).
monitor_decode_result monitor_decode_frame(const uint8_t* frame, size_t len, const monitor_decode_state& s);
