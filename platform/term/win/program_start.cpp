// Arguments from the wide command line, and standard streams in binary mode
// with a console showing UTF-8 (written as UTF-16 where a stream is one).
#include "platform/term/program_start.h"
#include "platform/term/win/console_output.h"

#include <windows.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

bool utf8_of(const wchar_t* w, std::string* out)
{
    const int n = static_cast<int>(wcslen(w));
    if (n == 0) {
        out->clear();
        return true;
    }
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, w, n, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return false;
    out->assign(static_cast<size_t>(bytes), '\0');
    return WideCharToMultiByte(CP_UTF8, 0, w, n, out->data(), bytes, nullptr, nullptr) == bytes;
}

// The code page to give back, 0 when there is none (no console, or given
// back already).
std::atomic<UINT> g_saved_output_cp{0};

bool is_console(DWORD which)
{
    DWORD mode = 0;
    const HANDLE h = GetStdHandle(which);
    return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode) != 0;
}

// Registered before any other handler of the program, so called after them
// all: whatever ends the program on this event, the console has its code
// page back.
BOOL WINAPI restore_on_control(DWORD)
{
    console_output_restore();
    return FALSE;
}

} // namespace

void console_output_restore()
{
    const UINT cp = g_saved_output_cp.exchange(0);
    if (cp != 0)
        SetConsoleOutputCP(cp);
}

std::vector<std::string> program_arguments_utf8(int argc, char** argv)
{
    std::vector<std::string> words;
    int n = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
    bool whole = wide != nullptr && n >= 1;
    for (int i = 0; whole && i < n; ++i) {
        std::string w;
        whole = utf8_of(wide[i], &w);
        words.push_back(std::move(w));
    }
    if (wide)
        LocalFree(wide);
    if (whole)
        return words;
    words.clear();
    for (int i = 0; i < argc; ++i)
        words.emplace_back(argv[i] ? argv[i] : "");
    return words;
}

bool environment_utf8(const char* name, std::string* value)
{
    std::wstring wide;
    for (const char* c = name; *c; ++c)
        wide += static_cast<wchar_t>(static_cast<unsigned char>(*c)); // names are ASCII
    const wchar_t* v = _wgetenv(wide.c_str());
    return v && utf8_of(v, value);
}

byte_streams_scope::byte_streams_scope()
{
    std::fflush(stdout);
    std::fflush(stderr);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    console_text_begin();
    if (is_console(STD_OUTPUT_HANDLE) || is_console(STD_ERROR_HANDLE)) {
        const UINT before = GetConsoleOutputCP();
        if (before != 0 && before != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
            g_saved_output_cp.store(before);
            SetConsoleCtrlHandler(restore_on_control, TRUE);
        }
    }
}

byte_streams_scope::~byte_streams_scope()
{
    console_text_end();
    std::fflush(stdout);
    std::fflush(stderr);
    console_output_restore();
    SetConsoleCtrlHandler(restore_on_control, FALSE);
}
