// link_frame encoder and the bulk path of the decoder.
//
// Only 0x7D, 0x7E and 0x7F are special on the wire; in ordinary payloads
// they are rare, so both directions look for them eight bytes at a time and
// copy the plain runs between them with memcpy.
#include "link/frame_codec.h"

#include <bit>
#include <cstring>

namespace {

constexpr uint64_t ONES = 0x0101010101010101ull;

bool is_special(uint8_t b)
{
    return static_cast<uint8_t>(b - FRAME_ESCAPE) < 3;
}

// High bit set in every byte of `w` that is 0x7D, 0x7E or 0x7F, exactly: a
// byte qualifies when its top bit is clear and its low seven bits are at
// least 125 (adding 3 then carries into bit 7, never into the next byte).
uint64_t special_mask(uint64_t w)
{
    uint64_t low7 = w & (ONES * 0x7F);
    return ~w & (low7 + ONES * 0x03) & (ONES * 0x80);
}

// Index of the first byte that the mask marks (the mask is not zero).
size_t first_marked(uint64_t mask)
{
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<size_t>(std::countr_zero(mask)) / 8;
    else
        return static_cast<size_t>(std::countl_zero(mask)) / 8;
}

size_t count_special(const uint8_t* p, size_t n)
{
    size_t count = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        count += static_cast<size_t>(std::popcount(special_mask(w)));
    }
    for (; i < n; ++i)
        count += is_special(p[i]);
    return count;
}

} // namespace

size_t link_frame_plain_run(const uint8_t* p, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (uint64_t m = special_mask(w))
            return i + first_marked(m);
    }
    while (i < n && !is_special(p[i]))
        ++i;
    return i;
}

int link_frame_encode(const uint8_t* payload, size_t len, uint8_t* out, size_t cap)
{
    if ((!payload && len > 0) || !out)
        return -1;
    size_t need = link_frame_max_size(len);
    if (cap < need) {
        need = len + 2 + count_special(payload, len);
        if (cap < need)
            return -1;
    }
    size_t o = 0;
    out[o++] = FRAME_START;
    size_t i = 0;
    while (i < len) {
        size_t run = link_frame_plain_run(payload + i, len - i);
        std::memcpy(out + o, payload + i, run);
        o += run;
        i += run;
        if (i < len) {
            out[o++] = FRAME_ESCAPE;
            out[o++] = static_cast<uint8_t>(payload[i++] - FRAME_ESCAPE);
        }
    }
    out[o++] = FRAME_END;
    return static_cast<int>(o);
}

std::vector<uint8_t> link_frame_encode(const uint8_t* payload, size_t len)
{
    std::vector<uint8_t> out(link_frame_max_size(len));
    int n = link_frame_encode(payload, len, out.data(), out.size());
    out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return out;
}

void link_frame_decoder::store_run(const uint8_t* p, size_t n)
{
    size_t room = cap_ - pos_;
    size_t take = n < room ? n : room;
    std::memcpy(buf_ + pos_, p, take);
    pos_ += take;
    if (take < n)
        overlong_ = true;
}

size_t link_frame_decoder::feed(const uint8_t* data, size_t n, bool* ended)
{
    *ended = false;
    size_t i = 0;
    while (i < n) {
        if (!escaped_) {
            size_t run = link_frame_plain_run(data + i, n - i);
            if (run > 0) {
                store_run(data + i, run);
                i += run;
                continue;
            }
        }
        if (feed(data[i++])) {
            *ended = true;
            break;
        }
    }
    return i;
}
