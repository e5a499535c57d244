#include "frontend/pages/c_int_scan.h"

#include <cstdint>
#include <cstdlib>
#include <string>

bool c_scan_int(std::string_view text, size_t* pos, int* out)
{
    if (*pos > text.size())
        return false;
    // strtoll wants a terminated text; the copy also keeps it from reading on.
    const std::string rest(text.substr(*pos));
    char* end = nullptr;
    const long long v = std::strtoll(rest.c_str(), &end, 10);
    if (end == rest.c_str())
        return false;
    *pos += static_cast<size_t>(end - rest.c_str());
    *out = static_cast<int>(static_cast<uint32_t>(static_cast<unsigned long long>(v)));
    return true;
}
