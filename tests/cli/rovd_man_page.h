// rovd's manual page as the build writes it (rovd __man), and the helpers
// its tests read it with.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/rovd_program.h"

namespace clitest {

inline std::vector<std::string> page_lines(const std::string& s)
{
    std::vector<std::string> out;
    for (size_t at = 0; at < s.size();) {
        const size_t nl = std::min(s.find('\n', at), s.size());
        out.push_back(s.substr(at, nl - at));
        at = nl + 1;
    }
    return out;
}

// A line of roff as a reader sees its characters: font changes and the
// zero-width guard dropped, the escaped minus and backslash as themselves.
inline std::string roff_plain(const std::string& roff)
{
    std::string o;
    for (size_t i = 0; i < roff.size(); ++i) {
        if (roff[i] != '\\' || i + 1 == roff.size()) {
            o += roff[i];
            continue;
        }
        const char e = roff[++i];
        if (e == 'f' && i + 1 < roff.size())
            ++i; // \fB, \fI, \fR
        else if (e == '-')
            o += '-';
        else if (e == 'e')
            o += '\\';
        else if (e != '&')
            o += std::string("\\") + e; // left for the comparison to show
    }
    return o;
}

// The usage lines of `rovd help`, in its order.
inline std::vector<std::string> help_usages()
{
    const auto r = rovd({"help"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> usages;
    for (const std::string& l : page_lines(r.out))
        if (l.rfind("  rovd ", 0) == 0)
            usages.push_back(l.substr(2));
    return usages;
}

// The page as `rovd __man` writes it.
inline std::string man_page()
{
    const auto r = rovd({"__man"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return r.out;
}

} // namespace clitest
