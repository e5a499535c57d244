// The program folder, atomic replace and whole-file reads on Windows, and
// where data folders may live there.
#include "platform/files/files.h"
#include "platform/files/files_os.h"
#include "platform/files/win/handle_value.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <atomic>
#include <cwchar>
#include <memory>
#include <random>

namespace {

constexpr DWORD WRITE_CHUNK = 1u << 30;

std::atomic<unsigned> g_counter{0};

// A file made only to see that the folder takes new files; it goes away
// when closed.
bool folder_takes_files(const fs::path& dir)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        const fs::path probe = dir / (L".probe-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                      std::to_wstring(g_counter++));
        HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}

bool same_name(const fs::path& a, const fs::path& b)
{
    return _wcsicmp(a.c_str(), b.c_str()) == 0;
}

// Case-insensitive, as Windows compares names: `p` is `root` or lies in it.
bool at_or_under(const fs::path& root, const fs::path& p)
{
    auto ri = root.begin();
    auto pi = p.begin();
    for (; ri != root.end(); ++ri, ++pi) {
        if (ri->empty())
            continue;
        if (pi == p.end() || !same_name(*ri, *pi))
            return false;
    }
    return true;
}

// An absolute path named by the environment, lexically normal; empty when
// it is unset or not absolute.
fs::path absolute_from_environment(const wchar_t* name)
{
    const fs::path p(environment_value(name));
    if (p.empty() || !p.is_absolute())
        return {};
    fs::path n = p.lexically_normal();
    if (!n.empty() && n.filename().empty())
        n = n.parent_path();
    return n;
}

// The current user's security identifier as text ("S-1-5-21-..."); empty
// when the token does not tell it.
std::wstring user_sid_text()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::unique_ptr<BYTE[]> buf(new BYTE[size ? size : 1]);
    std::wstring text;
    if (size && GetTokenInformation(token, TokenUser, buf.get(), size, &size)) {
        wchar_t* s = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf.get())->User.Sid, &s)) {
            text = s;
            LocalFree(s);
        }
    }
    CloseHandle(token);
    return text;
}

// The access list of a private file: its owner, the system and the
// administrators, none inherited from the folder. Null when it cannot be
// made (the caller then fails rather than make the file for everyone).
PSECURITY_DESCRIPTOR private_descriptor()
{
    const std::wstring sid = user_sid_text();
    if (sid.empty())
        return nullptr;
    const std::wstring sddl = L"D:P(A;;FA;;;" + sid + L")(A;;FA;;;SY)(A;;FA;;;BA)";
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
        return nullptr;
    return sd;
}

// The access list of the file being replaced when it is its own (protected
// from the folder's); a list that follows the folder's needs nothing, as
// the temporary file beside it gets the same. false when it cannot be read.
struct own_access_list {
    PSECURITY_DESCRIPTOR sd = nullptr;
    PACL dacl = nullptr;
    ~own_access_list()
    {
        if (sd)
            LocalFree(sd);
    }
};

bool read_own_access_list(const fs::path& file, own_access_list* out)
{
    if (GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &out->dacl,
                              nullptr, &out->sd) != ERROR_SUCCESS)
        return false;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!GetSecurityDescriptorControl(out->sd, &control, &revision))
        return false;
    if (!(control & SE_DACL_PROTECTED))
        out->dacl = nullptr;
    return true;
}

// Opens a new temporary file beside `target`, named after it so a stray one
// is recognisable. INVALID_HANDLE_VALUE when none can be made.
HANDLE open_temp_beside(const fs::path& target, PSECURITY_DESCRIPTOR sd, fs::path* temp)
{
    fs::path dir = target.parent_path();
    if (dir.empty())
        dir = ".";
    std::random_device rd;
    SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::wstring name = L".";
        name += target.filename().wstring();
        name += L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(g_counter++) + L"-" +
                std::to_wstring(rd() % 100000);
        *temp = dir / name;
        HANDLE h = CreateFileW(temp->c_str(), GENERIC_WRITE | WRITE_DAC | DELETE, 0, sd ? &sa : nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE || (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS))
            return h;
    }
    return INVALID_HANDLE_VALUE;
}

} // namespace

bool os_usable_folder(const fs::path& dir)
{
    if (dir.empty())
        return false;
    std::error_code ec;
    fs::create_directories(dir, ec);
    return fs::is_directory(dir, ec) && folder_takes_files(dir);
}

fs::path os_user_data_home()
{
    return absolute_from_environment(L"LOCALAPPDATA");
}

