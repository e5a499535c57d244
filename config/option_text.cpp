#include "config/option_text.h"

size_t option_count(const char* const* list)
{
    size_t n = 0;
    while (list[n] && list[n][0] != '\0')
        ++n;
    return n;
}

const char* option_text(const char* const* list, size_t index)
{
    // Walk up to the index so a list is never read past its closing entry.
    for (size_t i = 0; i <= index; ++i) {
        if (!list[i] || list[i][0] == '\0')
            return "";
        if (i == index)
            return list[i];
    }
    return "";
}
