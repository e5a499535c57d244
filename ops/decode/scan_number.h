// Numbers read from edit texts the way the page handlers read them: a prefix
// scan in the C locale (leading blanks skipped, trailing text ignored), as
// "%f", "%lf" and a signed-integer read of a dialog item do.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// "%f": single precision. Nothing when no number starts the text. A number
// too large for a float reads as an infinity, as the C library gives it.
std::optional<float> scan_float(std::string_view text);
// "%lf": double precision, otherwise as scan_float.
std::optional<double> scan_double(std::string_view text);
// A signed 32-bit decimal integer. Nothing when no digits start the text or
// the value does not fit 32 bits.
std::optional<int32_t> scan_int32(std::string_view text);
