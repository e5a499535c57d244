// What only Windows has: read-only files and sharing modes that stop a
// replace, access lists in place of modes, %LOCALAPPDATA% and Program
// Files, and the names Windows keeps for itself.
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <fstream>
#include <string>

#include "platform/files/files.h"
#include "tests/platform/files/replace_cases.h"
#include "tests/test_support.h"

const char* const files_test::RUNNING_TEST_PROGRAM = "test_platform.exe";

namespace {

using namespace files_test;

TEST(AtomicReplace, FailureKeepsTheOldFileOnWindows)
{
    HANDLE held = INVALID_HANDLE_VALUE;
    const std::vector<failure_case> cases = {
        {"target is held open without sharing",
         [&](const fs::path& d) {
             fs::path f = d / "a.dev";
             write_file(f, FAILURE_OLD_CONTENT);
             held = CreateFileW(f.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
             EXPECT_NE(held, INVALID_HANDLE_VALUE);
             return f;
         },
         [&](const fs::path&) { CloseHandle(held); }},
    };
    check_failures_keep_the_old_file(cases);
}

// Read-only and hidden are what Windows has of a mode: a replaced file keeps
// them, the read-only one replaced all the same, as a POSIX file without
// write permission is.
TEST(AtomicReplace, AReplacedFileKeepsReadOnlyAndHidden)
{
    testsupport::temp_dir dir;
    const fs::path f = dir.path() / "kept.dev";
    write_file(f, "old");
    for (const DWORD a : {DWORD(FILE_ATTRIBUTE_READONLY), DWORD(FILE_ATTRIBUTE_HIDDEN),
                          DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN)}) {
        SCOPED_TRACE(a);
        ASSERT_TRUE(SetFileAttributesW(f.c_str(), a));
        ASSERT_EQ(atomic_replace(f, "new", 3, FILE_MODE_SHARED), 1);
        EXPECT_EQ(GetFileAttributesW(f.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), a);
        EXPECT_EQ(read_all(f), "new");
        ASSERT_TRUE(SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_NORMAL));
        write_file(f, "old");
    }
    EXPECT_EQ(entries_in(dir.path()), 1u);
}

struct access_list {
    bool protected_from_folder = false;
    DWORD entries = 0;
};

access_list access_list_of(const fs::path& f)
{
    access_list a;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    EXPECT_EQ(GetNamedSecurityInfoW(f.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &sd),
              static_cast<DWORD>(ERROR_SUCCESS))
        << f;
    if (!sd)
        return a;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(sd, &control, &revision);
    a.protected_from_folder = (control & SE_DACL_PROTECTED) != 0;
    ACL_SIZE_INFORMATION size{};
    if (dacl && GetAclInformation(dacl, &size, sizeof size, AclSizeInformation))
        a.entries = size.AceCount;
    LocalFree(sd);
    return a;
}

// The mode's counterpart: a new private file gets a list of its own (owner,
// system, administrators); a replaced file with a list of its own keeps it,
// whatever the new file would have got; a shared file follows its folder.
// Whether files here keep the access list they are made with (Wine keeps
// none: every file shows a default list).
bool system_keeps_access_lists(const fs::path& dir)
{
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;SY)(A;;FA;;;WD)", SDDL_REVISION_1, &sd, nullptr))
        return false;
    SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
    const fs::path probe = dir / "probe";
    HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, &sa, CREATE_NEW, 0, nullptr);
    LocalFree(sd);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    const bool kept = access_list_of(probe).protected_from_folder;
    DeleteFileW(probe.c_str());
    return kept;
}

TEST(AtomicReplace, PrivateFilesGetAnAccessListOfTheirOwnAndKeepIt)
{
    testsupport::temp_dir dir;
    if (!system_keeps_access_lists(dir.path()))
        GTEST_SKIP() << "files here keep no access list of their own (Wine shows a default one for every file)";
    const fs::path secret = dir.path() / "secret.dev";
    ASSERT_EQ(atomic_replace(secret, "pw", 2, FILE_MODE_PRIVATE), 1);
    const access_list fresh = access_list_of(secret);
    EXPECT_TRUE(fresh.protected_from_folder);
    EXPECT_EQ(fresh.entries, 3u);
    ASSERT_EQ(atomic_replace(secret, "new", 3, FILE_MODE_SHARED), 1);
    const access_list kept = access_list_of(secret);
    EXPECT_TRUE(kept.protected_from_folder);
    EXPECT_EQ(kept.entries, 3u);
    EXPECT_EQ(read_all(secret), "new");

    const fs::path shared = dir.path() / "shared.csv";
    ASSERT_EQ(atomic_replace(shared, "x", 1, FILE_MODE_SHARED), 1);
    EXPECT_FALSE(access_list_of(shared).protected_from_folder);
    EXPECT_EQ(entries_in(dir.path()), 2u);
}

