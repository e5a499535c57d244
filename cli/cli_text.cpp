#include "cli/cli_text.h"

#ifndef ROVD_NO_TRANSLATE
#include "platform/ui/translate.h"

void choose_display_language(int argc, const char* const* argv)
{
    ui::set_language(ui::language_from(argc, argv), "rovd");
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
