// A secret file's readers on Windows: the allowing entries of its access
// list (DACL), walked one by one.
#include "platform/files/secret_file.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <vector>

namespace {

// An allowing entry counts as a reader when its mask holds any of these bits; the generic and
// maximum-allowed bits are included because each of them also grants reading.
constexpr ACCESS_MASK READ_RIGHTS = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL | MAXIMUM_ALLOWED;

// Sizes the result with a first call, then converts; when that sizing fails (n <= 0) the result is
// empty.
std::string utf8_of(const std::wstring& w)
{
    if (w.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

// The user running the program; empty when the token does not tell.
std::vector<BYTE> process_user_sid()
{
    // Stays empty when the token cannot be opened or either query fails.
    std::vector<BYTE> sid;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return sid;
    DWORD size = 0;
    // This first call, with no buffer, only reports the size the TOKEN_USER needs.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buf(size ? size : 1);
    if (size && GetTokenInformation(token, TokenUser, buf.data(), size, &size)) {
        // The SID lies inside buf, so it is copied out before buf is freed on return.
        PSID user = reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid;
        const DWORD n = GetLengthSid(user);
        sid.resize(n);
        if (!CopySid(n, sid.data(), user))
            sid.clear();
    }
    CloseHandle(token);
    return sid;
}

// Builds the well-known SID into a buffer of the largest SID size; false when it cannot be built.
bool is_well_known(PSID sid, WELL_KNOWN_SID_TYPE type)
{
    BYTE buf[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof buf;
    return CreateWellKnownSid(type, nullptr, buf, &size) && EqualSid(sid, buf);
}

// "DOMAIN\name" (or the name alone for the built-in groups, "Everyone"),
// else the identifier as text.
std::string account_name(PSID sid)
{
    // A name or domain longer than these buffers makes the lookup fail, and the SID is then shown
    // as text.
    wchar_t name[256], domain[256];
    DWORD name_n = 256, domain_n = 256;
    SID_NAME_USE use;
    if (LookupAccountSidW(nullptr, sid, name, &name_n, domain, &domain_n, &use)) {
        // Built-in groups and aliases, and names with an empty domain, are shown without a domain
        // prefix.
        std::wstring whole = domain_n > 0 && use != SidTypeWellKnownGroup && use != SidTypeAlias
                                 ? std::wstring(domain) + L"\\" + name
                                 : std::wstring(name);
        return utf8_of(whole);
    }
    wchar_t* text = nullptr;
    // Kept only when the SID cannot be turned into text either.
    std::string s = "an unknown account";
    if (ConvertSidToStringSidW(sid, &text)) {
        s = utf8_of(text);
        LocalFree(text);
    }
    return s;
}

} // namespace

// When the security information cannot be read, r is returned as built, with looked left unset.
secret_file_readers secret_file_readers_of(const std::filesystem::path& file, const std::string& shown_name)
{
    secret_file_readers r;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS)
        return r;
    // owner and dacl point into sd, so they are valid only while hold lives, up to the return.
    std::unique_ptr<void, decltype(&LocalFree)> hold(sd, &LocalFree);
    r.looked = true;
    std::vector<std::string> readers;
    if (!dacl) {
        // A null DACL grants every access to everyone.
        r.others = true;
        r.how = "it has no access list, which lets everyone read it";
    } else {
        const std::vector<BYTE> user = process_user_sid();
        for (DWORD i = 0; i < dacl->AceCount; ++i) {
            void* ace = nullptr;
            if (!GetAce(dacl, i, &ace))
                continue;
            const auto* header = static_cast<const ACE_HEADER*>(ace);
            // Entries that are not plain allowing entries, or that only pass to children, are
            // skipped.
            if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
                continue;
            const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
            if ((allowed->Mask & READ_RIGHTS) == 0)
                continue;
            PSID sid = const_cast<DWORD*>(&allowed->SidStart);
            // The owner, the running user, SYSTEM and Administrators are not counted as other
            // readers.
            if ((owner && EqualSid(sid, owner)) || (!user.empty() && EqualSid(sid, const_cast<BYTE*>(user.data()))) ||
                is_well_known(sid, WinLocalSystemSid) || is_well_known(sid, WinBuiltinAdministratorsSid))
                continue;
            const std::string who = account_name(sid);
            // Repeated names are dropped, keeping the order of first appearance.
            bool seen = false;
            for (const std::string& w : readers)
                seen = seen || w == who;
            if (!seen)
                readers.push_back(who);
        }
        r.others = !readers.empty();
        std::string names;
        for (size_t i = 0; i < readers.size(); ++i)
            names += (i == 0 ? "" : i + 1 == readers.size() ? " and " : ", ") + readers[i];
        r.how = "its access list lets " + names + " read it";
    }
    // The list made the owner's alone: nothing inherited from the folder,
    // the running user in full, and each reader named taken out.
    r.remedy = "icacls \"" + shown_name + "\" /inheritance:r /grant:r \"%USERNAME%:F\"";
    // Each named reader also gets its own /remove:g switch.
    for (const std::string& w : readers)
        r.remedy += " /remove:g \"" + w + "\"";
    return r;
}
