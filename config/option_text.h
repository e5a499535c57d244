// Option lists are arrays of texts ended by an empty text.
#pragma once

#include <cstddef>

// The text at `index`, or an empty text when the index is at or past the
// list's end: a value read from a device or a file may be any byte.
const char* option_text(const char* const* list, size_t index);

// The number of texts before the empty one.
size_t option_count(const char* const* list);