struct saved_environment {
    const wchar_t* name;
    std::wstring value;
    bool had;
    explicit saved_environment(const wchar_t* n) : name(n), value(32768, L'\0'), had(false)
    {
        const DWORD len = GetEnvironmentVariableW(n, value.data(), static_cast<DWORD>(value.size()));
        had = len > 0;
        value.resize(len);
    }
    ~saved_environment() { SetEnvironmentVariableW(name, had ? value.c_str() : nullptr); }
    void set(const fs::path& p) { SetEnvironmentVariableW(name, p.c_str()); }
};

TEST(Folders, DataFolderBesideTheProgramOrUnderLocalAppData)
{
    testsupport::temp_dir dir;
    saved_environment local(L"LOCALAPPDATA"), pf(L"ProgramFiles"), pf64(L"ProgramW6432"), pf86(L"ProgramFiles(x86)");
    local.set(dir.path() / "local");
    pf.set(dir.path() / "Program Files");
    pf64.set(dir.path() / "Program Files");
    pf86.set(dir.path() / "Program Files (x86)");
    set_program_name("quar_RWQ_monitor");
    const fs::path fallback = dir.path() / "local" / "quar_RWQ_monitor" / "dezavidadeze";

    fs::path prog = dir.path() / "bin";
    fs::create_directory(prog);
    EXPECT_EQ(data_folder_for(prog), prog / "dezavidadeze");
    EXPECT_TRUE(fs::is_directory(prog / "dezavidadeze"));
    EXPECT_EQ(entries_in(prog / "dezavidadeze"), 0u) << "the probe of the folder was left";

    std::ofstream(dir.path() / "file") << "x";
    EXPECT_EQ(data_folder_for(dir.path() / "file" / "bin"), fallback);
    // Installed programs keep their data under %LOCALAPPDATA% even where
    // they could write beside themselves; names compare as Windows does.
    for (const fs::path& installed : {dir.path() / "Program Files" / "rovd", dir.path() / "PROGRAM FILES" / "rovd" / "bin",
                                     dir.path() / "Program Files (x86)" / "rovd"}) {
        fs::create_directories(installed);
        EXPECT_EQ(data_folder_for(installed), fallback) << installed;
        EXPECT_FALSE(fs::exists(installed / "dezavidadeze")) << installed;
    }
    fs::create_directories(dir.path() / "Program Files Extra");
    EXPECT_EQ(data_folder_for(dir.path() / "Program Files Extra"), dir.path() / "Program Files Extra" / "dezavidadeze");
    // A relative %LOCALAPPDATA% is none; neither can be made: empty.
    SetEnvironmentVariableW(L"LOCALAPPDATA", L"relative\\local");
    EXPECT_EQ(data_folder_for(dir.path() / "file" / "bin"), fs::path());
    local.set(dir.path() / "file");
    EXPECT_EQ(data_folder_for(dir.path() / "file" / "bin"), fs::path());
    set_program_name("rovd_route");
}

TEST(SanitizeFileComponent, NamesWindowsKeepsForItself)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a:b", "a_b"},          {"x*?\"<>|", "x______"}, {"CON", "_CON"},       {"con.txt", "_con.txt"},
        {"NUL.dev", "_NUL.dev"}, {"Com1", "_Com1"},       {"LPT9.csv", "_LPT9.csv"}, {"AUX .x", "_AUX .x"},
        {"COM0", "COM0"},        {"CONSOLE", "CONSOLE"},   {"a.", "a_"},         {"a ", "a_"},
        {"...", ".._"},          {"CON.", "CON_"},        {"设备1", "设备1"},   {".hidden", ".hidden"},
    };
    for (const auto& c : cases) {
        const std::string got = sanitize_file_component(c.in);
        EXPECT_EQ(got, c.out) << '"' << c.in << '"';
        // As UTF-8 on every system (a narrow path is the code page's on Windows).
        const std::u8string back = fs::path(std::u8string(got.begin(), got.end())).filename().u8string();
        EXPECT_EQ(std::string(back.begin(), back.end()), got) << "not one component: " << got;
    }
}

} // namespace
