#include "frontend/pages/page_text.h"

#include <cctype>
#include <cstring>
#include <string>

#include "frontend/controls/edit_list_ctrl.h"
#include "platform/text/text.h"

namespace {

constexpr int GRID_COLOURED_ROWS = 64;

// One "%d" conversion at `pos`: blanks, sign, at least one digit. Moves pos
// past what it read.
bool scan_one(std::string_view s, size_t* pos, long long* out)
{
    size_t i = *pos;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        neg = s[i++] == '-';
    const size_t digits = i;
    unsigned long long v = 0;
    // Only the low 32 bits are ever kept, so the sum is kept modulo 2^32.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        v = (v * 10 + static_cast<unsigned>(s[i] - '0')) & 0xFFFFFFFFull;
    if (i == digits)
        return false;
    *out = neg ? -static_cast<long long>(v) : static_cast<long long>(v);
    *pos = i;
    return true;
}

} // namespace

void init_page_table(const page_table& t, const ui::window_ref& owner, uint32_t extended_style)
{
    t.list->set_table_type(t.table_type);
    t.list->set_owner(owner);
    t.list->add_extended_style(extended_style);
    t.list->show_scroll_bars(true, true);
    for (size_t c = 0; c < t.columns.size(); ++c)
        t.list->insert_column(static_cast<int>(c), t.columns[c].title, t.columns[c].width);
}

void colour_value_column(CEditListCtrl* grid)
{
    for (int r = 0; r < GRID_COLOURED_ROWS; ++r)
        grid->set_coloured_columns(r, {1});
}

size_t option_index(const char* const* list, std::string_view text)
{
    for (size_t i = 0; list[i] && list[i][0]; ++i)
        if (text == list[i])
            return i;
    return 0;
}

bool scan_int(std::string_view text, int* out)
{
    size_t pos = 0;
    long long v = 0;
    if (!scan_one(text, &pos, &v))
        return false;
    *out = static_cast<int>(static_cast<uint32_t>(static_cast<unsigned long long>(v)));
    return true;
}

bool scan_dotted_quad(std::string_view text, std::array<uint8_t, 4>* out)
{
    size_t pos = 0;
    std::array<uint8_t, 4> b{};
    for (size_t k = 0; k < 4; ++k) {
        if (k > 0) {
            if (pos >= text.size() || text[pos] != '.')
                return false;
            ++pos;
        }
        long long v = 0;
        if (!scan_one(text, &pos, &v))
            return false;
        b[k] = static_cast<uint8_t>(static_cast<unsigned long long>(v));
    }
    *out = b;
    return true;
}

void store_text_bytes(uint8_t* field, size_t width, std::string_view utf8)
{
    if (width == 0)
        return;
    const size_t n = utf8_cut_length(utf8, width - 1);
    std::memcpy(field, utf8.data(), n);
    field[n] = 0;
}
