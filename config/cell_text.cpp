/*
 * Converts settings-cell texts to image bytes and back, reading numbers the way "%d" does.
 * `scan_one` does the reading for `scan_int` and `scan_dotted_quad`. `c_scan_int` reads through
 * strtoll and serves the filter lists. Values are narrowed by casts that keep only their low bits,
 * and text fields are cut to fit their width.
 */
#include "config/cell_text.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "config/device_config_layout.h"
#include "platform/text/text.h"

namespace {

// One "%d" conversion at `pos`: blanks, sign, at least one digit. Moves pos
// past what it read.
bool scan_one(std::string_view s, size_t* pos, long long* out)
{
    size_t i = *pos;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        neg = s[i++] == '-';
    const size_t digits = i;
    unsigned long long v = 0;
    // Only the low 32 bits are ever kept, so the sum is kept modulo 2^32.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        v = (v * 10 + static_cast<unsigned>(s[i] - '0')) & 0xFFFFFFFFull;
    // When no digit follows the optional blanks and sign, nothing is read and *pos is left where
    // it was.
    if (i == digits)
        return false;
    *out = neg ? -static_cast<long long>(v) : static_cast<long long>(v);
    *pos = i;
    return true;
}

} // namespace

size_t option_index(const char* const* list, std::string_view text)
{
    // The list ends at a null pointer or at an empty text. A text that matches no entry also gives
    // 0, the same result as a match on the first entry.
    for (size_t i = 0; list[i] && list[i][0]; ++i)
        if (text == list[i])
            return i;
    return 0;
}

// Because `scan_one` already kept the low 32 bits, the cast through uint32_t turns "-1" into -1
// and "4294967297" into 1.
bool scan_int(std::string_view text, int* out)
{
    size_t pos = 0;
    long long v = 0;
    if (!scan_one(text, &pos, &v))
        return false;
    *out = static_cast<int>(static_cast<uint32_t>(static_cast<unsigned long long>(v)));
    return true;
}

bool scan_dotted_quad(std::string_view text, std::array<uint8_t, 4>* out)
{
    size_t pos = 0;
    std::array<uint8_t, 4> b{};
    for (size_t k = 0; k < 4; ++k) {
        if (k > 0) {
            if (pos >= text.size() || text[pos] != '.')
                return false;
            ++pos;
        }
        long long v = 0;
        if (!scan_one(text, &pos, &v))
            return false;
        b[k] = static_cast<uint8_t>(static_cast<unsigned long long>(v));
    }
    *out = b;
    return true;
}

void store_text_bytes(uint8_t* field, size_t width, std::string_view utf8)
{
    // When there is no room even for the terminating zero, the field is left untouched.
    if (width == 0)
        return;
    const size_t n = utf8_cut_length(utf8, width - 1);
    std::memcpy(field, utf8.data(), n);
    field[n] = 0;
}

bool c_scan_int(std::string_view text, size_t* pos, int* out)
{
    // When *pos equals the size, the copy is empty and strtoll rejects it.
    if (*pos > text.size())
        return false;
    // strtoll wants a terminated text; the copy also keeps it from reading on.
    const std::string rest(text.substr(*pos));
    char* end = nullptr;
    const long long v = std::strtoll(rest.c_str(), &end, 10);
    if (end == rest.c_str())
        return false;
    *pos += static_cast<size_t>(end - rest.c_str());
    *out = static_cast<int>(static_cast<uint32_t>(static_cast<unsigned long long>(v)));
    return true;
}

std::string filter_text(const uint8_t* bytes)
{
    std::string s;
    for (size_t i = 0; i < FILTER_CHANNELS; ++i)
        s += c_format("<%d>", bytes[i]);
    return s;
}

std::optional<std::array<uint8_t, 16>> parse_filter_text(std::string_view text)
{
    // As sixteen "<%d>" conversions: every value must be read; what follows
    // the sixteenth number does not matter.
    std::array<uint8_t, 16> out{};
    size_t pos = 0;
    // Each round after the first needs the '>' that closes the previous value before its own '<'.
    // The sixteenth '>' is never checked, so a text that lacks it is still accepted.
    for (size_t i = 0; i < out.size(); ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != '>')
                return std::nullopt;
            ++pos;
        }
        if (pos >= text.size() || text[pos] != '<')
            return std::nullopt;
        ++pos;
        int v = 0;
        if (!c_scan_int(text, &pos, &v))
            return std::nullopt;
        // A value outside 0..255 keeps its low 8 bits, so 261 becomes 5.
        out[i] = static_cast<uint8_t>(v);
    }
    return out;
}

std::string mac_cell_text(const uint8_t* m)
{
    return c_format("%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
}

bool scan_mac_cell(std::string_view text, std::array<uint8_t, 6>* out)
{
    return c_parse_mac(text, out);
}

std::string cut_to_chars(std::string_view utf8, size_t chars)
{
    std::u16string wide(chars, u'\0');
    // The buffer holds `chars` units. It is shrunk to the count that `utf8_to_wide` reports before
    // it is turned back into UTF-8.
    wide.resize(utf8_to_wide(utf8, wide.data(), chars));
    return u16_to_utf8(wide);
}
