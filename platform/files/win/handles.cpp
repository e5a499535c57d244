// Folder handles on Windows. Windows opens by path, so a folder handle
// stands for the path the system gives for it now (its final path): each
// name is opened below that path with FILE_FLAG_OPEN_REPARSE_POINT, so a
// junction or symbolic link is opened itself and refused, never followed,
// and the final path of what was opened must lie directly in the folder's,
// which catches a folder moved or replaced meanwhile.
#include "platform/files/handles.h"
#include "platform/files/win/handle_value.h"

#include <windows.h>
#include <ntsecapi.h>

#include <atomic>
#include <cwchar>
#include <string>

namespace {

// The folder's path as the system names it now, in the \\?\ form that
// takes each name as it is; empty when it cannot be had.
std::wstring final_path(HANDLE h)
{
    std::wstring buf(MAX_PATH, L'\0');
    for (int round = 0; round < 4; ++round) {
        const DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0)
            return {};
        if (n < buf.size()) {
            buf.resize(n);
            return buf;
        }
        buf.resize(n + 1);
    }
    return {};
}

// Names are single components: no separator, no stream (':'), not "." or
// "..", nothing the system would change (trailing dot or blank).
bool one_component(const std::wstring& w)
{
    if (w.empty() || w == L"." || w == L".." || w.back() == L'.' || w.back() == L' ')
        return false;
    for (wchar_t c : w)
        if (c == L'\\' || c == L'/' || c == L':' || c < 0x20)
            return false;
    return true;
}

// Names are UTF-8; one that is not comes out empty and is refused.
std::wstring wide_name(const std::string& name)
{
    if (name.empty() || name.size() > 32767)
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()), nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()), w.data(), n);
    return w;
}

// The path of `name` inside the folder, or empty when the folder has no
// final path or the name is not one component.
std::wstring inside(int dir, const std::string& name)
{
    const std::wstring n = wide_name(name);
    if (dir < 0 || !one_component(n))
        return {};
    std::wstring base = final_path(int_to_handle(dir));
    if (base.empty())
        return {};
    if (base.back() != L'\\')
        base += L'\\';
    return base + n;
}

// True when what `h` opened lies directly in the folder `dir`.
bool opened_inside(HANDLE h, int dir)
{
    const std::wstring child = final_path(h);
    std::wstring base = final_path(int_to_handle(dir));
    if (child.empty() || base.empty())
        return false;
    if (base.back() != L'\\')
        base += L'\\';
    return child.size() > base.size() && _wcsnicmp(child.c_str(), base.c_str(), base.size()) == 0 &&
           child.find(L'\\', base.size()) == std::wstring::npos;
}

bool information(HANDLE h, BY_HANDLE_FILE_INFORMATION* info)
{
    return GetFileInformationByHandle(h, info) != 0;
}

bool is_reparse_point(const BY_HANDLE_FILE_INFORMATION& info)
{
    return (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The name's own attributes say reparse point. The handle's say it too on
// Windows; Wine opens a Unix symbolic link as what it names and shows the
// link only here.
bool name_is_reparse_point(const std::wstring& path)
{
    const DWORD attrs = GetFileAttributesW(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT);
}

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A file made at a place outside the folder (the folder was swapped
// meanwhile) is removed again through its handle.
void remove_through(HANDLE h)
{
    FILE_DISPOSITION_INFO gone{TRUE};
    SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
}

} // namespace

int folder_open(const std::filesystem::path& dir)
{
    const HANDLE h = CreateFileW(dir.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!information(h, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        return -1;
    }
    return handle_to_int(h);
}

int folder_open_inside(int dir, const std::string& name)
{
    const std::wstring path = inside(dir, name);
    if (path.empty())
        return -1;
    if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return -1;
    const HANDLE h = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!information(h, &info) || is_reparse_point(info) || name_is_reparse_point(path) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !opened_inside(h, dir)) {
        CloseHandle(h);
        return -1;
    }
    return handle_to_int(h);
}

bool folder_holds_non_file(int dir, const std::string& name)
{
    const std::wstring path = inside(dir, name);
    if (path.empty())
        return false;
    // The attributes of a link are its own: it is not followed.
    const DWORD attrs = GetFileAttributesW(path.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES)
        return false;
    if (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
        return true;
    // A link whose attributes are those of what it names (a Unix symbolic
    // link under Wine) shows in where it leads.
    const HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool elsewhere = !opened_inside(h, dir);
    CloseHandle(h);
    return elsewhere;
}

int folder_create_file(int dir, const std::string& name, bool* existed)
{
    if (existed)
        *existed = false;
    const std::wstring path = inside(dir, name);
    if (path.empty())
        return -1;
    // CREATE_NEW fails on any name that is taken, a link included.
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD why = GetLastError();
        if (existed)
            *existed = why == ERROR_FILE_EXISTS || why == ERROR_ALREADY_EXISTS || GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
        return -1;
    }
    if (!opened_inside(h, dir)) {
        remove_through(h);
        CloseHandle(h);
        return -1;
    }
    return handle_to_int(h);
}

int folder_open_own_file(int dir, const std::string& name)
{
    const std::wstring path = inside(dir, name);
    if (path.empty())
        return -1;
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    BY_HANDLE_FILE_INFORMATION info{};
    LARGE_INTEGER zero{};
    if (!information(h, &info) || is_reparse_point(info) || name_is_reparse_point(path) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        GetFileType(h) != FILE_TYPE_DISK || info.nNumberOfLinks != 1 || !opened_inside(h, dir) ||
        !SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) {
        CloseHandle(h);
        return -1;
    }
    return handle_to_int(h);
}

bool folder_rename(int dir, const std::string& from, const std::string& to)
{
    const std::wstring a = inside(dir, from);
    const std::wstring b = inside(dir, to);
    return !a.empty() && !b.empty() && MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

void folder_remove(int dir, const std::string& name)
{
    const std::wstring path = inside(dir, name);
    if (!path.empty())
        DeleteFileW(path.c_str());
}

int file_open_read(const std::filesystem::path& file)
{
    return handle_to_int(CreateFileW(file.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

long file_read_full(int fd, void* buf, size_t n)
{
    auto* p = static_cast<uint8_t*>(buf);
    size_t got = 0;
    while (got < n) {
        const size_t left = n - got;
        const DWORD want = left < (1u << 30) ? static_cast<DWORD>(left) : (1u << 30);
        DWORD r = 0;
        if (!ReadFile(int_to_handle(fd), p + got, want, &r, nullptr))
            return -1;
        if (r == 0)
            break;
        got += r;
    }
    return static_cast<long>(got);
}

bool handle_sync(int fd)
{
    const HANDLE h = int_to_handle(fd);
    BY_HANDLE_FILE_INFORMATION info{};
    // A folder's entries: the renames into it are written through already
    // (MOVEFILE_WRITE_THROUGH); Windows flushes no folder handle.
    if (information(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return true;
    return FlushFileBuffers(h) != 0;
}

bool handle_close(int fd)
{
    return fd < 0 || CloseHandle(int_to_handle(fd)) != 0;
}

uint64_t unpredictable_u64()
{
    uint64_t r = 0;
    if (!RtlGenRandom(&r, sizeof r)) {
        static std::atomic<uint64_t> counter{0};
        r = (static_cast<uint64_t>(GetCurrentProcessId()) << 32) ^ ++counter;
    }
    return r;
}
