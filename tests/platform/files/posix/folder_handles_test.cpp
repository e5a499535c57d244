// What the folder handles refuse: symbolic links (to folders and to
// files) and files with a second hard link.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/files/handles.h"

namespace {

namespace fs = std::filesystem;

TEST(FolderHandles, RefuseLinksAndSecondHardLinks)
{
    // The folder is removed and rebuilt on each run, so the links and the hard link always start
    // fresh.
    const fs::path dir = fs::path(ROVD_TEST_OUTPUT_DIR) / "folder_handles";
    fs::remove_all(dir);
    fs::create_directories(dir / "outside");
    std::ofstream(dir / "outside" / "target") << "keep";
    fs::create_symlink(dir / "outside", dir / "linked_dir");
    fs::create_symlink(dir / "outside" / "target", dir / "linked_file");
    fs::create_hard_link(dir / "outside" / "target", dir / "hard");
    std::ofstream(dir / "own") << "old";

    const int d = folder_open(dir);
    ASSERT_GE(d, 0);
    // The symbolic link to a folder is refused, while the missing name "made" below is created.
    EXPECT_EQ(folder_open_inside(d, "linked_dir"), -1);
    // Both a link to a file and a real folder count as non-files. A regular file or a missing name
    // does not.
    EXPECT_TRUE(folder_holds_non_file(d, "linked_file"));
    EXPECT_TRUE(folder_holds_non_file(d, "outside"));
    EXPECT_FALSE(folder_holds_non_file(d, "own"));
    EXPECT_FALSE(folder_holds_non_file(d, "missing"));
    EXPECT_EQ(folder_open_own_file(d, "linked_file"), -1);
    // "hard" shares its file with outside/target, so a second link is refused.
    EXPECT_EQ(folder_open_own_file(d, "hard"), -1);
    bool existed = false;
    // A name that already exists, here a link, makes the create fail and sets existed.
    EXPECT_EQ(folder_create_file(d, "linked_file", &existed), -1);
    EXPECT_TRUE(existed);
    const int own = folder_open_own_file(d, "own");
    ASSERT_GE(own, 0);
    EXPECT_TRUE(handle_close(own));
    // Opening an own file empties it.
    EXPECT_EQ(fs::file_size(dir / "own"), 0u); // emptied
    const int sub = folder_open_inside(d, "made");
    EXPECT_GE(sub, 0);
    EXPECT_TRUE(fs::is_directory(dir / "made"));
    handle_close(sub);
    handle_close(d);
    std::ifstream in(dir / "outside" / "target");
    std::string kept;
    in >> kept;
    // The file behind the links keeps its content, so no call wrote through a link.
    EXPECT_EQ(kept, "keep");
}

} // namespace
