#include "ops/decode/scan_number.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/text/text_codec.h"

namespace {

// strtod needs a terminator; edit texts are short (the handlers read at most
// 128 characters), so a copy costs nothing.
std::optional<double> scan_c_double(std::string_view text)
{
    const std::string s(text);
    const char* begin = s.c_str();
    char* end = nullptr;
    errno = 0;
    const double v = c_strtod(begin, &end);
    if (end == begin)
        return std::nullopt;
    return v;
}

} // namespace

std::optional<float> scan_float(std::string_view text)
{
    // Read as a double, then narrowed: beyond the float range it is an
    // infinity of its sign, as strtof gives it.
    const std::optional<double> d = scan_c_double(text);
    if (!d)
        return std::nullopt;
    if (std::isfinite(*d) && std::fabs(*d) > static_cast<double>(FLT_MAX))
        return std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(*d > 0 ? 1 : -1));
    return static_cast<float>(*d);
}

std::optional<double> scan_double(std::string_view text)
{
    return scan_c_double(text);
}

std::optional<int32_t> scan_int32(std::string_view text)
{
    const std::string s(text);
    const char* begin = s.c_str();
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(v);
}
