/*
 * Implements the text helpers used by the description writers. Every character-level pass goes
 * through append_utf8_char, which checks one UTF-8 character with xml_utf8_char_length. It copies
 * the character whole, or writes a single '?' for its first byte and moves on by one.
 * xml_escape_append, xml_clean_text and xml_comment_text differ only in which bytes they handle
 * before that call. put_fragment copies all of a fragment or none of it, and utf8_cut and
 * image_field_text trim raw fields so they end on a character boundary.
 */
#include "export/xml/xml_text.h"

#include <cstring>

#include "platform/text/text.h"

namespace {

// Length of the well-formed UTF-8 character at s[i] that XML 1.0 may carry, or
// 0 when the bytes there are not one (stray continuation byte, overlong form,
// surrogate, past U+10FFFF, U+FFFE/U+FFFF, or cut short by the end).
size_t xml_utf8_char_length(std::string_view s, size_t i)
{
    const auto b0 = static_cast<uint8_t>(s[i]);
    if (b0 < 0x80)
        return 1;
    size_t len;
    uint32_t cp;
    // 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 and above would pass
    // U+10FFFF, so these ranges list every lead byte that can start a valid character.
    if (b0 >= 0xC2 && b0 <= 0xDF)
        len = 2, cp = b0 & 0x1Fu;
    else if (b0 >= 0xE0 && b0 <= 0xEF)
        len = 3, cp = b0 & 0x0Fu;
    else if (b0 >= 0xF0 && b0 <= 0xF4)
        len = 4, cp = b0 & 0x07u;
    else
        return 0;
    // This stops a character that begins near the end from reading past the view.
    if (s.size() - i < len)
        return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<uint8_t>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        // For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        cp = cp << 6 | (b & 0x3Fu);
    }
    // Rejects overlong forms: for example, E0 80 80 decodes to 0, which is below the three-byte
    // minimum 0x800.
    static constexpr uint32_t min_of_length[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < min_of_length[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
        return 0;
    return len;
}

// Copies the character at s[i], or '?' for a byte that starts none; returns
// where the next character starts.
size_t append_utf8_char(std::string& out, std::string_view s, size_t i)
{
    const size_t len = xml_utf8_char_length(s, i);
    // Only one byte is skipped, so the bytes after it are tried again as character starts.
    if (len == 0) {
        out += '?';
        return i + 1;
    }
    out.append(s.substr(i, len));
    return i + len;
}

} // namespace

int put_fragment(char* dst, size_t room, std::string_view fragment)
{
    // The INT32_MAX bound keeps the returned count within the int return type.
    if (fragment.size() > room || fragment.size() > static_cast<size_t>(INT32_MAX))
        return -1;
    if (!fragment.empty())
        std::memcpy(dst, fragment.data(), fragment.size());
    return static_cast<int>(fragment.size());
}

void append_line(std::string& out, int indent, std::string_view text)
{
    out.append(static_cast<size_t>(indent > 0 ? indent : 0), ' ');
    out.append(text);
    out.append("\r\n");
}

void append_comment_line(std::string& out, int indent, std::string_view content)
{
    out.append(static_cast<size_t>(indent > 0 ? indent : 0), ' ');
    out.append("<!--");
    out.append(content);
    out.append("-->\r\n");
}

void xml_escape_append(std::string& out, std::string_view s)
{
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        switch (c) {
        case '&': out += "&amp;"; ++i; continue;
        case '<': out += "&lt;"; ++i; continue;
        case '>': out += "&gt;"; ++i; continue;
        case '"': out += "&quot;"; ++i; continue;
        case '\'': out += "&apos;"; ++i; continue;
        case '\t': out += "&#9;"; ++i; continue;
        case '\n': out += "&#10;"; ++i; continue;
        case '\r': out += "&#13;"; ++i; continue;
        default: break;
        }
        // Tab, LF and CR were already handled, so this catches every other byte below 0x20.
        if (static_cast<uint8_t>(c) < 0x20) {
            out += '?';
            ++i;
            continue;
        }
        i = append_utf8_char(out, s, i);
    }
}

std::string xml_escape(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    xml_escape_append(out, s);
    return out;
}

std::string xml_clean_text(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        // Tab, LF and CR stay raw, because that is what a reader gets back from xml_escape's
        // character references.
        if (static_cast<uint8_t>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            out += '?';
            ++i;
            continue;
        }
        i = append_utf8_char(out, s, i);
    }
    return out;
}

std::string xml_comment_text(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        // This checks the output, not the input, so "---" becomes "-#-".
        if (c == '$' || static_cast<uint8_t>(c) < 0x20 || (c == '-' && !out.empty() && out.back() == '-')) {
            out += '#';
            ++i;
            continue;
        }
        i = append_utf8_char(out, s, i);
    }
    return out;
}

std::string_view utf8_cut(std::string_view s, size_t max_bytes)
{
    return s.substr(0, utf8_cut_length(s, max_bytes));
}

std::string_view image_field_text(const uint8_t* field, size_t width)
{
    // Width 0 returns here, because width - 1 would wrap around.
    if (width == 0)
        return {};
    return utf8_cut(bounded_cstr(field, width), width - 1);
}
