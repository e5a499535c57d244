// A secret file's readers on POSIX: its mode's group and others bits.
#include "platform/files/secret_file.h"

#include <cstdio>

secret_file_readers secret_file_readers_of(const std::filesystem::path& file, const std::string& shown_name)
{
    namespace fs = std::filesystem;
    secret_file_readers r;
    std::error_code ec;
    const fs::perms p = fs::status(file, ec).permissions();
    // A missing or unreadable file returns with looked false and every other field at its default.
    if (ec || p == fs::perms::unknown)
        return r;
    r.looked = true;
    // For example, mode 0640 has group read, so others is true; mode 0600 leaves it false.
    r.others = (p & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none;
    char mode[32];
    std::snprintf(mode, sizeof mode, "mode %04o", static_cast<unsigned>(p) & 07777);
    r.how = mode;
    r.remedy = "chmod 600 " + shown_name;
    return r;
}
