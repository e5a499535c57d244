// module_payload on the module port: type byte, length byte, data
// (multi-byte values big-endian). A reply's type has MOD_RSP_FLAG set.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint8_t MOD_RSP_FLAG = 0x80;
constexpr size_t MODULE_REPLY_BUF = 4096;

// Frames the payload and sends the whole frame. Bytes sent, or -1 (also when
// the stuffed frame would not fit the 512-byte frame buffer).
int module_send_frame(int sock, const uint8_t* payload, size_t len);

// Waits for the frame whose first byte is `type`, skipping up to 50 frames of
// other types (empty and over-long frames count as other types). Returns the
// payload length (at most 4096) in `buf`, or -1.
int module_wait_reply(int sock, uint8_t type, uint8_t* buf /* MODULE_REPLY_BUF */);

// Time-out that module_wait_reply sets on its socket; tests shorten it.
void module_set_reply_timeout_ms(int ms);
