// The value decoders: pure functions from one received payload (type byte,
// length byte, data) and the state they depend on to what the window shows
// and what the analog log gets. They read only bytes inside the payload they
// are given: fixed blocks and counts are bounded by its length, and a frame
// too short for its module type's block shows only the values it carries.
// monitor_apply() carries a result out on the user-interface thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Which window a control write goes to.
enum class monitor_target : uint8_t { main_dialog, analog_page, digital_page };

struct monitor_text_write {
    monitor_target target;
    int id;
    std::string text;
};

// What a decoder reads besides the payload.
struct monitor_decode_state {
    uint8_t module_type = 0;   // the session's module type
    int32_t selected = 0;      // the selected module
    int32_t sample_column = 0; // 1 max, 0 min
    int32_t reference_busy = 0;
};

struct monitor_decode_result {
    int result = -1; // 1 handled, -1 gate or type not matched
    std::vector<monitor_text_write> writes;
    // The bytes a log line gets (values, then "\r\n"); empty for frames
    // that are not logged.
    std::string log;
    // An info reply's new module type and slot codes.
    std::optional<uint8_t> module_type;
    std::optional<std::array<uint8_t, 8>> slot_codes;
    // The info line whole (the shown one is cut to 63 characters), for a
    // report that names the module.
    std::string info_whole;
    // A thermocouple reply's selector position.
    std::optional<int> tc_index;
};

// The decoders by frame type (the dispatcher of monitor_dispatch.h picks
// one after its gates). `p` is the whole payload, `n` its length (at least 2).
monitor_decode_result monitor_on_info(const uint8_t* p, size_t n, const monitor_decode_state& s);
monitor_decode_result monitor_on_sub_info(const uint8_t* p, size_t n, const monitor_decode_state& s);
monitor_decode_result monitor_on_ai_values(const uint8_t* p, size_t n, const monitor_decode_state& s);
monitor_decode_result monitor_on_temperatures(const uint8_t* p, size_t n, const monitor_decode_state& s);
monitor_decode_result monitor_on_samples(const uint8_t* p, size_t n, const monitor_decode_state& s);
monitor_decode_result monitor_on_sub_ai_values(const uint8_t* p, size_t n, const monitor_decode_state& s);
monitor_decode_result monitor_on_sub_temperatures(const uint8_t* p, size_t n, const monitor_decode_state& s);
monitor_decode_result monitor_on_sub_samples(const uint8_t* p, size_t n, const monitor_decode_state& s);
monitor_decode_result monitor_on_tc_type(const uint8_t* p, size_t n, const monitor_decode_state& s);
monitor_decode_result monitor_on_di_bits(const uint8_t* p, size_t n, const monitor_decode_state& s);
monitor_decode_result monitor_on_sub_di_bits(const uint8_t* p, size_t n, const monitor_decode_state& s);
monitor_decode_result monitor_on_pi_bits(const uint8_t* p, size_t n, const monitor_decode_state& s);
monitor_decode_result monitor_on_counters(const uint8_t* p, size_t n, const monitor_decode_state& s);

// The value texts, in the C locale and single precision.
std::string monitor_text_milli(int16_t raw);    // raw / 1000, "%.3f,"
std::string monitor_text_tenth(int16_t raw);    // raw / 10, "%.1f,"
std::string monitor_text_fiftieth(int16_t raw); // raw / 50, "%.1f,"
std::string monitor_text_count(int32_t raw);    // "%d,"
std::string monitor_text_extra(int16_t raw);    // raw / 1000, "%f"
std::string monitor_text_sample(int32_t raw);   // raw / 100000, "%.4f"
