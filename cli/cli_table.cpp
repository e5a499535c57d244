#include "cli/cli_table.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

struct code_range {
    uint32_t first, last;
};

// East Asian Wide and Fullwidth characters (Unicode's EastAsianWidth W and
// F), as terminals draw them.
constexpr code_range WIDE[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x2E80, 0x303E},   {0x3041, 0x33FF},
    {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},
    {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Combining marks and zero-width characters: drawn on the one before.
constexpr code_range ZERO[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0x302A, 0x302F},
    {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF},
};

template <size_t N>
bool in(const code_range (&table)[N], uint32_t c)
{
    return std::any_of(std::begin(table), std::end(table), [c](const code_range& r) { return c >= r.first && c <= r.last; });
}

// The next code point at s[*i], moving *i past it; a byte that does not
// start a whole UTF-8 sequence is taken alone (as U+FFFD, one column).
uint32_t next_code(std::string_view s, size_t* i)
{
    const auto b = static_cast<unsigned char>(s[*i]);
    const size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || *i + len > s.size()) {
        ++*i;
        return 0xFFFD;
    }
    uint32_t c = len == 1 ? b : b & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
        const auto t = static_cast<unsigned char>(s[*i + k]);
        if ((t >> 6) != 0x2) {
            ++*i;
            return 0xFFFD;
        }
        c = (c << 6) | (t & 0x3F);
    }
    *i += len;
    return c;
}

} // namespace

size_t display_width(std::string_view utf8)
{
    size_t width = 0;
    for (size_t i = 0; i < utf8.size();) {
        const uint32_t c = next_code(utf8, &i);
        width += in(ZERO, c) ? 0 : in(WIDE, c) ? 2 : 1;
    }
    return width;
}

std::string text_table(const std::vector<std::vector<std::string>>& rows)
{
    std::vector<size_t> widths;
    for (const auto& row : rows)
        for (size_t k = 0; k < row.size(); ++k) {
            if (widths.size() <= k)
                widths.resize(k + 1, 0);
            widths[k] = std::max(widths[k], display_width(row[k]));
        }
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (size_t k = 0; k < row.size(); ++k) {
            line += row[k];
            if (k + 1 < row.size())
                line.append(widths[k] - display_width(row[k]) + 2, ' ');
        }
        out += line + "\n";
    }
    return out;
}
