// The weighing requests and answers of the module port. Each request is a
// module_payload: type byte, length byte (the data length), data; values
// big-endian; ch0 is the channel index 0..7. Every answer's type is the
// request's | MOD_RSP_FLAG, and its data starts at payload byte 2.
//
// The readers take the answer payload and its length as module_wait_reply
// gave them, and fail when the answer is shorter than the bytes they read:
// the reply buffer may still hold bytes of an earlier, longer frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ops/module/mod_codes.h"

constexpr int WEIGH_CHANNELS = 8;

using mod_payload = std::vector<uint8_t>;

// The value a set request carries.
enum class weigh_value_kind : uint8_t {
    u32,      // zero, full scale, range: the number as 4 bytes
    tare,     // one byte: 1 when the number is not 0
    steady16, // the number's low 16 bits
};

// type, 2, ch0, 1 (the calibration read).
mod_payload weigh_channel_request(uint8_t type, int ch0);
// type, len, ch0, 1, the value as `kind` says.
mod_payload weigh_set_request(uint8_t type, int ch0, weigh_value_kind kind, int32_t value);
// type, 2, 0, 8 (weights, samples, steady state of all channels).
mod_payload weigh_all_request(uint8_t type);
// 60, 4, ch0, 1, 0, 0: the steady-value read; its two filler bytes are 0.
mod_payload weigh_steady_value_request(int ch0);

// Field 0 zero, 1 full scale, 2 range: u32 at data byte 2 + 4 * field.
bool weigh_read_calibration(const uint8_t* reply, int len, int field, int32_t* out);
// Weight of channel ch (1..8): the ch-th u32 from data byte 2.
bool weigh_read_weight(const uint8_t* reply, int len, int ch, int32_t* out);
// Sample of channel ch: data byte 1 is the count; that many u32 values (at
// most 8) from data byte 2 go into eight totals that start at 0; the
// result is total ch (0 when ch exceeds the count).
bool weigh_read_sample(const uint8_t* reply, int len, int ch, int32_t* out);
// Steady flag of channel ch: the ch-th byte from data byte 2.
bool weigh_read_steady_flag(const uint8_t* reply, int len, int ch, int* out);
// The u16 at data byte 2.
bool weigh_read_steady_value(const uint8_t* reply, int len, unsigned* out);
