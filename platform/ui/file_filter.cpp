/*
 * Turns '|'-separated filter text into description and pattern lists, and those into Qt
 * name-filter strings. parse_mfc_filter cuts the text at every '|', reads the pieces two at a
 * time, and takes globs from the pattern piece. If that piece is empty it uses the globs in the
 * description's last parentheses, and then "*".
 */
#include "platform/ui/file_filter.h"

namespace ui {

namespace {

std::vector<std::string> split_globs(std::string_view s)
{
    std::vector<std::string> out;
    std::string cur;
    auto flush = [&] {
        if (!cur.empty())
            out.push_back(cur);
        cur.clear();
    };
    for (char c : s) {
        // Spaces and commas separate globs just as ';' does. flush() drops the empty pieces left
        // by doubled separators.
        if (c == ';' || c == ' ' || c == ',')
            flush();
        else
            cur += c;
    }
    flush();
    return out;
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// Splits "Text(*.a;*.b)" into "Text" and the globs inside the last parentheses.
void split_description(std::string_view desc, std::string* text, std::vector<std::string>* globs)
{
    const size_t close = desc.rfind(')');
    const size_t open = close == std::string_view::npos ? std::string_view::npos : desc.rfind('(', close);
    // With no '(' before the last ')', or text other than spaces after it, the whole trimmed
    // description is kept, e.g. "Text(*.a) x".
    if (open == std::string_view::npos || trim(desc.substr(close + 1)).size() != 0) {
        *text = std::string(trim(desc));
        return;
    }
    *text = std::string(trim(desc.substr(0, open)));
    *globs = split_globs(desc.substr(open + 1, close - open - 1));
}

} // namespace

std::vector<file_filter> parse_mfc_filter(std::string_view mfc)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    // Using <= yields a last, empty piece after a trailing '|': "A|*.a|" gives "A", "*.a", "".
    while (start <= mfc.size()) {
        size_t bar = mfc.find('|', start);
        if (bar == std::string_view::npos)
            bar = mfc.size();
        parts.push_back(mfc.substr(start, bar - start));
        start = bar + 1;
    }
    std::vector<file_filter> out;
    for (size_t i = 0; i < parts.size(); i += 2) {
        if (parts[i].empty())
            break; // "||" ends the list
        file_filter f;
        std::vector<std::string> in_desc;
        split_description(parts[i], &f.description, &in_desc);
        f.patterns = i + 1 < parts.size() ? split_globs(parts[i + 1]) : std::vector<std::string>{};
        if (f.patterns.empty())
            f.patterns = in_desc;
        if (f.patterns.empty())
            f.patterns = {"*"};
        // A description such as "(*.a)" trims to empty and takes its first pattern, "*.a".
        if (f.description.empty())
            f.description = f.patterns.front();
        out.push_back(std::move(f));
    }
    if (out.empty())
        out.push_back(file_filter{"All files", {"*"}});
    return out;
}

std::vector<std::string> qt_name_filters(const std::vector<file_filter>& filters)
{
    std::vector<std::string> out;
    for (const auto& f : filters) {
        std::string s = f.description + " (";
        for (size_t i = 0; i < f.patterns.size(); ++i)
            s += (i ? " " : "") + f.patterns[i];
        out.push_back(s + ")");
    }
    return out;
}

} // namespace ui
