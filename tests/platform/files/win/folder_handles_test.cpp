// What the folder handles refuse on Windows: junctions and symbolic links
// (reparse points, to folders and to files), files with a second hard
// link, and names that are more than one component.
#include <gtest/gtest.h>

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/handles.h"

namespace {

namespace fs = std::filesystem;

// Reads only the first whitespace-delimited word, so the checks against "keep" and "new" compare
// the start of the file. A missing or empty file gives an empty string.
std::string content_of(const fs::path& f)
{
    std::ifstream in(f);
    std::string s;
    in >> s;
    return s;
}

// Each call deletes any earlier run's folder first, so no link or file left behind can change the
// outcome. The file outside/target holds "keep", and the tests read it at the end to show that no
// refused call wrote through to it.
fs::path fresh_folder(const char* name)
{
    const fs::path dir = fs::path(ROVD_TEST_OUTPUT_DIR) / name;
    fs::remove_all(dir);
    fs::create_directories(dir / "outside");
    std::ofstream(dir / "outside" / "target") << "keep";
    return dir;
}

TEST(FolderHandles, RefuseSecondHardLinksAndNamesOfMoreThanOneComponent)
{
    const fs::path dir = fresh_folder("folder_handles");
    // "hard" becomes a second name for outside/target, so that file now has two links, and
    // folder_open_own_file must refuse it.
    ASSERT_TRUE(CreateHardLinkW((dir / "hard").c_str(), (dir / "outside" / "target").c_str(), nullptr));
    std::ofstream(dir / "own") << "old";

    const int d = folder_open(dir);
    ASSERT_GE(d, 0);
    EXPECT_EQ(folder_open_own_file(d, "hard"), -1);
    EXPECT_TRUE(folder_holds_non_file(d, "outside"));
    EXPECT_FALSE(folder_holds_non_file(d, "own"));
    EXPECT_FALSE(folder_holds_non_file(d, "missing"));
    bool existed = false;
    // "own" already exists, so the create fails with existed set to true. The loop below expects
    // false, which tells a name clash apart from a refused name.
    EXPECT_EQ(folder_create_file(d, "own", &existed), -1);
    EXPECT_TRUE(existed);
    // The names climb out, name the folder itself, contain a separator of either kind, name an
    // alternate data stream, end in a dot, or are empty. existed is set to true before each
    // create, so getting false back proves the call wrote it.
    for (const char* name : {"..", ".", "outside\\target", "outside/target", "own:stream", "own.", ""}) {
        EXPECT_EQ(folder_open_own_file(d, name), -1) << name;
        EXPECT_EQ(folder_open_inside(d, name), -1) << name;
        existed = true;
        EXPECT_EQ(folder_create_file(d, name, &existed), -1) << name;
        EXPECT_FALSE(existed) << name;
    }
    const int own = folder_open_own_file(d, "own");
    ASSERT_GE(own, 0);
    EXPECT_TRUE(handle_close(own));
    // Opening an own file truncates it: "old" was 3 bytes and is now 0.
    EXPECT_EQ(fs::file_size(dir / "own"), 0u); // emptied

    // A temporary made, written, renamed over a file and synced, as the
    // pushed files are.
    const int sub = folder_open_inside(d, "made");
    ASSERT_GE(sub, 0);
    // folder_open_inside creates "made" when it is absent, as the directory check shows.
    EXPECT_TRUE(fs::is_directory(dir / "made"));
    const int t = folder_create_file(sub, "t.tmp", &existed);
    ASSERT_GE(t, 0);
    EXPECT_TRUE(write_all(t, "new", 3));
    EXPECT_TRUE(handle_sync(t));
    EXPECT_TRUE(handle_close(t));
    EXPECT_TRUE(folder_rename(sub, "t.tmp", "file.bin"));
    EXPECT_TRUE(handle_sync(sub));
    EXPECT_EQ(content_of(dir / "made" / "file.bin"), "new");
    EXPECT_FALSE(fs::exists(dir / "made" / "t.tmp"));
    const int r = file_open_read(dir / "made" / "file.bin");
    ASSERT_GE(r, 0);
    char bytes[4] = {};
    // The buffer holds 4 bytes and the file 3, so the first full read returns 3 and the next
    // returns 0 at end of file.
    EXPECT_EQ(file_read_full(r, bytes, sizeof bytes), 3);
    EXPECT_EQ(std::string(bytes, 3), "new");
    EXPECT_EQ(file_read_full(r, bytes, sizeof bytes), 0);
    handle_close(r);
    folder_remove(sub, "file.bin");
    EXPECT_FALSE(fs::exists(dir / "made" / "file.bin"));
    handle_close(sub);
    handle_close(d);
    EXPECT_EQ(content_of(dir / "outside" / "target"), "keep");
    EXPECT_NE(unpredictable_u64(), unpredictable_u64());
}

// The mount-point form of a reparse point (a junction), as the system's
// own tools write it.
bool make_junction(const fs::path& at, const fs::path& target)
{
    if (!CreateDirectoryW(at.c_str(), nullptr))
        return false;
    const std::wstring substitute = L"\\??\\" + fs::absolute(target).wstring();
    const std::wstring print = fs::absolute(target).wstring();
    const size_t sub_bytes = substitute.size() * 2, print_bytes = print.size() * 2;
    // The layout is an 8-byte header (tag, data length, reserved), four 16-bit offsets and
    // lengths, the substitute name with a 2-byte terminator, then the print name with its
    // terminator. The zero fill supplies the terminators and the reserved field. For example, a
    // 24-unit substitute (48 bytes) and a 20-unit print name (40 bytes) give 108 bytes, a data
    // length of 100 and a print offset of 50.
    std::vector<uint8_t> buf(8 + 8 + sub_bytes + 2 + print_bytes + 2, 0);
    // Writes v as a little-endian 16-bit value.
    auto put16 = [&](size_t at_byte, size_t v) {
        buf[at_byte] = static_cast<uint8_t>(v);
        buf[at_byte + 1] = static_cast<uint8_t>(v >> 8);
    };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(buf.data(), &tag, 4);
    put16(4, buf.size() - 8);       // data length
    put16(8, 0);                    // substitute name offset
    put16(10, sub_bytes);           // substitute name length
    put16(12, sub_bytes + 2);       // print name offset
    put16(14, print_bytes);         // print name length
    std::memcpy(buf.data() + 16, substitute.data(), sub_bytes);
    std::memcpy(buf.data() + 16 + sub_bytes + 2, print.data(), print_bytes);
    // FILE_FLAG_BACKUP_SEMANTICS is needed to open a directory, and OPEN_REPARSE_POINT targets the
    // directory itself rather than anything it might point to.
    HANDLE h = CreateFileW(at.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD got = 0;
    const BOOL ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buf.data(), static_cast<DWORD>(buf.size()), nullptr, 0, &got, nullptr);
    CloseHandle(h);
    return ok;
}

// True for any reparse point, so a junction and a symbolic link count alike.
bool is_link(const fs::path& p)
{
    const DWORD a = GetFileAttributesW(p.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

TEST(FolderHandles, RefuseJunctionsAndSymbolicLinks)
{
    const fs::path dir = fresh_folder("folder_handles_links");
    const DWORD unprivileged = 0x2; // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    // The creation results are ignored. is_link below decides which links exist, and only those
    // are tested.
    CreateSymbolicLinkW((dir / "linked_dir").c_str(), (dir / "outside").c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY | unprivileged);
    CreateSymbolicLinkW((dir / "linked_file").c_str(), (dir / "outside" / "target").c_str(), unprivileged);
    make_junction(dir / "junction", dir / "outside");
    std::vector<std::string> folders, files;
    for (const char* f : {"linked_dir", "junction"})
        if (is_link(dir / f))
            folders.push_back(f);
    if (is_link(dir / "linked_file"))
        files.push_back("linked_file");
    if (folders.empty() && files.empty())
        GTEST_SKIP() << "this system made no junction and no symbolic link (Wine makes neither)";
    const int d = folder_open(dir);
    ASSERT_GE(d, 0);
    for (const std::string& f : folders) {
        EXPECT_EQ(folder_open_inside(d, f), -1) << f;
        EXPECT_TRUE(folder_holds_non_file(d, f)) << f;
    }
    for (const std::string& f : files) {
        EXPECT_TRUE(folder_holds_non_file(d, f)) << f;
        EXPECT_EQ(folder_open_own_file(d, f), -1) << f;
        bool existed = false;
        EXPECT_EQ(folder_create_file(d, f, &existed), -1) << f;
        // The link's name exists, so the refused create still reports existed as true.
        EXPECT_TRUE(existed) << f;
    }
    handle_close(d);
    EXPECT_EQ(content_of(dir / "outside" / "target"), "keep");
}

} // namespace
