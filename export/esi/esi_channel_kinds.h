// The channel kinds of the device (digital inputs 100, digital outputs 200,
// analog or temperature inputs 300, analog outputs 400): one ChannelInfo
// element each in the description, in the order they are first found, and
// one entry each in the module profile list 0xF010.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "config/device_config.h"

struct esi_channel_kinds {
    std::vector<uint32_t> order; // kinds in the order found, each once
    std::array<int, 4> flags{};  // 1 where kind 100, 200, 300, 400 is present
};

// From the device type, then expansion slots 1..6, then the RTU channels by
// the direction of their records.
esi_channel_kinds esi_find_channel_kinds(const device_config& cfg);
