/*
 * Helpers shared with the per-system file tests, followed by tests of atomic_replace,
 * read_file_bytes, sanitize_file_component, the UTF-8 path pair, path_within and program_folder.
 * write_file goes through atomic_replace itself, so every test that seeds a file also relies on a
 * replace returning 1. check_failures_keep_the_old_file gives each failure_case a fresh temp
 * folder and lets its prepare build the target. It then attempts a 64 KiB replace and lets undo
 * lift the cause. Finally it checks for -1, an unchanged entry count and the old content.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iostream>

#include "platform/files/files.h"
#include "tests/platform/files/replace_cases.h"
#include "tests/test_support.h"

namespace files_test {

std::string read_all(const fs::path& f)
{
    std::string s;
    // A failed read is recorded, but the test goes on with whatever s holds.
    EXPECT_TRUE(read_file_bytes(f, &s)) << f;
    return s;
}

void write_file(const fs::path& f, const std::string& s)
{
    // ASSERT inside a void helper returns only from the helper, so the calling test keeps running.
    ASSERT_EQ(atomic_replace(f, s.data(), s.size()), 1) << f;
}

size_t entries_in(const fs::path& dir)
{
    size_t n = 0;
    // The iterator is not recursive, so only the folder's direct entries are counted.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir))
        ++n;
    return n;
}

void check_failures_keep_the_old_file(const std::vector<failure_case>& cases)
{
    // 64 KiB is well past the 4096-byte file-size limit that one POSIX case sets, so that write
    // fails part-way.
    const std::string new_content(64 * 1024, 'n');
    for (const auto& c : cases) {
        testsupport::temp_dir dir;
        fs::path target = c.prepare(dir.path());
        // The count is taken after prepare, so a temporary left by the failed replace shows up as
        // one extra entry.
        size_t before = entries_in(dir.path());
        int r = atomic_replace(target, new_content.data(), new_content.size());
        // Undo runs before the checks, so a lifted size limit or a closed handle lets the file be
        // read back.
        if (c.undo)
            c.undo(dir.path());
        // Owner rights are added back so that the read-only folder case can still be listed, read
        // and removed.
        fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::add);
        EXPECT_EQ(r, -1) << c.name;
        EXPECT_EQ(entries_in(dir.path()), before) << c.name << ": a temporary was left";
        // In the folder and parent-is-a-file cases the target is no regular file, so the old
        // content is checked only where one exists. In the parent case "plain" holds that content.
        if (fs::is_regular_file(target)) {
            EXPECT_EQ(read_all(target), FAILURE_OLD_CONTENT) << c.name;
        }
        if (fs::is_regular_file(dir.path() / "plain")) {
            EXPECT_EQ(read_all(dir.path() / "plain"), FAILURE_OLD_CONTENT) << c.name;
        }
    }
}

} // namespace files_test

namespace {

using namespace files_test;

// Writing shorter and then empty content proves that no tail of the 10000-byte file survives. A
// single entry means no temporary was left.
TEST(AtomicReplace, ReplacesWholeFileAndLeavesNoTemporary)
{
    testsupport::temp_dir dir;
    const fs::path f = dir.path() / "a.dev";
    write_file(f, std::string(10000, 'x'));
    write_file(f, "short");
    EXPECT_EQ(read_all(f), "short");
    write_file(f, "");
    EXPECT_EQ(read_all(f), "");
    EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST(AtomicReplace, FailureKeepsTheOldFile)
{
    const std::vector<failure_case> cases = {
        {"target is a folder",
         [&](const fs::path& d) {
             fs::create_directory(d / "a.dev");
             return d / "a.dev";
         },
         nullptr},
        {"parent is a regular file",
         [&](const fs::path& d) {
             write_file(d / "plain", FAILURE_OLD_CONTENT);
             // No file can be made below a regular file.
             return d / "plain" / "a.dev";
         },
         nullptr},
    };
    check_failures_keep_the_old_file(cases);
}

TEST(ReadFileBytes, LimitAndFailures)
{
    testsupport::temp_dir dir;
    const fs::path f = dir.path() / "f";
    write_file(f, "0123456789");
    std::string s = "stale";
    // The limit keeps the first 4 bytes, and the stale content of s is replaced rather than
    // appended to.
    EXPECT_TRUE(read_file_bytes(f, &s, 4));
    EXPECT_EQ(s, "0123");
    EXPECT_TRUE(read_file_bytes(f, &s));
    EXPECT_EQ(s, "0123456789");
    EXPECT_FALSE(read_file_bytes(dir.path() / "missing", &s));
    // A failed read leaves s empty.
    EXPECT_EQ(s, "");
    EXPECT_FALSE(read_file_bytes(dir.path(), &s)) << "a folder is not a file";
}

struct sanitize_case {
    std::string in;
    std::string out;
};

TEST(SanitizeFileComponent, Table)
{
    // Slashes, backslashes, NUL, control bytes and DEL each become "_", and "", "." and ".."
    // become "_". Multi-byte UTF-8 and a leading dot are kept.
    const sanitize_case cases[] = {
        {"GW-PN 01", "GW-PN 01"},
        {"设备1", "设备1"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"a\\b", "a_b"},
        {std::string("a\0b", 3), "a_b"},
        {"tab\there\nnl\x7F", "tab_here_nl_"},
        {"", "_"},
        {".", "_"},
        {"..", "_"},
        {".hidden", ".hidden"},
        {"/", "_"},
    };
    for (const auto& c : cases) {
        std::string got = sanitize_file_component(c.in);
        EXPECT_EQ(got, c.out) << '"' << c.in << '"';
        // As UTF-8 on every system (a narrow path is the code page's on Windows).
        const std::u8string back = fs::path(std::u8string(got.begin(), got.end())).filename().u8string();
        EXPECT_EQ(std::string(back.begin(), back.end()), got) << "not one component: " << got;
    }
}

// A name the user typed or a dialog chose (UTF-8) names the same file on
// every system, whatever the ANSI code page, and reads back as it was.
TEST(Utf8Path, NamesTheFileAndReadsBack)
{
    testsupport::temp_dir dir;
    for (const char* n : {"设备A.csv", "GSDML-V2.35-QUARVEL-导入-dev.xml", "plain.dev", "Größe ü.txt"}) {
        const std::string name = n;
        const fs::path f = dir.path() / utf8_path(name);
        write_file(f, name);
        // The full path goes to UTF-8 and back and must open the same file.
        EXPECT_EQ(read_all(utf8_path(path_utf8(f))), name);
        bool found = false;
        for (const auto& e : fs::directory_iterator(dir.path()))
            found = found || path_utf8(e.path().filename()) == name;
        EXPECT_TRUE(found) << name;
        EXPECT_EQ(path_utf8(f.filename()), name);
    }
    // Four distinct names must give four entries.
    EXPECT_EQ(entries_in(dir.path()), 4u);
}

struct within_case {
    const char* root;
    const char* path;
    bool inside;
};

TEST(PathWithin, Table)
{
    // ".." is resolved before comparing. The root itself, a sibling that shares the root's prefix,
    // and a path equal to the root with "./" added are not inside. A trailing slash on the root
    // changes nothing.
    const within_case cases[] = {
        {"/data/dezavidadeze", "/data/dezavidadeze/a.dev", true},
        {"/data/dezavidadeze/", "/data/dezavidadeze/recv/x.bin", true},
        {"/data/dezavidadeze", "/data/dezavidadeze/recv/../a.dev", true},
        {"/data/dezavidadeze", "/data/dezavidadeze/../a.dev", false},
        {"/data/dezavidadeze", "/data/dezavidadeze", false},
        {"/data/dezavidadeze", "/data/dezavidadeze_other/a.dev", false},
        {"/data/dezavidadeze", "/data/dezavidadeze/./", false},
        {"/data/dezavidadeze", "/etc/passwd", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(path_within(c.root, c.path), c.inside) << c.root << " / " << c.path;
    // Relative paths are taken from the current folder.
    EXPECT_TRUE(path_within(fs::current_path(), "x/y"));
    EXPECT_FALSE(path_within(fs::current_path(), "../x"));
}

TEST(Folders, ProgramFolderHoldsTheRunningTest)
{
    // RUNNING_TEST_PROGRAM is defined by each system's test file.
    EXPECT_TRUE(fs::exists(program_folder() / RUNNING_TEST_PROGRAM)) << program_folder();
}

} // namespace
