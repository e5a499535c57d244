#include "cli/cli_text.h"

#include <cctype>
#include <cstdlib>

namespace {

// The value that names the language of a run: --lang's, else the first of
// LC_ALL, LC_MESSAGES, LANG that is set; empty when there is none.
std::string_view language_value(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i] ? argv[i] : "";
        if (a == "--lang" && i + 1 < argc && argv[i + 1])
            return argv[i + 1];
        if (a.substr(0, 7) == "--lang=")
            return a.substr(7);
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(name); v && *v)
            return v;
    return {};
}

} // namespace

std::string cli_language(int argc, const char* const* argv)
{
    const std::string_view v = language_value(argc, argv);
    const auto letter = [&](size_t i) { return i < v.size() && std::isalpha(static_cast<unsigned char>(v[i])); };
    // "C", "POSIX", "C.UTF-8" and the like name no language.
    if (!letter(0) || !letter(1) || letter(2))
        return "en";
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

shown_lines_buf::int_type shown_lines_buf::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    line_ += traits_type::to_char_type(c);
    // A line is kept to a bound: a longer one goes out in pieces.
    if (traits_type::to_char_type(c) == '\n' || line_.size() >= 64 * 1024)
        flush_line();
    return c;
}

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
