// Numbers in the C locale whatever the process locale is: the dialogs read
// and write "1.5" even where the user's locale writes "1,5".
#include "platform/text/text.h"
#include "platform/text/status_line.h"
#include "platform/text/text_codec.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The text without surrounding blanks, zero-terminated for strto*; false
// when nothing is left.
bool trimmed(std::string_view s, std::string* out)
{
    while (!s.empty() && is_blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back()))
        s.remove_suffix(1);
    out->assign(s);
    return !s.empty();
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int c_snprintf(char* buf, size_t size, const char* fmt, va_list ap) PRINTF_LIKE(3, 0);
int c_snprintf(char* buf, size_t size, const char* fmt, va_list ap)
{
    va_list copy;
    // c_format passes the same ap to two calls, so each call formats from its own copy; a list
    // already read by vsnprintf could not be read again.
    va_copy(copy, ap);
    const int n = c_vsnprintf(buf, size, fmt, copy);
    va_end(copy);
    return n;
}

} // namespace

std::string c_format(const char* fmt, ...)
{
    char small[256];
    va_list ap;
    va_start(ap, fmt);
    int n = c_snprintf(small, sizeof small, fmt, ap);
    // n is the length the whole text needs, without its NUL: below 256 it fit in small; at 300,
    // say, a 301-byte string is made and the second pass writes all of it.
    if (n < 0 || static_cast<size_t>(n) < sizeof small) {
        va_end(ap);
        return n < 0 ? std::string() : std::string(small, static_cast<size_t>(n));
    }
    // The extra byte takes the NUL that vsnprintf writes; the resize below drops it.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    c_snprintf(out.data(), out.size(), fmt, ap);
    va_end(ap);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string status_line_vformat(size_t buffer_bytes, const char* fmt, va_list ap)
{
    if (buffer_bytes == 0)
        return {};
    std::string out(buffer_bytes, '\0');
    c_vsnprintf(out.data(), buffer_bytes, fmt, ap);
    // vsnprintf cuts at buffer_bytes - 1 and writes a NUL there, so the text ends at the first NUL
    // and the unused zero bytes go.
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

bool c_parse_double(std::string_view s, double* out)
{
    std::string t;
    if (!trimmed(s, &t))
        return false;
    errno = 0;
    char* end = nullptr;
    double v = c_strtod(t.c_str(), &end);
    // ERANGE also comes on underflow: "1e-400" gives a tiny value and is taken, while "1e400"
    // overflows and is refused.
    if (end != t.c_str() + t.size() || !std::isfinite(v) || (errno == ERANGE && std::fabs(v) > 1.0))
        return false;
    if (out)
        *out = v;
    return true;
}

bool c_parse_int64(std::string_view s, int64_t* out)
{
    std::string t;
    if (!trimmed(s, &t))
        return false;
    // from_chars reads no '+' (strtol did); a sign after it is no number.
    const char* begin = t.data();
    const char* const end = t.data() + t.size();
    // "+5" skips the '+'; "+-5" and a lone "+" keep it, so from_chars fails on them.
    if (*begin == '+' && t.size() > 1 && t[1] != '-')
        ++begin;
    int64_t v = 0;
    const std::from_chars_result r = std::from_chars(begin, end, v, 10);
    // Overflow gives result_out_of_range, and trailing text such as "12abc" leaves ptr short of
    // end.
    if (r.ec != std::errc() || r.ptr != end)
        return false;
    if (out)
        *out = v;
    return true;
}

bool c_parse_mac(std::string_view text, std::array<uint8_t, 6>* out)
{
    std::array<uint8_t, 6> m{};
    size_t pos = 0;
    for (size_t field = 0; field < m.size(); ++field) {
        if (field > 0) {
            if (pos >= text.size() || text[pos] != ':')
                return false;
            ++pos;
        }
        int value = 0, digits = 0;
        // At most two digits are read, so a field is never above 255; "123" reads "12", then the
        // '3' is not the ':' that must follow.
        for (; digits < 2 && pos < text.size() && hex_digit(text[pos]) >= 0; ++pos, ++digits)
            value = value * 16 + hex_digit(text[pos]);
        if (digits == 0)
            return false;
        m[field] = static_cast<uint8_t>(value);
    }
    if (out)
        *out = m;
    return true;
}
