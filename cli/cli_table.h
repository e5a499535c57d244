// Tables for a terminal: each column as wide as its widest cell, counted in
// the columns a terminal gives the text (a wide CJK character takes two),
// two spaces between columns and the last column not padded. Cells are
// shown texts already: escaped, one line each.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The terminal columns of a UTF-8 text: two for a wide or full-width
// character, none for a combining mark, one for anything else (a byte that
// is not UTF-8 included).
size_t display_width(std::string_view utf8);

// The rows (the header first) as lines, each ending in "\n".
std::string text_table(const std::vector<std::vector<std::string>>& rows);
