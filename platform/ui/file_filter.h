// File-type filters written as the dialogs write them for Windows file
// dialogs ("Description(*.ext)|*.ext|...||"), turned into Qt name filters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ui {

struct file_filter {
    std::string description;            // without its "(*.ext)" tail
    std::vector<std::string> patterns;  // e.g. "*.dev"; never empty
};

// Pairs of description and pattern separated by '|', ended by an empty
// description ("||") or the end of the text. A pattern may list several
// globs separated by ';'. An empty pattern takes the globs inside the last
// parentheses of its description ("Device Configuration File(*.dev)||" ->
// *.dev); with none there, "*". An empty filter text gives "All files (*)".
std::vector<file_filter> parse_mfc_filter(std::string_view mfc);

// "Device Configuration File (*.dev)": one Qt name filter per entry.
std::vector<std::string> qt_name_filters(const std::vector<file_filter>& filters);

} // namespace ui
