// Output values as the module port carries them: an edit text read as a
// number and scaled (x 1000 into int16 for analog outputs, x 100000 into
// int32 for the 32-bit test output), and the digital outputs as a bitmap.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The text read with "%f" (a text that is not a number counts as 0), times
// 1000 in single precision, cut toward zero, low 16 bits. Nothing when the
// product is not finite or lies outside the 64-bit range, where the cut
// would be undefined; the caller refuses the whole request then.
std::optional<int16_t> aq_value_milli(std::string_view text);
// The same with x 100000 and the low 32 bits.
std::optional<int32_t> aq_value_e5(std::string_view text);

// The 64 digital outputs: bit (i mod 8) of byte (i div 8) is output i+1, set
// when its text reads as a non-zero signed integer.
std::array<uint8_t, 8> dq_bitmap(std::span<const std::string, 64> texts);
