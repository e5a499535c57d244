// The settings image: 6618 bytes that a device reads and writes as a whole.
// Kept as raw bytes with little-endian accessors at any offset, so every
// reserved byte survives loads, saves and transfers unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

constexpr size_t DEVICE_CONFIG_SIZE = 6618;

struct device_config {
    std::array<uint8_t, DEVICE_CONFIG_SIZE> raw{};

    uint8_t* data() { return raw.data(); }
    const uint8_t* data() const { return raw.data(); }

    uint8_t u8(size_t off) const { return raw.at(off); }
    uint16_t u16(size_t off) const { return static_cast<uint16_t>(raw.at(off) | raw.at(off + 1) << 8); }
    uint32_t u32(size_t off) const
    {
        return static_cast<uint32_t>(raw.at(off)) | static_cast<uint32_t>(raw.at(off + 1)) << 8 |
               static_cast<uint32_t>(raw.at(off + 2)) << 16 | static_cast<uint32_t>(raw.at(off + 3)) << 24;
    }
    void set_u8(size_t off, uint8_t v) { raw.at(off) = v; }
    void set_u16(size_t off, uint16_t v)
    {
        raw.at(off) = static_cast<uint8_t>(v);
        raw.at(off + 1) = static_cast<uint8_t>(v >> 8);
    }
    void set_u32(size_t off, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            raw.at(off + i) = static_cast<uint8_t>(v >> (8 * i));
    }
};
