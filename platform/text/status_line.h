// The dialogs' status lines: one formatter for every window that keeps a
// printf-style status line, numbers in the C locale whatever the user's
// locale is.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

#include "platform/text/printf_format.h"

// fmt formatted in the C locale into a buffer of buffer_bytes: the text is
// cut to buffer_bytes - 1 bytes, as such a buffer cuts it, and ends at a NUL
// it holds. The caller cuts it further to what its status control shows.
std::string status_line_vformat(size_t buffer_bytes, const char* fmt, va_list ap)
    PRINTF_LIKE(2, 0);
