#include "ops/module/weigh_requests.h"

#include <algorithm>

#include "config/be_bytes.h"
#include "ops/module/module_client.h"

namespace {

constexpr size_t DATA = 2; // data starts after the type and length bytes

bool covers(int len, size_t end)
{
    return len >= 0 && static_cast<size_t>(len) >= end && end <= MODULE_REPLY_BUF;
}

} // namespace

mod_payload weigh_channel_request(uint8_t type, int ch0)
{
    return {type, 2, static_cast<uint8_t>(ch0), 1};
}

mod_payload weigh_set_request(uint8_t type, int ch0, weigh_value_kind kind, int32_t value)
{
    mod_payload p{type, 0, static_cast<uint8_t>(ch0), 1};
    const uint32_t v = static_cast<uint32_t>(value);
    switch (kind) {
    case weigh_value_kind::u32: put_be32(p, v); break;
    case weigh_value_kind::tare: p.push_back(value != 0 ? 1 : 0); break;
    case weigh_value_kind::steady16: put_be16(p, static_cast<uint16_t>(v)); break;
    }
    p[1] = static_cast<uint8_t>(p.size() - DATA);
    return p;
}

mod_payload weigh_all_request(uint8_t type)
{
    return {type, 2, 0, WEIGH_CHANNELS};
}

mod_payload weigh_steady_value_request(int ch0)
{
    return {MOD_GET_STEADY_VALUE, 4, static_cast<uint8_t>(ch0), 1, 0, 0};
}

bool weigh_read_calibration(const uint8_t* reply, int len, int field, int32_t* out)
{
    const size_t off = DATA + 2 + 4 * static_cast<size_t>(field);
    if (field < 0 || field > 2 || !covers(len, off + 4))
        return false;
    *out = be32(reply + off);
    return true;
}

bool weigh_read_weight(const uint8_t* reply, int len, int ch, int32_t* out)
{
    const size_t off = DATA + 2 + 4 * static_cast<size_t>(ch - 1);
    if (ch < 1 || ch > WEIGH_CHANNELS || !covers(len, off + 4))
        return false;
    *out = be32(reply + off);
    return true;
}

bool weigh_read_sample(const uint8_t* reply, int len, int ch, int32_t* out)
{
    if (ch < 1 || ch > WEIGH_CHANNELS || !covers(len, DATA + 2))
        return false;
    const int count = std::min<int>(reply[DATA + 1], WEIGH_CHANNELS);
    if (!covers(len, DATA + 2 + 4 * static_cast<size_t>(count)))
        return false;
    int32_t totals[WEIGH_CHANNELS] = {};
    for (int i = 0; i < count; ++i)
        totals[i] = be32(reply + DATA + 2 + 4 * i);
    *out = totals[ch - 1];
    return true;
}

bool weigh_read_steady_flag(const uint8_t* reply, int len, int ch, int* out)
{
    const size_t off = DATA + 2 + static_cast<size_t>(ch - 1);
    if (ch < 1 || ch > WEIGH_CHANNELS || !covers(len, off + 1))
        return false;
    *out = reply[off];
    return true;
}

bool weigh_read_steady_value(const uint8_t* reply, int len, unsigned* out)
{
    if (!covers(len, DATA + 4))
        return false;
    *out = static_cast<uint16_t>(be16(reply + DATA + 2));
    return true;
}
