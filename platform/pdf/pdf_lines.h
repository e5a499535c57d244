// A text document as lines, the form the report writers hand to the PDF
// writer: plain values, so code that must not see Qt can still say what a
// page shows.
#pragma once

#include <string>

struct pdf_line {
    std::string text; // UTF-8
    bool bold = false;
    // A heading: drawn again at the top of every page after the one it
    // first stands on (the column titles of a long table).
    bool repeat = false;
};
