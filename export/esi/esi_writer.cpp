/*
 * Implements esi_text's bounded appends into the caller's document buffer and the fixed-size hex
 * helpers for DefaultData text. Every esi_text append goes through reserve, which checks the
 * remaining room before any byte is copied, so one failed append sets the sticky overflow flag and
 * every later one writes nothing. The line helpers chain indent, text and CR LF through that same
 * path. The free routines instead fill caller buffers of ESI_HEX_STRING_BUF or ESI_HEX_NUMBER_BUF
 * bytes, clearing them first so the result stays zero-terminated.
 */
#include "export/esi/esi_writer.h"

#include <cstring>
#include <string>

#include "export/xml/xml_text.h"

namespace {

constexpr char HEX_UPPER[] = "0123456789ABCDEF";
constexpr char HEX_LOWER[] = "0123456789abcdef";
// Deep enough for the deepest line of any element (44 blanks).
constexpr std::string_view BLANKS = "                                                                ";

} // namespace

bool esi_text::reserve(int32_t n)
{
    // Comparing against room_ - pos_ rather than pos_ + n keeps the sum from overflowing, and
    // since pos_ never exceeds room_ the difference is never negative. Once overflow_ is set every
    // later reserve fails, even for zero bytes.
    if (overflow_ || n > room_ - pos_) {
        overflow_ = true;
        return false;
    }
    return true;
}

esi_text& esi_text::text(std::string_view s)
{
    if (reserve(static_cast<int32_t>(s.size()))) {
        std::memcpy(out_ + pos_, s.data(), s.size());
        pos_ += static_cast<int32_t>(s.size());
    }
    return *this;
}

esi_text& esi_text::escaped(std::string_view s)
{
    // Names rarely hold markup: a name without any is copied as it is, the
    // others go through the shared escaping into a buffer kept per thread.
    bool plain = true;
    for (unsigned char c : s) {
        if (c < 0x20 || c >= 0x80 || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'') {
            plain = false;
            break;
        }
    }
    if (plain)
        return text(s);
    // The scratch string is reused across calls on one thread, and reserve checks its escaped
    // length, not the input's.
    static thread_local std::string scratch;
    scratch.clear();
    xml_escape_append(scratch, s);
    return text(scratch);
}

esi_text& esi_text::dec(uint32_t v)
{
    // Ten digits cover the largest uint32_t value. Digits come out least significant first and are
    // copied back reversed, e.g. 305 gives tmp "503" and writes "305".
    char tmp[10];
    int n = 0;
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (reserve(n)) {
        while (n > 0)
            out_[pos_++] = tmp[--n];
    }
    return *this;
}

esi_text& esi_text::hex(uint32_t v, int digits)
{
    if (reserve(digits)) {
        for (int i = digits - 1; i >= 0; --i)
            out_[pos_ + digits - 1 - i] = HEX_UPPER[(v >> (4 * i)) & 0xF];
        pos_ += digits;
    }
    return *this;
}

esi_text& esi_text::hex_lower(uint32_t v)
{
    int digits = 1;
    // Counts nibbles up to the highest non-zero one, at least one: 0 gives "0", 0x1A0 gives "1a0".
    while (digits < 8 && (v >> (4 * digits)) != 0)
        ++digits;
    if (reserve(digits)) {
        for (int i = digits - 1; i >= 0; --i)
            out_[pos_++] = HEX_LOWER[(v >> (4 * i)) & 0xF];
    }
    return *this;
}

esi_text& esi_text::hex_le(uint32_t v, int bytes)
{
    if (reserve(2 * bytes)) {
        for (int i = 0; i < bytes; ++i) {
            // hex_le(0x1234, 2) writes "3412": the low byte comes first, and each byte is still
            // written high nibble first.
            uint8_t b = static_cast<uint8_t>(v >> (8 * i));
            out_[pos_++] = HEX_UPPER[b >> 4];
            out_[pos_++] = HEX_UPPER[b & 0xF];
        }
    }
    return *this;
}

esi_text& esi_text::hex_bytes(std::string_view s)
{
    if (reserve(static_cast<int32_t>(2 * s.size()))) {
        for (unsigned char b : s) {
            out_[pos_++] = HEX_UPPER[b >> 4];
            out_[pos_++] = HEX_UPPER[b & 0xF];
        }
    }
    return *this;
}

esi_text& esi_text::indent(int blanks)
{
    while (blanks > 0) {
        // Longer indents are written in chunks of BLANKS' length, so any depth is handled.
        int n = blanks < static_cast<int>(BLANKS.size()) ? blanks : static_cast<int>(BLANKS.size());
        text(BLANKS.substr(0, static_cast<size_t>(n)));
        blanks -= n;
    }
    return *this;
}

esi_text& esi_text::open(int indent_blanks, std::string_view tag)
{
    return indent(indent_blanks).text("<").text(tag).text(">\r\n");
}

esi_text& esi_text::close(int indent_blanks, std::string_view tag)
{
    return indent(indent_blanks).text("</").text(tag).text(">\r\n");
}

esi_text& esi_text::leaf_start(int indent_blanks, std::string_view tag)
{
    return indent(indent_blanks).text("<").text(tag).text(">");
}

esi_text& esi_text::leaf_end(std::string_view tag)
{
    return text("</").text(tag).text(">\r\n");
}

esi_text& esi_text::leaf(int indent_blanks, std::string_view tag, std::string_view content)
{
    return leaf_start(indent_blanks, tag).text(content).leaf_end(tag);
}

esi_text& esi_text::leaf_escaped(int indent_blanks, std::string_view tag, std::string_view content)
{
    return leaf_start(indent_blanks, tag).escaped(content).leaf_end(tag);
}

esi_text& esi_text::leaf_dec(int indent_blanks, std::string_view tag, uint32_t v)
{
    return leaf_start(indent_blanks, tag).dec(v).leaf_end(tag);
}

esi_type_name::esi_type_name(uint16_t index)
{
    text_[0] = 'D';
    text_[1] = 'T';
    for (int i = 0; i < 4; ++i)
        text_[2 + i] = HEX_UPPER[(index >> (12 - 4 * i)) & 0xF];
    text_[6] = '\0';
}

int esi_hex_string(char* buf, const char* text)
{
    std::memset(buf, 0, ESI_HEX_STRING_BUF);
    int n = 0;
    // At most 255 bytes give 510 digits, which leaves the terminator from the memset inside the
    // 512-byte buffer.
    while (n < 255 && text[n] != '\0') {
        unsigned char b = static_cast<unsigned char>(text[n]);
        buf[2 * n] = HEX_UPPER[b >> 4];
        buf[2 * n + 1] = HEX_UPPER[b & 0xF];
        ++n;
    }
    return n;
}

namespace {

int hex_le(char* buf, uint32_t v, int bytes)
{
    std::memset(buf, 0, ESI_HEX_NUMBER_BUF);
    for (int i = 0; i < bytes; ++i) {
        uint8_t b = static_cast<uint8_t>(v >> (8 * i));
        buf[2 * i] = HEX_UPPER[b >> 4];
        buf[2 * i + 1] = HEX_UPPER[b & 0xF];
    }
    // Returns the digit count, without the terminator left by the memset.
    return 2 * bytes;
}

} // namespace

int esi_hex_le32(char* buf, uint32_t v) { return hex_le(buf, v, 4); }
int esi_hex_le16(char* buf, uint16_t v) { return hex_le(buf, v, 2); }
