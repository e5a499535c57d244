#include "ops/decode/output_encoding.h"

#include <cmath>

#include "ops/decode/scan_number.h"

namespace {

// The cut toward zero is defined only inside [-2^63, 2^63); 2^63 itself is
// exact in double, so the comparison is exact too.
std::optional<int64_t> cut_toward_zero(double v)
{
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(v) || v < -limit || v >= limit)
        return std::nullopt;
    return static_cast<int64_t>(v);
}

// The product stays in single precision, as "%f" into a float and a float
// product give it: 1.9999 x 1000 is 1999.9 there and cuts to 1999.
std::optional<int64_t> scaled_output(std::string_view text, float factor)
{
    const float v = scan_float(text).value_or(0.0f);
    const float product = v * factor;
    return cut_toward_zero(static_cast<double>(product));
}

} // namespace

std::optional<int16_t> aq_value_milli(std::string_view text)
{
    const auto v = scaled_output(text, 1000.0f);
    if (!v)
        return std::nullopt;
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(*v) & 0xFFFFu));
}

std::optional<int32_t> aq_value_e5(std::string_view text)
{
    const auto v = scaled_output(text, 100000.0f);
    if (!v)
        return std::nullopt;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(*v) & 0xFFFFFFFFu));
}

std::array<uint8_t, 8> dq_bitmap(std::span<const std::string, 64> texts)
{
    std::array<uint8_t, 8> bits{};
    for (size_t i = 0; i < texts.size(); ++i) {
        if (scan_int32(texts[i]).value_or(0) != 0)
            bits[i / 8] = static_cast<uint8_t>(bits[i / 8] | (1u << (i % 8)));
    }
    return bits;
}
