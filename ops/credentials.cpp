/*
 * Answers the password question for file_credentials by copying the file's first line into the
 * caller's buffer, only when it fits and holds no NUL, then wiping the read text.
 */
#include "ops/credentials.h"

#include <cstring>

#include "platform/files/files.h"
#include "ops/password_text.h"

namespace {

// A password file holds one line; anything larger is not one.
constexpr size_t PASSWORD_FILE_MAX = 4096;

} // namespace

bool file_credentials::ask_password(char* utf8, size_t cap, const link_running*)
{
    if (!utf8 || cap == 0)
        return false;
    // A failed read or a line that does not fit leaves an empty string.
    utf8[0] = '\0';
    std::string text;
    if (!read_file_bytes(utf8_path(path_), &text, PASSWORD_FILE_MAX))
        return false;
    size_t n = text.find_first_of("\r\n");
    if (n == std::string::npos)
        n = text.size();
    // A 20-byte line needs cap of at least 21, room for the terminator.
    const bool fits = n < cap && n < LOGIN_PASSWORD_BUF && std::memchr(text.data(), '\0', n) == nullptr;
    if (fits) {
        std::memcpy(utf8, text.data(), n);
        utf8[n] = '\0';
    }
    wipe_bytes(text.data(), text.size());
    return fits;
}
