/*
 * Builds request payloads as byte vectors. start picks the main or expansion type and, for an
 * expansion module, appends m-1, 1 after the length placeholder. Each builder then appends its own
 * data. finish must run last, because it writes the length byte from the final size; without it
 * the byte stays 0.
 */
#include "ops/decode/page_requests.h"

#include "ops/module/mod_codes.h"
#include "platform/bytes/byte_reader.h"

namespace {

// Starts a payload of the main or the expansion-module type; the length byte
// is filled in by finish().
payload_bytes start(int selection, uint8_t main_type, uint8_t sub_type)
{
    // A selection of 0 or below means the main module. For example, selection 3 gives {sub_type,
    // 0, 2, 1}.
    if (selection <= 0)
        return {main_type, 0};
    return {sub_type, 0, static_cast<uint8_t>(selection - 1), 1};
}

payload_bytes finish(payload_bytes p)
{
    // The length counts everything after the type and length bytes. For example, a main aq_request
    // with 32 values is 2 + 2 + 64 = 68 bytes, so the length byte is 66.
    p[1] = static_cast<uint8_t>(p.size() - 2);
    return p;
}

void put_pairs(payload_bytes& p, std::span<const calibration_pair> pairs)
{
    byte_writer w(p);
    // The word count is two per pair, since each pair is written as gain and then offset.
    w.u8(static_cast<uint8_t>(pairs.size() * 2));
    for (const calibration_pair& c : pairs) {
        w.be32(static_cast<uint32_t>(c.gain));
        w.be32(static_cast<uint32_t>(c.offset));
    }
}

} // namespace

payload_bytes aq_request(int selection, std::span<const int16_t> values)
{
    payload_bytes p = start(selection, MOD_SET_AQ, MOD_SET_SUB_AQ);
    p.push_back(0);
    // A zero byte comes first, then the value count; each value takes two bytes.
    p.push_back(static_cast<uint8_t>(values.size()));
    byte_writer w(p);
    for (int16_t v : values)
        w.be16(static_cast<uint16_t>(v));
    return finish(std::move(p));
}

payload_bytes aq_reference_request(std::span<const int16_t, 32> values)
{
    // Selection 0 always gives MOD_SET_AQ. The fixed-size span converts to the dynamic span that
    // aq_request takes.
    return aq_request(0, values);
}

payload_bytes aq32_reference_request(std::span<const int32_t, 32> values)
{
    // This request has no selection and always uses the main type. It is 4 + 128 = 132 bytes, so
    // the length byte is 130.
    payload_bytes p{MOD_SET_AQ32, 0, 0, static_cast<uint8_t>(values.size())};
    byte_writer w(p);
    for (int32_t v : values)
        w.be32(static_cast<uint32_t>(v));
    return finish(std::move(p));
}

payload_bytes dq_request(int selection, const std::array<uint8_t, 8>& bitmap)
{
    payload_bytes p = start(selection, MOD_SET_DQ, MOD_SET_SUB_DQ);
    p.push_back(0);
    // The 64 is the output count covered by the eight bitmap bytes. A main request is 12 bytes
    // with a length byte of 10.
    p.push_back(64);
    p.insert(p.end(), bitmap.begin(), bitmap.end());
    return finish(std::move(p));
}

payload_bytes samples_request(int selection)
{
    payload_bytes p = start(selection, MOD_GET_SAMPLES, MOD_GET_SUB_SAMPLES);
    p.push_back(0);
    p.push_back(32);
    return finish(std::move(p));
}

payload_bytes tc_type_set_request(int module, uint8_t index)
{
    // Both arms use the same type, so module 0 sends MOD_SET_SUB_TC_TYPE with only index, 0, 0 as
    // data.
    payload_bytes p = start(module, MOD_SET_SUB_TC_TYPE, MOD_SET_SUB_TC_TYPE);
    p.insert(p.end(), {index, 0, 0});
    return finish(std::move(p));
}

payload_bytes tc_type_get_request(int module)
{
    payload_bytes p = start(module, MOD_GET_SUB_TC_TYPE, MOD_GET_SUB_TC_TYPE);
    p.insert(p.end(), {0, 0});
    return finish(std::move(p));
}

payload_bytes ai_calibration_request(int selection, uint8_t first, std::span<const calibration_pair> pairs)
{
    payload_bytes p = start(selection, MOD_SET_AI_CALIBRATION, MOD_SET_SUB_AI_CALIBRATION);
    // first is the starting channel, and it is followed by the word count and the pairs.
    p.push_back(first);
    put_pairs(p, pairs);
    return finish(std::move(p));
}

payload_bytes aq_calibration_request(int selection, std::span<const calibration_pair> pairs)
{
    payload_bytes p = start(selection, MOD_SET_AQ_CALIBRATION, MOD_SET_SUB_AQ_CALIBRATION);
    p.push_back(0);
    put_pairs(p, pairs);
    return finish(std::move(p));
}

payload_bytes amplifier_request(int selection)
{
    // The main request carries no data, so it is two bytes with a length byte of 0. An expansion
    // module gets m-1, 1 and a length byte of 2.
    return finish(start(selection, MOD_CALIBRATE_AMPLIFIER, MOD_CALIBRATE_SUB_AMPLIFIER));
}

payload_bytes info_request(int selection)
{
    return finish(start(selection, MOD_GET_INFO, MOD_GET_SUB_INFO));
}
