// Every message type of the module port (TCP 65528), for both programs: the
// weighing requests of the configuration tool and the bench monitor's
// requests, answers and pushes. A payload is the type byte, the data length
// byte and the data (multi-byte values big-endian); an answer's type is its
// request's type | MOD_RSP_FLAG. "ch0" is a weighing channel 0..7; "m" is an
// expansion module 1..6, whose requests start with the two data bytes m-1, 1.
//
// The one place these numbers are written: tests/layers fails on a second
// definition of a MOD_ constant anywhere else.
#pragma once

#include <cstdint>

constexpr uint8_t MOD_RSP_FLAG = 0x80;

// ---- requests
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
constexpr uint8_t MOD_SET_ZERO = 41;                // ch0, 1, u32 zero value
constexpr uint8_t MOD_SET_FULL = 42;                // ch0, 1, u32 full-scale value
constexpr uint8_t MOD_SET_RANGE = 43;               // ch0, 1, u32 range
constexpr uint8_t MOD_GET_CALIBRATION = 44;         // ch0, 1
constexpr uint8_t MOD_GET_SAMPLES = 45;             // weighing: 0, 8; bench monitor: 0, 32
constexpr uint8_t MOD_GET_WEIGHTS = 46;             // 0, 8
constexpr uint8_t MOD_CALIBRATE_AMPLIFIER = 49;     // no data
constexpr uint8_t MOD_GET_SUB_SAMPLES = 50;         // m-1, 1, 0, 32
constexpr uint8_t MOD_CALIBRATE_SUB_AMPLIFIER = 51; // m-1, 1
constexpr uint8_t MOD_SET_TARE = 52;                // ch0, 1, flag 0 or 1
constexpr uint8_t MOD_SET_STEADY_VALUE = 53;        // ch0, 1, u16
constexpr uint8_t MOD_GET_STEADY_STATE = 54;        // 0, 8
constexpr uint8_t MOD_SET_SUB_TC_TYPE = 57;         // m-1, 1, thermocouple index 0..8, 0, 0
constexpr uint8_t MOD_GET_SUB_TC_TYPE = 58;         // m-1, 1, 0, 0
constexpr uint8_t MOD_SET_AQ32 = 59;                // 0, 32, 32 int32 (value x 100000)
constexpr uint8_t MOD_GET_STEADY_VALUE = 60;        // ch0, 1, two filler bytes

// ---- answers and pushes
constexpr uint8_t MOD_RSP_INFO = MOD_GET_INFO | MOD_RSP_FLAG;                     // 139
constexpr uint8_t MOD_PUSH_DI = 142;                                              // first, count, bitmap
constexpr uint8_t MOD_PUSH_AI = 143;                                              // first, count, int16 x 1000 (or int32 counts)
constexpr uint8_t MOD_PUSH_TEMPERATURE = 144;                                     // first, count, int16 x 50
constexpr uint8_t MOD_PUSH_SUB_DI = 156;                                          // m-1, 1, first, count, bitmap
constexpr uint8_t MOD_PUSH_SUB_AI = 157;                                          // m-1, 1, first, count, int16 x 1000
constexpr uint8_t MOD_PUSH_SUB_TEMPERATURE = 158;                                 // m-1, 1, first, count, int16 x 50
constexpr uint8_t MOD_RSP_SUB_INFO = MOD_GET_SUB_INFO | MOD_RSP_FLAG;             // 163
constexpr uint8_t MOD_PUSH_PI_STATE = 167;                                        // first, count, bitmap
constexpr uint8_t MOD_PUSH_COUNTERS = 168;                                        // first, count, int32
constexpr uint8_t MOD_RSP_SET_ZERO = MOD_SET_ZERO | MOD_RSP_FLAG;                 // 169
constexpr uint8_t MOD_RSP_SET_FULL = MOD_SET_FULL | MOD_RSP_FLAG;                 // 170
constexpr uint8_t MOD_RSP_SET_RANGE = MOD_SET_RANGE | MOD_RSP_FLAG;               // 171
constexpr uint8_t MOD_RSP_CALIBRATION = MOD_GET_CALIBRATION | MOD_RSP_FLAG;       // 172: zero, full scale, range from data byte 2
constexpr uint8_t MOD_RSP_SAMPLES = MOD_GET_SAMPLES | MOD_RSP_FLAG;               // 173: first, count, u32/int32 values
constexpr uint8_t MOD_RSP_WEIGHTS = MOD_GET_WEIGHTS | MOD_RSP_FLAG;               // 174: eight u32 from data byte 2 (the monitor: as MOD_PUSH_AI)
constexpr uint8_t MOD_RSP_SUB_SAMPLES = MOD_GET_SUB_SAMPLES | MOD_RSP_FLAG;       // 178
constexpr uint8_t MOD_RSP_SET_TARE = MOD_SET_TARE | MOD_RSP_FLAG;                 // 180
constexpr uint8_t MOD_RSP_SET_STEADY_VALUE = MOD_SET_STEADY_VALUE | MOD_RSP_FLAG; // 181
constexpr uint8_t MOD_RSP_STEADY_STATE = MOD_GET_STEADY_STATE | MOD_RSP_FLAG;     // 182: eight flags from data byte 2
constexpr uint8_t MOD_RSP_SUB_TC_TYPE = MOD_GET_SUB_TC_TYPE | MOD_RSP_FLAG;       // 186: m-1, 1, thermocouple index
constexpr uint8_t MOD_RSP_STEADY_VALUE = MOD_GET_STEADY_VALUE | MOD_RSP_FLAG;     // 188: u16 at data byte 2
