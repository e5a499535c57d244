// Windows handles as the int of handles.h. Kernel handles of a 64-bit
// process hold only 32 significant bits (so that they pass to 32-bit
// processes) and are small positive numbers in practice; one above INT_MAX
// is refused: closed, and the open fails.
#pragma once

#include <windows.h>

#include <climits>
#include <cstdint>
#include <string>

inline int handle_to_int(HANDLE h)
{
    if (h == INVALID_HANDLE_VALUE || h == nullptr)
        return -1;
    const auto v = reinterpret_cast<uintptr_t>(h);
    if (v > static_cast<uintptr_t>(INT_MAX)) {
        CloseHandle(h);
        return -1;
    }
    return static_cast<int>(v);
}

inline HANDLE int_to_handle(int fd)
{
    return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(static_cast<uintptr_t>(fd));
}

// The environment variable, empty when unset.
inline std::wstring environment_value(const wchar_t* name)
{
    std::wstring v(256, L'\0');
    for (;;) {
        const DWORD n = GetEnvironmentVariableW(name, v.data(), static_cast<DWORD>(v.size()));
        if (n == 0)
            return {};
        if (n < v.size()) {
            v.resize(n);
            return v;
        }
        v.resize(n);
    }
}
