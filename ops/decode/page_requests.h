// The module_payload requests that the analog and digital pages send: type,
// length byte, data. "selection" is the module selector: 0 the main module,
// m = 1..6 expansion module m, whose requests start with m-1, 1.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

using payload_bytes = std::vector<uint8_t>;

// One calibration pair: gain and offset, each already x 100000.
struct calibration_pair {
    int32_t gain = 100000;
    int32_t offset = 0;
};
constexpr calibration_pair neutral_pair{100000, 0};

// MOD_SET_AQ (main) or MOD_SET_SUB_AQ: 0, n, n int16 values.
payload_bytes aq_request(int selection, std::span<const int16_t> values);
// MOD_SET_AQ to a reference device: 0, 32, the 32 values (length byte 66).
payload_bytes aq_reference_request(std::span<const int16_t, 32> values);
// MOD_SET_AQ32 to a reference device: 0, 32, 32 int32 (length byte 130).
payload_bytes aq32_reference_request(std::span<const int32_t, 32> values);
// MOD_SET_DQ or MOD_SET_SUB_DQ: 0, 64, the eight bitmap bytes.
payload_bytes dq_request(int selection, const std::array<uint8_t, 8>& bitmap);
// MOD_GET_SAMPLES (0, 32) or MOD_GET_SUB_SAMPLES (m-1, 1, 0, 32).
payload_bytes samples_request(int selection);
// MOD_SET_SUB_TC_TYPE: m-1, 1, index, 0, 0; expansion modules only.
payload_bytes tc_type_set_request(int module, uint8_t index);
// MOD_GET_SUB_TC_TYPE: m-1, 1, 0, 0.
payload_bytes tc_type_get_request(int module);
// MOD_SET_AI_CALIBRATION or MOD_SET_SUB_AI_CALIBRATION: first channel,
// word count (2 per pair), the pairs.
payload_bytes ai_calibration_request(int selection, uint8_t first, std::span<const calibration_pair> pairs);
// MOD_SET_AQ_CALIBRATION or MOD_SET_SUB_AQ_CALIBRATION: 0, word count, pairs.
payload_bytes aq_calibration_request(int selection, std::span<const calibration_pair> pairs);
// MOD_CALIBRATE_AMPLIFIER (no data) or MOD_CALIBRATE_SUB_AMPLIFIER (m-1, 1).
payload_bytes amplifier_request(int selection);
// The info request: MOD_GET_INFO (no data) or MOD_GET_SUB_INFO (m-1, 1).
payload_bytes info_request(int selection);
