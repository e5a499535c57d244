/*
 * Parses numbers with the C locale, so '.' is the decimal point whatever locale the process runs
 * in.
 */
#include "monitor/decode/scan_number.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace {

locale_t c_locale()
{
    // Created on the first call and reused by every later one.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// strto* need a terminator; edit texts are short (the handlers read at most
// 128 characters), so a copy costs nothing.
template <class T, class F>
std::optional<T> scan_with(std::string_view text, F convert)
{
    const std::string s(text);
    const char* begin = s.c_str();
    char* end = nullptr;
    errno = 0;
    const T v = convert(begin, &end, c_locale());
    // Only a text with no convertible start gives nothing; trailing text is ignored, so '12abc'
    // reads as 12.
    if (end == begin)
        return std::nullopt;
    return v;
}

} // namespace

std::optional<float> scan_float(std::string_view text)
{
    return scan_with<float>(text, strtof_l);
}

std::optional<double> scan_double(std::string_view text)
{
    return scan_with<double>(text, strtod_l);
}

std::optional<int32_t> scan_int32(std::string_view text)
{
    const std::string s(text);
    const char* begin = s.c_str();
    char* end = nullptr;
    errno = 0;
    const long long v = strtoll_l(begin, &end, 10, c_locale());
    // The range is checked here: '3000000000' fits a long long but exceeds INT32_MAX, so it gives
    // nothing.
    if (end == begin || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(v);
}