// Installers put programs under Program Files (64-bit and 32-bit) and the
// system's own under the Windows folder; an administrator could write
// there, but nothing should be.
bool os_installed_program_folder(const fs::path& dir)
{
    for (const wchar_t* var : {L"ProgramFiles", L"ProgramW6432", L"ProgramFiles(x86)", L"SystemRoot"}) {
        const fs::path root = absolute_from_environment(var);
        if (!root.empty() && at_or_under(root, dir))
            return true;
    }
    return false;
}

bool os_reserved_name_char(unsigned char c)
{
    return c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|';
}

bool os_reserved_name(std::string_view name)
{
    if (name.empty())
        return false;
    if (name.back() == '.' || name.back() == ' ')
        return true;
    // Device names are reserved with any extension, and with blanks before it.
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    std::string upper(base);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (upper == device)
            return true;
    // COM1-COM9 and LPT1-LPT9, the superscript digits (UTF-8) included.
    if (upper.size() >= 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0)) {
        const std::string_view digit = std::string_view(upper).substr(3);
        if (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9')
            return true;
        if (digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3")
            return true;
    }
    return false;
}

void os_make_name_harmless(std::string* name)
{
    if (!name->empty() && (name->back() == '.' || name->back() == ' '))
        name->back() = '_';
    if (os_reserved_name(*name))
        name->insert(name->begin(), '_');
}

namespace {

bool write_handle(HANDLE h, const void* data, size_t size)
{
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD want = size < WRITE_CHUNK ? static_cast<DWORD>(size) : WRITE_CHUNK;
        DWORD n = 0;
        if (!WriteFile(h, p, want, &n, nullptr) || n == 0)
            return false;
        p += n;
        size -= n;
    }
    return true;
}

} // namespace

bool write_all(int fd, const void* data, size_t size)
{
    return write_handle(int_to_handle(fd), data, size);
}

fs::path program_folder()
{
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0)
            return {};
        if (n < buf.size()) {
            buf.resize(n);
            return fs::path(buf).parent_path();
        }
        if (buf.size() >= 65536)
            return {};
        buf.resize(buf.size() * 2);
    }
}

int atomic_replace(const fs::path& target, const void* data, size_t size, unsigned new_file_mode)
{
    if (target.empty() || target.filename().empty() || (!data && size > 0))
        return -1;
    const DWORD attrs = GetFileAttributesW(target.c_str());
    const bool replacing = attrs != INVALID_FILE_ATTRIBUTES;
    if (replacing && (attrs & FILE_ATTRIBUTE_DIRECTORY))
        return -1; // a folder is never replaced
    own_access_list kept;
    if (replacing && !read_own_access_list(target, &kept))
        return -1;
    PSECURITY_DESCRIPTOR fresh = nullptr;
    if (!replacing && (new_file_mode & 0077) == 0) {
        fresh = private_descriptor();
        if (!fresh)
            return -1;
    }
    // Read-only and hidden stay as they were, as a mode would; a read-only
    // file is made writable just for the rename.
    constexpr DWORD KEPT_ATTRIBUTES = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
    const DWORD kept_attributes = replacing ? attrs & KEPT_ATTRIBUTES : 0;
    fs::path temp;
    const HANDLE h = open_temp_beside(target, fresh, &temp);
    if (fresh)
        LocalFree(fresh);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    bool ok = !kept.dacl || SetSecurityInfo(h, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                            nullptr, nullptr, kept.dacl, nullptr) == ERROR_SUCCESS;
    ok = ok && write_handle(h, data, size);
    ok = FlushFileBuffers(h) && ok;
    ok = CloseHandle(h) && ok;
    if (ok && kept_attributes)
        ok = SetFileAttributesW(temp.c_str(), kept_attributes) != 0;
    const bool unlocked = ok && (attrs & FILE_ATTRIBUTE_READONLY) && replacing &&
                          SetFileAttributesW(target.c_str(), attrs & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    // Written through: the rename is on the disk when the call returns.
    if (ok && MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 1;
    if (unlocked)
        SetFileAttributesW(target.c_str(), attrs);
    SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(temp.c_str());
    return -1;
}

bool read_file_bytes(const fs::path& file, std::string* out, size_t limit)
{
    if (!out)
        return false;
    out->clear();
    const HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    char buf[65536];
    bool ok = true;
    while (out->size() < limit) {
        const size_t want = limit - out->size() < sizeof buf ? limit - out->size() : sizeof buf;
        DWORD n = 0;
        if (!ReadFile(h, buf, static_cast<DWORD>(want), &n, nullptr)) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        out->append(buf, n);
    }
    CloseHandle(h);
    return ok;
}
