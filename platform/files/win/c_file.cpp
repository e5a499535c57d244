#include "platform/files/c_file.h"

#include <string>

std::FILE* open_c_file(const std::filesystem::path& path, const char* mode)
{
    // The mode is ASCII: widened character by character.
    std::wstring wide_mode;
    for (const char* m = mode; *m; ++m)
        wide_mode.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*m)));
    return _wfopen(path.c_str(), wide_mode.c_str());
}
