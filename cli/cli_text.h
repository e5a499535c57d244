// What rovd shows in the display language: its messages on standard error
// line by line, and the status texts in its summaries, through the
// catalogue translations/rovd_<lang>.ts (keyed by the Chinese texts, as the
// windows' catalogues are). Results that scripts and files take (field
// values, JSON keys and values, file contents) never change with it.
#pragma once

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
