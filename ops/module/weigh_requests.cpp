/*
 * Builds weighing request payloads and reads fields out of their answers. Each builder writes the
 * type, the data length and data that starts with the channel index. Each reader bounds the answer
 * by its length, clamped to 0..MODULE_REPLY_BUF, and reports false whenever byte_reader's ok()
 * fails after a read.
 */
#include "ops/module/weigh_requests.h"

#include <algorithm>

#include "ops/module/module_client.h"
#include "platform/bytes/byte_reader.h"

namespace {

constexpr size_t DATA = 2; // data starts after the type and length bytes

// A reply of len bytes, of which at most the reply buffer's worth count.
byte_reader reply_reader(const uint8_t* reply, int len)
{
    // A negative length reads nothing; a length above the buffer is cut to MODULE_REPLY_BUF bytes.
    return byte_reader(reply, len < 0 ? 0 : std::min(static_cast<size_t>(len), MODULE_REPLY_BUF));
}

// The big-endian value at off, or false when the reply ends before it.
bool read_be32_at(const uint8_t* reply, int len, size_t off, int32_t* out)
{
    byte_reader r = reply_reader(reply, len);
    r.seek(off);
    const int32_t v = r.be_i32();
    if (!r.ok())
        return false;
    *out = v;
    return true;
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
    case weigh_value_kind::u32: byte_writer(p).be32(v); break;
    case weigh_value_kind::tare: p.push_back(value != 0 ? 1 : 0); break;
    case weigh_value_kind::steady16: byte_writer(p).be16(static_cast<uint16_t>(v)); break;
    }
    // The length byte is filled in last from the data written: a u32 set is 8 bytes with length 6,
    // a tare 5 bytes with length 3, a steady value 6 bytes with length 4.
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
    // Field 1 (full scale) sits at payload byte 8; the range check runs before the offset is used.
    const size_t off = DATA + 2 + 4 * static_cast<size_t>(field);
    return field >= 0 && field <= 2 && read_be32_at(reply, len, off, out);
}

bool weigh_read_weight(const uint8_t* reply, int len, int ch, int32_t* out)
{
    const size_t off = DATA + 2 + 4 * static_cast<size_t>(ch - 1);
    return ch >= 1 && ch <= WEIGH_CHANNELS && read_be32_at(reply, len, off, out);
}

bool weigh_read_sample(const uint8_t* reply, int len, int ch, int32_t* out)
{
    if (ch < 1 || ch > WEIGH_CHANNELS)
        return false;
    byte_reader r = reply_reader(reply, len);
    // Data byte 1, which is payload byte 3, holds the count; the values follow from byte 4, and a
    // count above 8 reads only eight.
    r.seek(DATA + 1);
    const int count = std::min<int>(r.u8(), WEIGH_CHANNELS);
    int32_t totals[WEIGH_CHANNELS] = {};
    for (int i = 0; i < count; ++i)
        totals[i] = r.be_i32();
    if (!r.ok())
        return false;
    *out = totals[ch - 1];
    return true;
}

bool weigh_read_steady_flag(const uint8_t* reply, int len, int ch, int* out)
{
    // Channel 3's flag is payload byte 6.
    const size_t off = DATA + 2 + static_cast<size_t>(ch - 1);
    if (ch < 1 || ch > WEIGH_CHANNELS)
        return false;
    byte_reader r = reply_reader(reply, len);
    r.seek(off);
    const uint8_t flag = r.u8();
    if (!r.ok())
        return false;
    *out = flag;
    return true;
}

bool weigh_read_steady_value(const uint8_t* reply, int len, unsigned* out)
{
    byte_reader r = reply_reader(reply, len);
    r.seek(DATA + 2);
    const uint16_t v = r.be16();
    if (!r.ok())
        return false;
    *out = v;
    return true;
}
