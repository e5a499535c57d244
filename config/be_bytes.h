// Big-endian numbers, as the module port carries them (the settings image
// is little-endian: le_bytes.h). Readers take a pointer the caller has
// checked for the width; writers append to a payload being built.
#pragma once

#include <cstdint>
#include <vector>

// The module's values are signed: a reading below zero comes as its two's
// complement.
inline int16_t be16(const uint8_t* p)
{
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] << 8 | p[1]));
}

inline int32_t be32(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                                static_cast<uint32_t>(p[2]) << 8 | p[3]);
}

inline void put_be16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

inline void put_be32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}
