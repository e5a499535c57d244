// Little-endian access to fixed-layout byte blocks: the settings image and the
// records inside it are kept as raw bytes and read through offsets, never
// through a compiler struct, so padding or reordering can never move a field
// and every byte nobody names is carried unchanged.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <type_traits>

// Text fields are UTF-8 and zero-terminated inside their fixed width, but a
// field that came from a device or a file may hold no zero byte at all:
// reading stops at the width whatever the bytes say.
std::string_view read_text_field(const uint8_t* field, size_t width);
// Writes `text` cut at a UTF-8 character boundary to at most width-1 bytes,
// so the terminator always fits; the rest of the field is cleared. Returns the
// bytes of text kept.
size_t write_text_field(uint8_t* field, size_t width, std::string_view text);

// A bounds-checked little-endian view of `size` bytes. Byte is uint8_t for a
// writable view, const uint8_t for a read-only one. An offset past the view
// throws std::out_of_range, as std::array::at does for the owning blocks.
template <class Byte>
class le_view {
public:
    static constexpr bool writable = !std::is_const_v<Byte>;

    le_view(Byte* p, size_t size) : p_(p), size_(size) {}
    // A writable view converts to a read-only one.
    template <class Other>
        requires(std::is_const_v<Byte> && !std::is_const_v<Other>)
    le_view(const le_view<Other>& w) : p_(w.data()), size_(w.size())
    {
    }

    Byte* data() const { return p_; }
    size_t size() const { return size_; }

    uint8_t u8(size_t off) const { return p_[at(off, 1)]; }
    uint16_t u16(size_t off) const
    {
        const Byte* b = p_ + at(off, 2);
        return static_cast<uint16_t>(b[0] | b[1] << 8);
    }
    uint32_t u32(size_t off) const
    {
        const Byte* b = p_ + at(off, 4);
        return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
               static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    }
    float f32(size_t off) const { return std::bit_cast<float>(u32(off)); }
    std::string_view text(size_t off, size_t width) const { return read_text_field(p_ + at(off, width), width); }
    // Four bytes of an IPv4 address or mask, in text order.
    std::array<uint8_t, 4> ipv4(size_t off) const
    {
        const Byte* b = p_ + at(off, 4);
        return {b[0], b[1], b[2], b[3]};
    }

    void set_u8(size_t off, uint8_t v) const
        requires writable
    {
        p_[at(off, 1)] = v;
    }
    void set_u16(size_t off, uint16_t v) const
        requires writable
    {
        uint8_t* b = p_ + at(off, 2);
        b[0] = static_cast<uint8_t>(v);
        b[1] = static_cast<uint8_t>(v >> 8);
    }
    void set_u32(size_t off, uint32_t v) const
        requires writable
    {
        uint8_t* b = p_ + at(off, 4);
        for (int i = 0; i < 4; ++i)
            b[i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void set_f32(size_t off, float v) const
        requires writable
    {
        set_u32(off, std::bit_cast<uint32_t>(v));
    }
    size_t set_text(size_t off, size_t width, std::string_view s) const
        requires writable
    {
        return write_text_field(p_ + at(off, width), width, s);
    }
    void set_ipv4(size_t off, uint8_t a, uint8_t b, uint8_t c, uint8_t d) const
        requires writable
    {
        uint8_t* q = p_ + at(off, 4);
        q[0] = a, q[1] = b, q[2] = c, q[3] = d;
    }
    void fill(size_t off, size_t n, uint8_t v) const
        requires writable
    {
        std::memset(p_ + at(off, n), v, n);
    }

    // A view of the n bytes at off (a record inside a block).
    le_view sub(size_t off, size_t n) const { return {p_ + at(off, n), n}; }

private:
    size_t at(size_t off, size_t n) const
    {
        if (off > size_ || n > size_ - off)
            throw std::out_of_range("le_view: field past the end of its block");
        return off;
    }

    Byte* p_;
    size_t size_;
};

// An owning block of N bytes with the same accessors.
template <size_t N>
struct le_block {
    static constexpr size_t size_bytes = N;
    std::array<uint8_t, N> raw{};

    uint8_t* data() { return raw.data(); }
    const uint8_t* data() const { return raw.data(); }
    le_view<uint8_t> view() { return {raw.data(), N}; }
    le_view<const uint8_t> view() const { return {raw.data(), N}; }
    void clear() { raw.fill(0); }

    uint8_t u8(size_t off) const { return view().u8(off); }
    uint16_t u16(size_t off) const { return view().u16(off); }
    uint32_t u32(size_t off) const { return view().u32(off); }
    float f32(size_t off) const { return view().f32(off); }
    std::string_view text(size_t off, size_t width) const { return view().text(off, width); }
    std::array<uint8_t, 4> ipv4(size_t off) const { return view().ipv4(off); }
    void set_u8(size_t off, uint8_t v) { view().set_u8(off, v); }
    void set_u16(size_t off, uint16_t v) { view().set_u16(off, v); }
    void set_u32(size_t off, uint32_t v) { view().set_u32(off, v); }
    void set_f32(size_t off, float v) { view().set_f32(off, v); }
    size_t set_text(size_t off, size_t width, std::string_view s) { return view().set_text(off, width, s); }
    void set_ipv4(size_t off, uint8_t a, uint8_t b, uint8_t c, uint8_t d) { view().set_ipv4(off, a, b, c, d); }

    bool operator==(const le_block&) const = default;
};
