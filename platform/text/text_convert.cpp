// The buffer forms of the conversions and UTF-8 cutting, on the system's
// whole-text conversions (text_codec.h).
#include "platform/text/text.h"
#include "platform/text/text_codec.h"

#include <cstring>

namespace {

// Copies at most dst_chars-1 units, never ending between the two halves of
// a surrogate pair, and terminates.
size_t put_u16(const std::u16string& s, char16_t* dst, size_t dst_chars)
{
    if (!dst || dst_chars == 0)
        return 0;
    size_t n = s.size() < dst_chars - 1 ? s.size() : dst_chars - 1;
    if (n > 0 && n < s.size() && s[n - 1] >= 0xD800 && s[n - 1] < 0xDC00)
        --n;
    std::memcpy(dst, s.data(), n * 2);
    dst[n] = 0;
    return n;
}

size_t put_bytes(std::string_view s, size_t n, char* dst)
{
    std::memcpy(dst, s.data(), n);
    dst[n] = 0;
    return n;
}

// UTF-16 units of the character at the start of `s`: two for a surrogate
// pair, else one (a lone surrogate is a character of its own, replaced).
size_t utf16_char_units(std::u16string_view s)
{
    return s.size() >= 2 && s[0] >= 0xD800 && s[0] < 0xDC00 && s[1] >= 0xDC00 && s[1] < 0xE000 ? 2 : 1;
}

} // namespace

std::u16string utf8_to_u16(std::string_view src)
{
    return text_to_u16(text_enc::utf8, src);
}

std::string u16_to_utf8(std::u16string_view src)
{
    return text_from_u16(text_enc::utf8, src);
}

std::string utf8_to_acp(std::string_view src)
{
    return text_recode(text_enc::utf8, text_enc::acp, src);
}

std::string acp_to_utf8(std::string_view src)
{
    return text_recode(text_enc::acp, text_enc::utf8, src);
}

size_t utf8_to_wide(std::string_view src, char16_t* dst, size_t dst_chars)
{
    return put_u16(utf8_to_u16(src), dst, dst_chars);
}

std::string view_text_cut(std::string_view utf8, size_t chars)
{
    std::u16string wide(chars, u'\0');
    wide.resize(utf8_to_wide(utf8, wide.data(), chars));
    return u16_to_utf8(wide);
}

size_t acp_to_wide(std::string_view src, char16_t* dst, size_t dst_chars)
{
    return put_u16(text_to_u16(text_enc::acp, src), dst, dst_chars);
}

size_t wide_to_utf8(std::u16string_view src, char* dst, size_t dst_bytes)
{
    if (!dst || dst_bytes == 0)
        return 0;
    std::string s = u16_to_utf8(src);
    return put_bytes(s, utf8_cut_length(s, dst_bytes - 1), dst);
}

// The code page's character lengths are known only to the converter, so the
// text is converted one character at a time and stops before the first one
// that does not fit.
size_t wide_to_acp(std::u16string_view src, char* dst, size_t dst_bytes)
{
    if (!dst || dst_bytes == 0)
        return 0;
    size_t used = 0;
    for (size_t i = 0; i < src.size();) {
        const size_t units = utf16_char_units(src.substr(i));
        const std::string c = text_from_u16(text_enc::acp, src.substr(i, units));
        if (used + c.size() > dst_bytes - 1)
            break;
        std::memcpy(dst + used, c.data(), c.size());
        used += c.size();
        i += units;
    }
    dst[used] = 0;
    return used;
}

size_t utf8_cut_length(std::string_view s, size_t max_bytes)
{
    if (s.size() <= max_bytes)
        return s.size();
    // A character is at most four bytes: look back at most three for the
    // start of the one that the cut would split.
    for (size_t k = 0; k < 4 && k <= max_bytes; ++k) {
        if ((static_cast<uint8_t>(s[max_bytes - k]) & 0xC0) != 0x80)
            return max_bytes - k;
    }
    return max_bytes;
}

std::string_view bounded_cstr(const uint8_t* field, size_t width)
{
    const void* nul = std::memchr(field, 0, width);
    size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - field) : width;
    return std::string_view(reinterpret_cast<const char*>(field), n);
}
