// What rovd shows in the display language: its messages on standard error
// line by line, and the status texts in its summaries, through the
// catalogue translations/rovd_<lang>.ts (keyed by the Chinese texts, as the
// windows' catalogues are). Results that scripts and files take (field
// values, JSON keys and values, file contents) never change with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

// The language of a run: --lang en|zh in the arguments, else the locale
// (LC_ALL, LC_MESSAGES, LANG; the first set), by its first two letters.
// rovd's help and its own messages are English, so a run is Chinese only
// when it asks for Chinese; a "C" or "POSIX" locale, or none, is English
// (the windows, whose texts are Chinese, keep Chinese there).
std::string cli_language(int argc, const char* const* argv);
// Loads the catalogue of cli_language (English when there is none for it).
void choose_display_language(int argc, const char* const* argv);

// A text as it is shown in the chosen language.
std::string shown_text(std::string_view text);

// A stream buffer that shows each complete line written to it through
// shown_text before passing it on to `to`.
class shown_lines_buf : public std::streambuf {
public:
    explicit shown_lines_buf(std::ostream& to) : to_(to) {}
    ~shown_lines_buf() override { sync(); }

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    void flush_line();
    std::ostream& to_;
    std::string line_;
};

// The length of the UTF-8 character that begins at s[i] (1 to 4), or 0 when
// the bytes there are not one (a stray continuation byte, an overlong form,
// a surrogate, past U+10FFFF, cut short). *cp is told its code point.
size_t utf8_char_at(std::string_view s, size_t i, uint32_t* cp);

// A text that came from outside (a file, a device, a CSV cell, a file name)
// as a person is shown it, whatever the terminal: control characters in
// C's escapes ("\n", "\t", "\x1b"), a backslash doubled, a byte that is not
// UTF-8 as "\xff", the C1 controls and the characters that turn the
// direction of text as "\u009b"; every other character as it is. With
// `keep_line_ends`, tab, CR and LF stay (a device's console stream).
// Results that are data (--json, CSV, a field's bytes) never go through it.
std::string escaped_text(std::string_view text, bool keep_line_ends = false);
// A file name (or a message naming files) as a person is shown it: as
// escaped_text, except that the system's own separator between names stays
// single where it is a backslash (Windows), since there no name can hold
// one and a path with its separators doubled is not the path typed.
std::string escaped_path(std::string_view path);

// A cell or a word from outside that a message names: whole when it is
// short, else its first characters and how long it was ("1234567... (100000
// bytes)"), so a huge cell never fills the terminal. Not escaped yet: the
// message it goes into is.
std::string named_cell(std::string_view text);

// "1 problem", "2 problems": a count and its noun, the singular for one.
std::string count_of(size_t n, std::string_view one, std::string_view many);
