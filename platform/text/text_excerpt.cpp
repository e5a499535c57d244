// A piece of outside text quoted in a message: bounded, and on one line.
#include "platform/text/text.h"

std::string text_excerpt(std::string_view text, size_t max_bytes)
{
    const size_t keep = utf8_cut_length(text, max_bytes);
    std::string out(text.substr(0, keep));
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    if (keep < text.size())
        out += c_format("... (%zu bytes)", text.size());
    return out;
}
