#include "config/le_bytes.h"

#include "platform/text/text.h"

std::string_view read_text_field(const uint8_t* field, size_t width)
{
    return bounded_cstr(field, width);
}

size_t write_text_field(uint8_t* field, size_t width, std::string_view text)
{
    if (width == 0)
        return 0;
    // A NUL inside the text ends it, as it would end the field when read.
    text = text.substr(0, text.find('\0'));
    size_t n = utf8_cut_length(text, width - 1);
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, width - n);
    return n;
}
