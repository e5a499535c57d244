// The settings image: 6618 bytes that a device reads and writes as a whole.
// Kept as raw bytes with little-endian accessors at any offset, so every
// reserved byte survives loads, saves and transfers unchanged. Field offsets
// are in device_config_layout.h, record views in config_records.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "config/device_config_layout.h"
#include "config/le_bytes.h"

constexpr size_t DEVICE_CONFIG_SIZE = 6618;

// The format signature at image offsets 32..47: four u32 little-endian words.
inline constexpr std::array<uint32_t, 4> DEVICE_CONFIG_MAGIC_WORDS = {0xAC467891u, 0x2440ABD3u, 0xC2E935EDu,
                                                                     0x79F7801Cu};
inline constexpr std::array<uint8_t, CFG_MAGIC_SIZE> device_config_magic = [] {
    std::array<uint8_t, CFG_MAGIC_SIZE> b{};
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>(DEVICE_CONFIG_MAGIC_WORDS[i / 4] >> (8 * (i % 4)));
    return b;
}();

struct device_config : le_block<DEVICE_CONFIG_SIZE> {
    // True when bytes 32..47 hold `device_config_magic`, all 16 of them.
    bool has_magic() const { return std::memcmp(raw.data() + CFG_MAGIC, device_config_magic.data(), CFG_MAGIC_SIZE) == 0; }
    void set_magic() { std::memcpy(raw.data() + CFG_MAGIC, device_config_magic.data(), CFG_MAGIC_SIZE); }

    std::string_view name() const { return text(CFG_NAME, CFG_NAME_SIZE); }
    size_t set_name(std::string_view utf8) { return set_text(CFG_NAME, CFG_NAME_SIZE, utf8); }
};

static_assert(sizeof(device_config) == DEVICE_CONFIG_SIZE);
static_assert(PROFI_IO_SECTION + PROFI_IO_SECTION_SIZE == DEVICE_CONFIG_SIZE);
