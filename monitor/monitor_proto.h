// The module-port messages of the bench monitor: module_payload (type byte,
// data length byte, data; multi-byte values big-endian, signed) carried in a
// link_frame. An answer's type is its request's type | MOD_RSP_FLAG.
// "m" below is the selected expansion module 1..6; a request for it starts
// with the two data bytes m-1, 1.
#pragma once

#include <cstddef>
#include <cstdint>

#include "link/module_port.h" // MOD_RSP_FLAG, module_send_frame

constexpr uint16_t MONITOR_MODULE_PORT = 65528;

// Requests (sent by the monitor).
constexpr uint8_t MOD_GET_INFO = 11;                // no data
constexpr uint8_t MOD_SET_DQ = 17;                  // 0, 64, 8 bitmap bytes
constexpr uint8_t MOD_SET_AQ = 18;                  // 0, n, n int16 (value x 1000)
constexpr uint8_t MOD_SET_AQ_CALIBRATION = 22;      // 0, 2n words, per channel int32 gain, int32 offset (x 100000)
constexpr uint8_t MOD_SET_AI_CALIBRATION = 23;      // first channel, 2n words, pairs
constexpr uint8_t MOD_SET_SUB_DQ = 26;              // m-1, 1, then as MOD_SET_DQ
constexpr uint8_t MOD_SET_SUB_AQ = 27;              // m-1, 1, then as MOD_SET_AQ
constexpr uint8_t MOD_SET_SUB_AQ_CALIBRATION = 32;  // m-1, 1, then as MOD_SET_AQ_CALIBRATION
constexpr uint8_t MOD_SET_SUB_AI_CALIBRATION = 33;  // m-1, 1, then as MOD_SET_AI_CALIBRATION
constexpr uint8_t MOD_GET_SUB_INFO = 35;            // m-1, 1
constexpr uint8_t MOD_GET_SAMPLES = 45;             // 0, 32
constexpr uint8_t MOD_CALIBRATE_AMPLIFIER = 49;     // no data
constexpr uint8_t MOD_GET_SUB_SAMPLES = 50;         // m-1, 1, 0, 32
constexpr uint8_t MOD_CALIBRATE_SUB_AMPLIFIER = 51; // m-1, 1
constexpr uint8_t MOD_SET_SUB_TC_TYPE = 57;         // m-1, 1, thermocouple index 0..8, 0, 0
constexpr uint8_t MOD_GET_SUB_TC_TYPE = 58;         // m-1, 1, 0, 0
constexpr uint8_t MOD_SET_AQ32 = 59;                // 0, 32, 32 int32 (value x 100000)

// Answers and pushes (received).
constexpr uint8_t MOD_RSP_INFO = MOD_GET_INFO | MOD_RSP_FLAG;               // 139
constexpr uint8_t MOD_PUSH_DI = 142;                                        // first, count, bitmap
constexpr uint8_t MOD_PUSH_AI = 143;                                        // first, count, int16 x 1000 (or int32 counts)
constexpr uint8_t MOD_PUSH_TEMPERATURE = 144;                               // first, count, int16 x 50
constexpr uint8_t MOD_PUSH_SUB_DI = 156;                                    // m-1, 1, first, count, bitmap
constexpr uint8_t MOD_PUSH_SUB_AI = 157;                                    // m-1, 1, first, count, int16 x 1000
constexpr uint8_t MOD_PUSH_SUB_TEMPERATURE = 158;                           // m-1, 1, first, count, int16 x 50
constexpr uint8_t MOD_RSP_SUB_INFO = MOD_GET_SUB_INFO | MOD_RSP_FLAG;       // 163
constexpr uint8_t MOD_PUSH_PI_STATE = 167;                                  // first, count, bitmap
constexpr uint8_t MOD_PUSH_COUNTERS = 168;                                  // first, count, int32
constexpr uint8_t MOD_RSP_SAMPLES = MOD_GET_SAMPLES | MOD_RSP_FLAG;         // 173: first, count, int32 x 100000
constexpr uint8_t MOD_RSP_WEIGHTS = 174;                                    // as MOD_PUSH_AI
constexpr uint8_t MOD_RSP_SUB_SAMPLES = MOD_GET_SUB_SAMPLES | MOD_RSP_FLAG; // 178
constexpr uint8_t MOD_RSP_SUB_TC_TYPE = MOD_GET_SUB_TC_TYPE | MOD_RSP_FLAG; // 186: m-1, 1, thermocouple index

// The largest payload the monitor sends: MOD_SET_AQ32 (2 + 130 bytes).
constexpr size_t MONITOR_MAX_REQUEST = 132;
