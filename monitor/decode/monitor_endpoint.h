// The endpoint texts of the connect routines, read as the dialog always
// read them: the address with "%d.%d.%d.%d" (the low 8 bits of each number
// are the bytes, so 192.168.1.300 is 192.168.1.44), the port as a signed
// number whose low 16 bits count (65536 is port 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr size_t MONITOR_ADDRESS_CHARS = 260;

// false unless four numbers are read.
bool monitor_parse_address(std::string_view text, uint8_t out[4]);
// 0 for an empty or non-numeric text.
uint16_t monitor_parse_port(std::string_view text);
