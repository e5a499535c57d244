// link_frame encoder and the bulk path of the decoder.
//
// Only 0x7D, 0x7E and 0x7F are special on the wire; in ordinary payloads
// they are rare, so both directions look for them eight bytes at a time and
// copy the plain runs between them with memcpy.
#include "link/frame_codec.h"

#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Copies the plain run at the start of `src` to `dst` and returns its
// length. Whole 32-byte blocks are stored before they are checked, so up to
// 31 bytes behind the run may be written too; the caller gives `room` (at
// most that many bytes are written) and writes over them next.
size_t copy_plain_run(const uint8_t* src, size_t n, uint8_t* dst, size_t room)
{
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i base = _mm_set1_epi8(static_cast<char>(FRAME_ESCAPE));
    const __m128i two = _mm_set1_epi8(2);
    auto marks = [&](__m128i v) {
        __m128i t = _mm_sub_epi8(v, base); // special bytes become 0, 1, 2
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(t, two), t)));
    };
    size_t limit = n < room ? n : room;
    for (; i + 32 <= limit; i += 32) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 16), b);
        if (uint32_t m = marks(a) | marks(b) << 16)
            return i + static_cast<size_t>(std::countr_zero(m));
    }
#endif
    size_t run = i + link_frame_plain_run(src + i, n - i);
    size_t take = run < room ? run : room;
    std::memcpy(dst + i, src + i, take - i);
    return run;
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
        size_t run = copy_plain_run(payload + i, len - i, out + o, cap - o);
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

// The same rules as feed(uint8_t), with the state held in locals while the
// bytes go through (the stores into the buffer could alias the members).
size_t link_frame_decoder::feed(const uint8_t* data, size_t n, bool* ended)
{
    *ended = false;
    size_t i = 0;
    if (escaped_ && n > 0)
        feed(data[i++]); // the second half of an escape carried from the last read
    uint8_t* const buf = buf_;
    const size_t cap = cap_;
    size_t pos = pos_;
    bool over = overlong_;
    while (i < n) {
        // Past the buffer's end only the length matters: the frame is
        // over-long and its tail is not stored.
        size_t room = cap - pos;
        size_t run = copy_plain_run(data + i, n - i, buf + pos, room);
        if (run > room) {
            over = true;
            pos = cap;
        } else {
            pos += run;
        }
        i += run;
        if (i == n)
            break;
        uint8_t b = data[i];
        if (b == FRAME_ESCAPE) {
            if (i + 1 == n) {
                escaped_ = true;
                ++i;
                break;
            }
            if (pos < cap)
                buf[pos++] = static_cast<uint8_t>(data[i + 1] + FRAME_ESCAPE);
            else
                over = true;
            i += 2;
        } else if (b == FRAME_START) {
            pos = 0;
            over = false;
            ++i;
        } else { // FRAME_END
            frame_len_ = pos;
            frame_overlong_ = over;
            pos = 0;
            over = false;
            ++i;
            *ended = true;
            break;
        }
    }
    pos_ = pos;
    overlong_ = over;
    return i;
}
