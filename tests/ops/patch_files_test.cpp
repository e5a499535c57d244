// The patch folder's size and the confinement of copy sources to it.
#include <gtest/gtest.h>

#include <fstream>

#include "ops/patch_files.h"
#include "tests/system_support.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

// Writes a file of n 'x' bytes, so its size is exactly n.
void write_bytes(const fs::path& p, size_t n) { testsupport::write_file(p, std::string(n, 'x')); }

// Expected total: 10 + 1000 + 300 = 1310 for the plain files, plus 1000 for prog_link, which
// counts its target. linked_dir's 5000 bytes and the loop link are not counted.
TEST(PatchFiles, FolderSizeCountsFilesBelowButNotLinkedFolders)
{
    if (!testsupport::symbolic_links_supported())
        GTEST_SKIP() << "symbolic links cannot be made here";
    testsupport::temp_dir tmp;
    const fs::path root = tmp.path() / "patch";
    write_bytes(root / "list.txt", 10);
    write_bytes(root / "app" / "prog", 1000);
    write_bytes(root / "app" / "lib" / "libx.so", 300);
    write_bytes(tmp.path() / "elsewhere" / "big", 5000);
    fs::create_directory_symlink(tmp.path() / "elsewhere", root / "linked_dir");
    fs::create_directory_symlink(root, root / "app" / "loop"); // would never end if followed
    fs::create_symlink(root / "app" / "prog", root / "prog_link"); // a link to a file counts that file
    EXPECT_EQ(folder_size(root), 10u + 1000u + 300u + 1000u);
    EXPECT_EQ(folder_size(root / "app"), 1300u);
    // A folder that does not exist totals 0.
    EXPECT_EQ(folder_size(tmp.path() / "missing"), 0u);
}

// Leading slashes, none or several, name paths relative to the patch folder. A source is accepted
// only if its resolved target stays inside that folder.
TEST(PatchFiles, SourcesResolveInsideThePatchFolderOnly)
{
    if (!testsupport::symbolic_links_supported())
        GTEST_SKIP() << "symbolic links cannot be made here";
    testsupport::temp_dir tmp;
    const fs::path root = tmp.path() / "patch";
    write_bytes(root / "app" / "prog", 42);
    write_bytes(tmp.path() / "secret", 7);
    // escape points at a file outside the patch folder, while alias points back at app/prog inside
    // it.
    fs::create_symlink(tmp.path() / "secret", root / "app" / "escape");
    fs::create_symlink(root / "app" / "prog", root / "alias");
    struct row {
        const char* source;
        patch_source_result result;
        uint64_t size;
    };
    const row rows[] = {
        {"/app/prog", patch_source_result::ok, 42},
        {"app/prog", patch_source_result::ok, 42},
        {"//app/prog", patch_source_result::ok, 42},
        {"/alias", patch_source_result::ok, 42},                // a link that stays inside
        {"/app/escape", patch_source_result::outside, 0},       // a link that leads out
        {"/../secret", patch_source_result::outside, 0},
        {"/app", patch_source_result::not_a_file, 0},
        {"/app/none", patch_source_result::missing, 0},
    };
    for (const row& r : rows) {
        std::string resolved;
        uint64_t size = 0;
        EXPECT_EQ(patch_resolve_source(root, r.source, &resolved, &size), r.result) << r.source;
        if (r.result != patch_source_result::ok)
            continue;
        EXPECT_EQ(size, r.size);
        // Every accepted row, /alias included, resolves to the canonical path of app/prog.
        EXPECT_EQ(fs::path(resolved), fs::canonical(root / "app" / "prog"));
    }
    // "/etc/hostname" is a file of the patch folder, never the system's.
    std::string resolved;
    uint64_t size = 0;
    // An absolute-looking source is still looked up under the patch folder, where no etc/hostname
    // exists.
    EXPECT_EQ(patch_resolve_source(root, "/etc/hostname", &resolved, &size), patch_source_result::missing);
}

// PATCH_FILE_MAX is the largest accepted size. One byte more is refused as too_large.
TEST(PatchFiles, FilesOver4GiBAreRefused)
{
    testsupport::temp_dir tmp;
    const fs::path root = tmp.path() / "patch";
    fs::create_directories(root);
    struct row {
        uint64_t size;
        patch_source_result result;
    };
    // Both rows reuse one file, so the folder always holds just that file at the row's size.
    for (const row& r : {row{PATCH_FILE_MAX, patch_source_result::ok}, row{PATCH_FILE_MAX + 1, patch_source_result::too_large}}) {
        const fs::path f = root / "sparse.bin";
        // A sparse file: the size without the disk space.
        testsupport::write_file(f, std::string_view());
        std::error_code ec;
        // resize_file extends the empty file to the row's size. Where that fails, the test is
        // skipped rather than failed.
        fs::resize_file(f, r.size, ec);
        if (ec)
            GTEST_SKIP() << "no sparse files here";
        std::string resolved;
        uint64_t size = 0;
        EXPECT_EQ(patch_resolve_source(root, "/sparse.bin", &resolved, &size), r.result) << r.size;
        // The folder total must equal the single file's size, which for these rows lies past 4
        // GiB.
        EXPECT_EQ(folder_size(root), r.size); // 64-bit total
    }
}

} // namespace
