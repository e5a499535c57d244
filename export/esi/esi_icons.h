// The two 16 x 14 pictures of the EtherCAT description, built as the bytes of
// Windows bitmap files (BMP): the group icon with a 256-colour palette and the
// device icon in 24-bit colour. Both are written as hex digits into
// `ImageData16x14` elements.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr int ESI_ICON_WIDTH = 16, ESI_ICON_HEIGHT = 14;
constexpr size_t ESI_GROUP_ICON_SIZE = 14 + 40 + 1024 + 224;   // 1302
constexpr size_t ESI_DEVICE_ICON_SIZE = 14 + 40 + 16 * 14 * 3; // 726

// 8 bits per pixel: colour cube, grey ramp, and "IO" in dark blue.
const std::array<uint8_t, ESI_GROUP_ICON_SIZE>& esi_group_icon();
// 24 bits per pixel, two colours: the same "IO" in blue on light blue.
const std::array<uint8_t, ESI_DEVICE_ICON_SIZE>& esi_device_icon();
