// A C stream on a path, for code that writes with fprintf: the path is
// passed in the system's own form (wide on Windows), so any name opens.
#pragma once

#include <cstdio>
#include <filesystem>

// fopen with the same modes ("wb", "wx", ...). nullptr when it fails.
std::FILE* open_c_file(const std::filesystem::path& path, const char* mode);
