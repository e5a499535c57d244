// The local side of a patch: the size of the patch folder (the progress
// range) and the file a copy line names, which must lie inside the folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// The total size in bytes of every file below `folder`, subfolders
// included. Links to folders are not followed (a link loop would never
// end, and what they point to is not part of the patch); a link to a file
// counts that file. A folder that cannot be listed counts 0.
uint64_t folder_size(const std::filesystem::path& folder);

// Files larger than this cannot be announced: the start request carries
// the size in 32 bits.
constexpr uint64_t PATCH_FILE_MAX = 0xFFFFFFFFull;

enum class patch_source_result { ok, missing, outside, not_a_file, too_large };

// Resolves the source of a copy line under the patch folder: a leading '/'
// is joined under the folder, never taken as an absolute path; links are
// followed and the result must still lie inside the folder and be a
// regular file of at most PATCH_FILE_MAX bytes. On ok, *resolved is the
// canonical path (UTF-8 text) and *size its length. `source` is UTF-8.
patch_source_result patch_resolve_source(const std::filesystem::path& folder, std::string_view source,
                                         std::string* resolved, uint64_t* size);
