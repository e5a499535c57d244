// module_payload on the module port: type byte, length byte, data
// (multi-byte values big-endian), carried in a link_frame. The message types
// and the reply wait are the module-port client's (ops/module).
#pragma once

#include <cstddef>
#include <cstdint>

// Frames the payload and sends the whole frame. Bytes sent, or -1 (also when
// the stuffed frame would not fit the 512-byte frame buffer).
int module_send_frame(int sock, const uint8_t* payload, size_t len);
