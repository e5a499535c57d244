/*
 * Measures a folder and resolves a patch source path inside it. folder_size sums regular files
 * recursively and skips entries whose status or size fails. patch_resolve_source canonicalises the
 * folder and the source and sorts the result into missing, outside, not a file, too large or ok.
 */
#include "ops/patch_files.h"

#include <system_error>

#include "platform/files/files.h"

namespace fs = std::filesystem;

uint64_t folder_size(const fs::path& folder)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return 0;
    uint64_t total = 0;
    for (const fs::directory_entry& e : it) {
        const fs::file_status own = e.symlink_status(ec);
        if (ec)
            continue;
        // Recursion happens only for real folders; a link to a folder fails the regular-file test
        // below and is skipped.
        if (fs::is_directory(own)) {
            total += folder_size(e.path());
            continue;
        }
        // A link counts what it points to, unless that is a folder.
        const fs::file_status target = fs::is_symlink(own) ? e.status(ec) : own;
        if (ec || !fs::is_regular_file(target))
            continue;
        const uintmax_t n = fs::file_size(e.path(), ec);
        if (!ec)
            total += n;
    }
    return total;
}

patch_source_result patch_resolve_source(const fs::path& folder, std::string_view source, std::string* resolved,
                                         uint64_t* size)
{
    std::string_view rel = source;
    // Leading slashes are stripped so that joining cannot replace the root with an absolute path.
    while (!rel.empty() && rel.front() == '/')
        rel.remove_prefix(1);
    std::error_code ec;
    const fs::path root = fs::canonical(folder, ec);
    if (ec)
        return patch_source_result::missing;
    // canonical needs the file to exist and resolves links and "..", so the containment check sees
    // where the path really leads.
    const fs::path file = fs::canonical(root / utf8_path(rel), ec);
    if (ec)
        return patch_source_result::missing;
    if (!path_within(root, file))
        return patch_source_result::outside;
    if (!fs::is_regular_file(file, ec) || ec)
        return patch_source_result::not_a_file;
    const uintmax_t n = fs::file_size(file, ec);
    if (ec)
        return patch_source_result::not_a_file;
    if (n > PATCH_FILE_MAX)
        return patch_source_result::too_large;
    *resolved = path_utf8(file);
    *size = n;
    return patch_source_result::ok;
}
