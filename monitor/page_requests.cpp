/*
 * Builds the payloads that the monitor's pages send to a module, as byte vectors. Each builder
 * begins with start(), which picks the main or the expansion-module request type and adds the
 * module header. It then appends its data big-endian and ends with finish(), which writes the
 * length byte. finish must run last, once every data byte is in.
 */
#include "monitor/page_requests.h"

namespace {

// Request types of the module port (one byte each).
constexpr uint8_t set_dq = 17, set_aq = 18, set_aq_calibration = 22, set_ai_calibration = 23;
constexpr uint8_t set_sub_dq = 26, set_sub_aq = 27, set_sub_aq_calibration = 32, set_sub_ai_calibration = 33;
constexpr uint8_t get_samples = 45, calibrate_amplifier = 49, get_sub_samples = 50, calibrate_sub_amplifier = 51;
constexpr uint8_t set_sub_tc_type = 57, get_sub_tc_type = 58, set_aq32 = 59;

// Starts a payload of the main or the expansion-module type; the length byte
// is filled in by finish().
payload_bytes start(int selection, uint8_t main_type, uint8_t sub_type)
{
    // Selection 0 or below means Main, with type and length only; otherwise m-1, 1 follow, so
    // selection 3 gives {sub_type, 0, 2, 1}.
    if (selection <= 0)
        return {main_type, 0};
    return {sub_type, 0, static_cast<uint8_t>(selection - 1), 1};
}

payload_bytes finish(payload_bytes p)
{
    // For example samples_request(3) holds {50, 0, 2, 1, 0, 32}, so the length byte becomes 4.
    p[1] = static_cast<uint8_t>(p.size() - 2);
    return p;
}

// High byte first: -1 gives FF FF, and 1500 gives 05 DC.
void put16(payload_bytes& p, int16_t v)
{
    const auto u = static_cast<uint16_t>(v);
    p.push_back(static_cast<uint8_t>(u >> 8));
    p.push_back(static_cast<uint8_t>(u));
}

void put32(payload_bytes& p, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (int shift = 24; shift >= 0; shift -= 8)
        p.push_back(static_cast<uint8_t>(u >> shift));
}

void put_pairs(payload_bytes& p, std::span<const calibration_pair> pairs)
{
    // The count is in 32-bit words, two per pair, and each pair adds 8 bytes: gain, then offset.
    p.push_back(static_cast<uint8_t>(pairs.size() * 2));
    for (const calibration_pair& c : pairs) {
        put32(p, c.gain);
        put32(p, c.offset);
    }
}

} // namespace

payload_bytes aq_request(int selection, std::span<const int16_t> values)
{
    payload_bytes p = start(selection, set_aq, set_sub_aq);
    p.push_back(0);
    p.push_back(static_cast<uint8_t>(values.size()));
    for (int16_t v : values)
        put16(p, v);
    return finish(std::move(p));
}

payload_bytes aq_reference_request(std::span<const int16_t, 32> values)
{
    return aq_request(0, values);
}

payload_bytes aq32_reference_request(std::span<const int32_t, 32> values)
{
    // Main module only: type, length, then 0 and 32. With 32 values of 4 bytes each, the length
    // byte is 130, the largest request.
    payload_bytes p{set_aq32, 0, 0, static_cast<uint8_t>(values.size())};
    for (int32_t v : values)
        put32(p, v);
    return finish(std::move(p));
}

payload_bytes dq_request(int selection, const std::array<uint8_t, 8>& bitmap)
{
    payload_bytes p = start(selection, set_dq, set_sub_dq);
    p.push_back(0);
    // 64 outputs, which the 8 bitmap bytes cover at one bit each.
    p.push_back(64);
    p.insert(p.end(), bitmap.begin(), bitmap.end());
    return finish(std::move(p));
}

payload_bytes samples_request(int selection)
{
    payload_bytes p = start(selection, get_samples, get_sub_samples);
    p.push_back(0);
    p.push_back(32);
    return finish(std::move(p));
}

payload_bytes tc_type_set_request(int module, uint8_t index)
{
    payload_bytes p = start(module, set_sub_tc_type, set_sub_tc_type);
    p.insert(p.end(), {index, 0, 0});
    return finish(std::move(p));
}

payload_bytes tc_type_get_request(int module)
{
    payload_bytes p = start(module, get_sub_tc_type, get_sub_tc_type);
    p.insert(p.end(), {0, 0});
    return finish(std::move(p));
}

payload_bytes ai_calibration_request(int selection, uint8_t first, std::span<const calibration_pair> pairs)
{
    payload_bytes p = start(selection, set_ai_calibration, set_sub_ai_calibration);
    p.push_back(first);
    put_pairs(p, pairs);
    return finish(std::move(p));
}

payload_bytes aq_calibration_request(int selection, std::span<const calibration_pair> pairs)
{
    payload_bytes p = start(selection, set_aq_calibration, set_sub_aq_calibration);
    p.push_back(0);
    put_pairs(p, pairs);
    return finish(std::move(p));
}

payload_bytes amplifier_request(int selection)
{
    // No data: 2 bytes for Main, or 4 with the module header.
    return finish(start(selection, calibrate_amplifier, calibrate_sub_amplifier));
}
