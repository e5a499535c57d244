#pragma once

#include <cstddef>
#include <cstdint>

// CRC-16/MODBUS (0x8005 reflected, init 0xFFFF, no final XOR) returned with
// its two bytes swapped: "123456789" gives 0x374B, the empty input 0xFFFF.
uint16_t crc16_modbus(const uint8_t* data, size_t len);
