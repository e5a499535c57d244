/*
 * Frames payloads and decodes them one byte at a time, and builds the little-endian code words,
 * payloads and CRC the simulated device sends. frame_encode and frame_decoder::feed undo each
 * other: an escaped byte leaves as 0x7D and its offset from 0x7D, and comes back by adding 0x7D.
 */
#include "tests/sim/sim_codec.h"

#include <cstring>

namespace sim {

bytes frame_encode(const bytes& payload)
{
    bytes out;
    out.reserve(payload.size() + payload.size() / 8 + 2);
    out.push_back(0x7E);
    for (uint8_t b : payload) {
        // Only 0x7D, 0x7E and 0x7F are escaped, as 0x7D then 0, 1 or 2, so a payload of 0x7E goes
        // out as 7E 7D 01 7F.
        if (b >= 0x7D && b <= 0x7F) {
            out.push_back(0x7D);
            out.push_back(static_cast<uint8_t>(b - 0x7D));
        } else {
            out.push_back(b);
        }
    }
    out.push_back(0x7F);
    return out;
}

bool frame_decoder::feed(uint8_t b)
{
    if (esc_) {
        esc_ = false;
        // Any byte after 0x7D is taken as an offset: 0x01 gives 0x7E, and the uint8_t sum wraps
        // for offsets above 2.
        cur_.push_back(static_cast<uint8_t>(b + 0x7D));
        return false;
    }
    if (b == 0x7E) {
        cur_.clear();
    } else if (b == 0x7D) {
        esc_ = true;
    } else if (b == 0x7F) {
        // The swap leaves the finished payload in done_ for frame() until the next end byte.
        done_.swap(cur_);
        cur_.clear();
        return true;
    } else {
        cur_.push_back(b);
    }
    return false;
}

void put_le32(bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t get_le32(const uint8_t* p)
{
    // Bytes 01 02 03 04 give 0x04030201; the top byte is widened first so its shift stays
    // unsigned.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bytes payload(uint32_t code, const bytes& data)
{
    // Sized once and filled in place: growing the vector by a push and an
    // insert made GCC 12's Release build warn of a copy from an empty region
    // on a path where nothing is copied.
    bytes out(4 + data.size());
    for (size_t i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(code >> (8 * i));
    if (!data.empty())
        std::memcpy(out.data() + 4, data.data(), data.size());
    return out;
}

bytes payload(uint32_t code, std::string_view text)
{
    return payload(code, bytes(text.begin(), text.end()));
}

bytes concat(std::initializer_list<bytes> parts)
{
    bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

uint16_t crc16_swapped(const uint8_t* p, size_t n)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    // For "123456789" the register ends at 0x4B37 before its halves are swapped.
    return static_cast<uint16_t>((crc << 8) | (crc >> 8));
}

} // namespace sim
