// The password file's refusal on Windows, where a file has no mode: rovd
// refuses a password file whose access list lets anyone read it besides its
// owner, the system and the administrators.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <string>

#include "cli/cli_text.h"
#include "platform/files/files.h"
#include "tests/cli/rovd_program.h"

// After the project's headers: the system's define names they use
// ("interface").
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

namespace clitest {
namespace {

std::wstring user_sid()
{
    HANDLE token = nullptr;
    std::wstring text;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return text;
    BYTE buf[256];
    DWORD size = 0;
    if (GetTokenInformation(token, TokenUser, buf, sizeof buf, &size)) {
        wchar_t* s = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf)->User.Sid, &s)) {
            text = s;
            LocalFree(s);
        }
    }
    CloseHandle(token);
    return text;
}

// Gives `p` the access list written in SDDL ("D:P(A;;FA;;;...)"), replacing
// what it had. false when the system would not set it.
bool set_access_list(const fs::path& p, const std::wstring& sddl)
{
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
        return false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    bool ok = GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) && present;
    SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION;
    ok = ok && SetNamedSecurityInfoW(const_cast<wchar_t*>(p.c_str()), SE_FILE_OBJECT, what, nullptr, nullptr, dacl,
                                     nullptr) == ERROR_SUCCESS;
    LocalFree(sd);
    return ok;
}

// Whether the access list of `p` lets `sid` ("S-1-...") read and nobody
// else but `me`, the system and the administrators (whom rovd lets read,
// and whom a system may add): the system kept the list as it was given.
bool kept_as_given(const fs::path& p, const std::wstring& me, const std::wstring& sid)
{
    PSECURITY_DESCRIPTOR sd = nullptr;
    PACL dacl = nullptr;
    if (GetNamedSecurityInfoW(p.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &sd) != ERROR_SUCCESS)
        return false;
    PSID want = nullptr, mine = nullptr;
    bool found = false, other = !dacl;
    if (dacl && ConvertStringSidToSidW(sid.c_str(), &want) && ConvertStringSidToSidW(me.c_str(), &mine)) {
        for (DWORD i = 0; i < dacl->AceCount; ++i) {
            void* ace = nullptr;
            if (!GetAce(dacl, i, &ace) || static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE)
                continue;
            auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            if (!(allowed->Mask & (FILE_READ_DATA | GENERIC_READ | GENERIC_ALL)))
                continue;
            PSID who = &allowed->SidStart;
            if (EqualSid(who, want))
                found = true;
            else if (!EqualSid(who, mine) && !IsWellKnownSid(who, WinLocalSystemSid) &&
                     !IsWellKnownSid(who, WinBuiltinAdministratorsSid))
                other = true;
        }
    }
    if (want)
        LocalFree(want);
    if (mine)
        LocalFree(mine);
    LocalFree(sd);
    return found && !other;
}

TEST(RovdPasswordAccess, AFileOthersMayReadByItsAccessListIsRefused)
{
    const testsupport::temp_dir dir;
    const std::wstring me = user_sid();
    ASSERT_FALSE(me.empty());
    const fs::path pw = write_password_file(dir.path() / "pw", "secret\n");
    const std::string shown = path_utf8(pw);
    // The owner's alone (as written): taken; the run then wants a new one.
    const auto own = rovd({"passwd", "127.0.0.9", "--password-file", shown}, {"ROVD_PASSWORD="});
    EXPECT_EQ(own.status, 2);
    EXPECT_EQ(own.err.find("may be read by others"), std::string::npos) << own.err;
    EXPECT_NE(own.err.find("--new-password-file FILE"), std::string::npos) << own.err;

    const struct {
        const wchar_t* sid;
        const char* who;
        bool refused;
    } cases[] = {
        {L"S-1-1-0", "Everyone", true},
        {L"S-1-5-32-545", "Users", true},
        {L"S-1-5-11", "Authenticated Users", true},
        {L"S-1-5-21-1-2-3-1234", "another user", true},
        {L"S-1-5-18", "the system", false},
        {L"S-1-5-32-544", "the administrators", false},
    };
    // Wine keeps no access list of its own: it maps what it is given to the
    // file's POSIX mode and back, so only an entry for Everyone (the mode's
    // "others") stays as given. A list that did not stay as given is not a
    // case rovd can be shown.
    std::string not_kept;
    size_t shown_cases = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        ASSERT_TRUE(set_access_list(pw, L"D:P(A;;FA;;;" + me + L")(A;;FR;;;" + c.sid + L")"));
        if (!kept_as_given(pw, me, c.sid)) {
            not_kept += std::string(not_kept.empty() ? "" : ", ") + c.who;
            continue;
        }
        ++shown_cases;
        const auto r = rovd({"passwd", "127.0.0.9", "--password-file", shown}, {"ROVD_PASSWORD="});
        EXPECT_EQ(r.status, 2);
        const std::string told = "the password file " + escaped_path(shown) + " may be read by others (its access list lets ";
        EXPECT_EQ(r.err.find(told) != std::string::npos, c.refused) << r.err;
        if (c.refused)
            EXPECT_NE(r.err.find("icacls \"" + escaped_path(shown) + "\" /inheritance:r"), std::string::npos) << r.err;
        else
            EXPECT_NE(r.err.find("--new-password-file FILE"), std::string::npos) << r.err;
    }
    if (!not_kept.empty())
        std::cout << "[ note     ] this system did not keep the access list as given for " << not_kept
                  << " on the password file: those cases were not shown to rovd\n";
    if (shown_cases == 0)
        GTEST_SKIP() << "this system keeps no access list on a file as it is given, so there is none for rovd to "
                        "judge";
    // What a folder hands down counts as much: a file made in a folder that
    // lets Everyone read what it holds is refused.
    const fs::path open_dir = dir.path() / "shared";
    fs::create_directory(open_dir);
    ASSERT_TRUE(set_access_list(open_dir, L"D:P(A;OICI;FA;;;" + me + L")(A;OICI;FR;;;WD)"));
    const fs::path inherited = open_dir / "pw";
    std::ofstream(inherited) << "secret\n";
    if (!kept_as_given(inherited, me, L"S-1-1-0")) {
        std::cout << "[ note     ] the folder's entries were not handed down as given: the inherited case was not shown "
                     "to rovd\n";
        return;
    }
    const auto r = rovd({"passwd", "127.0.0.9", "--password-file", path_utf8(inherited)}, {"ROVD_PASSWORD="});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("the password file " + escaped_path(path_utf8(inherited)) + " may be read by others (its access list lets "),
              std::string::npos)
        << r.err;
}

} // namespace
} // namespace clitest
