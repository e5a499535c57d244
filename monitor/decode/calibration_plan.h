// The calibration requests as a pure function of what a click sees: the
// module selector, the module type and slot codes of the last info reply,
// the readings of the min and max edits and the KV row.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ops/decode/page_requests.h"

constexpr size_t calibration_channels = 32;

struct calibration_inputs {
    int selection = 0; // 0 main module, 1..6 expansion module
    uint8_t module_type = 0;
    std::array<uint8_t, 8> slot_codes{}; // I1, Q1, I2, Q2, I3, Q3, I4, Q4
    // Per channel (entry 0 is CH01): the min and max edits read as numbers;
    // nothing for a text that is not a number.
    std::array<std::optional<double>, calibration_channels> min{}, max{};
    std::array<double, 16> kv{};
};

enum class plan_verdict {
    no_row,         // the module type has no row: nothing sent, nothing shown
    ready,          // send `requests` in order
    min_equals_max, // refused: `channel` has MAX equal to MIN
    out_of_range,   // refused: a value of `channel` is not finite or beyond 64 bits
};

struct calibration_plan {
    plan_verdict verdict = plan_verdict::no_row;
    int channel = 0; // 1-based, for the refusals
    std::vector<payload_bytes> requests;
};

// An edit text as the calibration reads it: at most 128 characters, cut at
// the first blank, then "%lf".
std::optional<double> calibration_reading(std::string_view text);

// Two-point input calibration: one or two MOD_SET_(SUB_)AI_CALIBRATION
// requests. A channel whose min or max is not a number gets the neutral pair.
calibration_plan plan_input_calibration(const calibration_inputs& in);
// Two-point output calibration: one MOD_SET_(SUB_)AQ_CALIBRATION request.
calibration_plan plan_output_calibration(const calibration_inputs& in);

// The input reset: 16 neutral pairs from channel 0, then 16 from channel 16.
std::array<payload_bytes, 2> adc_reset_requests(int selection);
// The output reset: neutral pairs for 16 channels on types 27 and 68, else 8.
payload_bytes output_reset_request(int selection, uint8_t module_type);
