// One "%d" conversion in the middle of a text, as sscanf reads it: leading
// white space, an optional sign, at least one digit. For texts that hold
// several numbers between fixed characters (filter lists, CSV fields).
#pragma once

#include <cstddef>
#include <string_view>

// Reads the number at *pos; on success moves *pos past its last digit and
// gives its low 32 bits (a value out of range saturates first, as strtol).
bool c_scan_int(std::string_view text, size_t* pos, int* out);
