// What the portable part of files.h needs of the system (posix/, win/).
#pragma once

#include <filesystem>
#include <string_view>

namespace fs = std::filesystem;

// Creates the folder when missing and tells whether we can make files in it.
bool os_usable_folder(const fs::path& dir);
// The per-user data home the fallback data folder lives under; empty when
// the environment names none.
fs::path os_user_data_home();
// True for the folders installed programs live in, where nothing is written
// at run time whoever runs them.
bool os_installed_program_folder(const fs::path& dir);
// A character a file name may not hold on this system (beyond '/', '\\',
// NUL and control characters, which no system takes).
bool os_reserved_name_char(unsigned char c);
// A whole name this system takes for something else (a device, or a name
// it would shorten), made harmless by the sanitiser.
bool os_reserved_name(std::string_view name);
// The name made harmless (called only when os_reserved_name is true).
void os_make_name_harmless(std::string* name);
