/*
 * Decides the display language of a run and prepares outside text for a terminal. cli_language
 * reads --lang or the locale, and choose_display_language loads the catalogue it names. shown_text
 * and shown_lines_buf then pass messages through that catalogue line by line. utf8_char_at decodes
 * one character; escaped_text builds on it to escape controls, invalid bytes and direction marks.
 * escaped_path keeps Windows separators single, and named_cell shortens long cells before they go
 * into a message.
 */
#include "cli/cli_text.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace {

// The value that names the language of a run: --lang's, else the first of
// LC_ALL, LC_MESSAGES, LANG that is set; empty when there is none.
std::string_view language_value(int argc, const char* const* argv)
{
    // Arguments are scanned left to right, so the first --lang given wins; a --lang with nothing
    // after it is passed over.
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i] ? argv[i] : "";
        if (a == "--lang" && i + 1 < argc && argv[i + 1])
            return argv[i + 1];
        if (a.substr(0, 7) == "--lang=")
            return a.substr(7);
    }
    // An empty variable counts as unset, so LANG= falls through to the next name.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(name); v && *v)
            return v;
    return {};
}

} // namespace

std::string cli_language(int argc, const char* const* argv)
{
    const std::string_view v = language_value(argc, argv);
    // letter(i) is false past the end of the value, so a one-letter value such as "C" fails the
    // second test.
    const auto letter = [&](size_t i) { return i < v.size() && std::isalpha(static_cast<unsigned char>(v[i])); };
    // "C", "POSIX", "C.UTF-8" and the like name no language.
    if (!letter(0) || !letter(1) || letter(2))
        return "en";
    // Exactly two letters must lead, followed by the end or a non-letter. "zh_CN.UTF-8" gives "zh"
    // and "EN" gives "en". "C.UTF-8" fails at index 1 and "POSIX" at index 2, so both give "en".
    return {char(std::tolower(static_cast<unsigned char>(v[0]))), char(std::tolower(static_cast<unsigned char>(v[1])))};
}

#ifndef ROVD_NO_TRANSLATE
#include "platform/ui/translate.h"

void choose_display_language(int argc, const char* const* argv)
{
    // A language without a catalogue shows English, as the rest of the run.
    if (!ui::set_language(cli_language(argc, argv), "rovd"))
        ui::set_language("en", "rovd");
}

std::string shown_text(std::string_view text) { return ui::tr_text(text).toStdString(); }
#else
void choose_display_language(int, const char* const*) {}

std::string shown_text(std::string_view text) { return std::string(text); }
#endif

// No put area is ever set up, so every character written arrives here one at a time and is
// gathered into line_ until a newline.
shown_lines_buf::int_type shown_lines_buf::overflow(int_type c)
{
    // An eof passed in writes nothing but must not report failure, hence not_eof.
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    line_ += traits_type::to_char_type(c);
    // A line is kept to a bound: a longer one goes out in pieces.
    if (traits_type::to_char_type(c) == '\n' || line_.size() >= 64 * 1024)
        flush_line();
    return c;
}

// A partial line is shown too, so output is complete after a flush and at destruction. -1 tells
// the stream that the target is no longer good.
int shown_lines_buf::sync()
{
    flush_line();
    to_.flush();
    return to_.good() ? 0 : -1;
}

void shown_lines_buf::flush_line()
{
    if (line_.empty())
        return;
    to_ << shown_text(line_);
    line_.clear();
}

// Requires i < s.size(). "\xC3\xA9" gives n = 2 and v = 0x03, then (0x03 << 6) | 0x29 = 0xE9,
// returned with length 2. "\xC0\x80" decodes to 0, below least 0x80, so this overlong form returns
// 0.
size_t utf8_char_at(std::string_view s, size_t i, uint32_t* cp)
{
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    size_t n = 0;
    uint32_t v = 0, least = 0;
    if ((c & 0xE0) == 0xC0) {
        n = 2, v = c & 0x1F, least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, v = c & 0x0F, least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, v = c & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    // A sequence whose lead byte promises more bytes than remain is rejected before any
    // continuation byte is read.
    if (i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        v = (v << 6) | (b(i + k) & 0x3F);
    }
    if (v < least || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return 0;
    *cp = v;
    return n;
}

// Elsewhere escaped_text doubles every backslash. On Windows "C:\a\b" is escaped piece by piece as
// "C:", "a" and "b", then rejoined with single backslashes.
std::string escaped_path(std::string_view path)
{
    if (std::filesystem::path::preferred_separator != '\\')
        return escaped_text(path);
    std::string o;
    for (size_t start = 0;;) {
        const size_t sep = path.find('\\', start);
        o += escaped_text(path.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start));
        if (sep == std::string_view::npos)
            return o;
        o += '\\';
        start = sep + 1;
    }
}

std::string escaped_text(std::string_view text, bool keep_line_ends)
{
    static constexpr char HEX[] = "0123456789abcdef";
    std::string o;
    o.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        const size_t n = utf8_char_at(text, i, &cp);
        // An invalid byte is escaped on its own and decoding resumes at the next byte, so one bad
        // byte does not swallow the valid characters after it.
        if (n == 0) {
            const auto c = static_cast<unsigned char>(text[i++]);
            o += "\\x";
            o += HEX[c >> 4];
            o += HEX[c & 15];
            continue;
        }
        const bool line_end = cp == '\t' || cp == '\r' || cp == '\n';
        // Tested before the escapes below, so with keep_line_ends tab, CR and LF never reach them.
        if (keep_line_ends && line_end) {
            o += static_cast<char>(cp);
        } else if (cp == '\\') {
            o += "\\\\";
        } else if (cp == '\n') {
            o += "\\n";
        } else if (cp == '\r') {
            o += "\\r";
        } else if (cp == '\t') {
            o += "\\t";
        } else if (cp < 0x20 || cp == 0x7F) {
            o += "\\x";
            o += HEX[cp >> 4];
            o += HEX[cp & 15];
        } else if ((cp >= 0x80 && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) ||
                   cp == 0x2028 || cp == 0x2029) {
            o += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                o += HEX[(cp >> shift) & 15];
        } else {
            o.append(text.substr(i, n));
        }
        i += n;
    }
    return o;
}

std::string named_cell(std::string_view text)
{
    constexpr size_t NAMED_CELL_MAX = 40;
    if (text.size() <= NAMED_CELL_MAX)
        return std::string(text);
    // Not in the middle of a character: back over at most three
    // continuation bytes.
    size_t keep = NAMED_CELL_MAX;
    // Take a 100000-byte cell whose bytes 37 to 40 form one four-byte character. keep backs from
    // 40 to 37, and the result is the first 37 bytes followed by "... (100000 bytes)".
    while (keep > NAMED_CELL_MAX - 3 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80)
        --keep;
    return std::string(text.substr(0, keep)) + "... (" + std::to_string(text.size()) + " bytes)";
}

std::string count_of(size_t n, std::string_view one, std::string_view many)
{
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}
