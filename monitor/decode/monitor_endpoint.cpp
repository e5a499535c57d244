#include "monitor/decode/monitor_endpoint.h"

#include <cctype>
#include <climits>

#include "platform/text/text.h"

namespace {

// One "%d": blanks, an optional sign, digits. The value is kept modulo 2^32
// as it grows, so a long run of digits cannot overflow; only the low bits
// are used.
bool scan_decimal(std::string_view s, size_t* pos, uint32_t* value)
{
    size_t i = *pos;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    const size_t digits = i;
    uint32_t v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        v = v * 10u + static_cast<uint32_t>(s[i++] - '0');
    if (i == digits)
        return false;
    *value = negative ? 0u - v : v;
    *pos = i;
    return true;
}

} // namespace

bool monitor_parse_address(std::string_view text, uint8_t out[4])
{
    text = text.substr(0, MONITOR_ADDRESS_CHARS - 1);
    size_t pos = 0;
    for (int k = 0; k < 4; ++k) {
        if (k > 0) {
            if (pos >= text.size() || text[pos] != '.')
                return false;
            ++pos;
        }
        uint32_t v = 0;
        if (!scan_decimal(text, &pos, &v))
            return false;
        out[k] = static_cast<uint8_t>(v & 0xFFu);
    }
    return true;
}

uint16_t monitor_parse_port(std::string_view text)
{
    int64_t v = 0;
    if (!c_parse_int64(text, &v))
        return 0;
    return static_cast<uint16_t>(static_cast<uint64_t>(v) & 0xFFFFu);
}
