// The standard streams on Windows. A console is read as UTF-16
// (ReadConsoleW) and handed out as UTF-8, with the console's "\r\n" as
// "\n" and Ctrl-Z at the start of a line as the end of input; a pipe or a
// file is read as it is. A pipe cannot be waited on, so a wait for one
// looks at it every few milliseconds until the time is up.
#include "platform/term/terminal.h"
#include "platform/term/line_input.h"
#include "platform/term/stop_request.h"
#include "platform/term/win/console_output.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>

namespace {

constexpr DWORD PIPE_LOOK_MS = 10;

HANDLE handle_of(std_stream s)
{
    switch (s) {
    case std_stream::in:
        return GetStdHandle(STD_INPUT_HANDLE);
    case std_stream::out:
        return GetStdHandle(STD_OUTPUT_HANDLE);
    case std_stream::err:
        break;
    }
    return GetStdHandle(STD_ERROR_HANDLE);
}

bool is_console(HANDLE h)
{
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode) != 0;
}

// UTF-8 read from the console and not handed out yet.
std::mutex g_console_mutex;
std::string g_console_text; // guarded by g_console_mutex
bool g_console_ended = false; // guarded by g_console_mutex

std::string utf8_of(const wchar_t* w, int n)
{
    if (n <= 0)
        return {};
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, w, n, nullptr, 0, nullptr, nullptr);
    std::string s(bytes > 0 ? static_cast<size_t>(bytes) : 0, '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, w, n, s.data(), bytes, nullptr, nullptr);
    return s;
}

// One read of the console into g_console_text. 1 text came, 0 its end, -1
// an error, STDIN_INTERRUPTED when Ctrl-C ended the read.
long fill_from_console(HANDLE h)
{
    wchar_t w[512];
    DWORD n = 0;
    SetLastError(0);
    if (!ReadConsoleW(h, w, 512, &n, nullptr))
        return GetLastError() == ERROR_OPERATION_ABORTED ? STDIN_INTERRUPTED : -1;
    if (n == 0)
        return STDIN_INTERRUPTED; // a line-mode read that Ctrl-C ended
    if (w[0] == 0x1A) {
        g_console_ended = true;
        return 0;
    }
    std::string s = utf8_of(w, static_cast<int>(n));
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
            continue;
        out += s[i];
    }
    g_console_text += out;
    return 1;
}

// A line-mode console read returns only with a whole line: the console
// is readable when one is typed (Enter pressed), the way a terminal in its
// line mode is.
bool console_has_line(HANDLE h)
{
    DWORD count = 0;
    if (!GetNumberOfConsoleInputEvents(h, &count) || count == 0)
        return false;
    INPUT_RECORD records[128];
    DWORD got = 0;
    if (!PeekConsoleInputW(h, records, count < 128 ? count : 128, &got))
        return true; // let the read tell what is wrong
    for (DWORD i = 0; i < got; ++i) {
        const KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
        if (records[i].EventType == KEY_EVENT && k.bKeyDown && (k.wVirtualKeyCode == VK_RETURN || k.uChar.UnicodeChar == L'\r'))
            return true;
    }
    return false;
}

DWORD elapsed_since(ULONGLONG start)
{
    const ULONGLONG d = GetTickCount64() - start;
    return d > 0xFFFFFFF0ull ? 0xFFFFFFF0u : static_cast<DWORD>(d);
}

} // namespace

bool is_terminal(std_stream s)
{
    return is_console(handle_of(s));
}

int stdin_wait_readable(int ms)
{
    const HANDLE h = handle_of(std_stream::in);
    if (h == INVALID_HANDLE_VALUE || h == nullptr)
        return -1;
    {
        std::lock_guard<std::mutex> lock(g_console_mutex);
        if (!g_console_text.empty() || g_console_ended)
            return 1;
    }
    const ULONGLONG start = GetTickCount64();
    const auto left = [&]() -> DWORD {
        if (ms < 0)
            return INFINITE;
        const DWORD e = elapsed_since(start);
        return e >= static_cast<DWORD>(ms) ? 0 : static_cast<DWORD>(ms) - e;
    };
    const DWORD type = GetFileType(h);
    if (is_console(h)) {
        for (;;) {
            if (console_has_line(h))
                return 1;
            if (stop_requested())
                return 0;
            const DWORD wait = left();
            if (wait == 0)
                return 0;
            // Signalled while any event is queued: a key that is not Enter
            // keeps it so, hence the short look.
            const DWORD r = WaitForSingleObject(h, wait < PIPE_LOOK_MS ? wait : PIPE_LOOK_MS);
            if (r == WAIT_FAILED)
                return -1;
            if (r == WAIT_OBJECT_0 && !console_has_line(h))
                Sleep(1);
        }
    }
    if (type == FILE_TYPE_PIPE) {
        for (;;) {
            DWORD avail = 0;
            // Its end, or a pipe that cannot be looked into (a Unix pipe
            // under Wine): readable, and the read tells which.
            if (!PeekNamedPipe(h, nullptr, 0, nullptr, &avail, nullptr))
                return 1;
            if (avail > 0)
                return 1;
            if (stop_requested())
                return 0;
            const DWORD wait = left();
            if (wait == 0)
                return 0;
            Sleep(wait < PIPE_LOOK_MS ? wait : PIPE_LOOK_MS);
        }
    }
    return 1; // a file is always readable
}

long stdin_read(void* buf, size_t cap)
{
    const HANDLE h = handle_of(std_stream::in);
    if (cap == 0)
        return 0;
    if (is_console(h)) {
        std::lock_guard<std::mutex> lock(g_console_mutex);
        while (g_console_text.empty()) {
            if (g_console_ended)
                return 0;
            const long r = fill_from_console(h);
            if (r != 1)
                return r;
        }
        const size_t n = g_console_text.size() < cap ? g_console_text.size() : cap;
        g_console_text.copy(static_cast<char*>(buf), n);
        g_console_text.erase(0, n);
        return static_cast<long>(n);
    }
    const DWORD want = cap < (1u << 30) ? static_cast<DWORD>(cap) : (1u << 30);
    DWORD n = 0;
    if (!ReadFile(h, buf, want, &n, nullptr))
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1; // a closed pipe is its end
    return static_cast<long>(n);
}

namespace {

// The console's mode while echo is off, for a control event that ends the
// program at the prompt: the console must not be left without echo.
std::atomic<HANDLE> g_quiet_console{nullptr};
DWORD g_saved_mode = 0;

BOOL WINAPI restore_console_and_end(DWORD event)
{
    const HANDLE h = g_quiet_console.exchange(nullptr);
    if (h)
        SetConsoleMode(h, g_saved_mode);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        console_output_restore();
        ExitProcess(STATUS_CONTROL_C_EXIT); // as the system's own handler ends it
    }
    return FALSE; // close, logoff, shutdown: the system ends the process
}

} // namespace

bool read_line_without_echo(const std::function<void()>& show_prompt, char* buf, size_t cap, size_t* len)
{
    const HANDLE h = handle_of(std_stream::in);
    DWORD old = 0;
    const bool console = h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &old) != 0;
    if (console) {
        // Registered last, called first: the prompt's handler decides
        // before any stop request watching meanwhile.
        g_saved_mode = old;
        g_quiet_console.store(h);
        SetConsoleCtrlHandler(restore_console_and_end, TRUE);
        // Line input and processed input stay on: without echo there is no
        // line without line input.
        SetConsoleMode(h, (old & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
    }
    if (show_prompt)
        show_prompt();
    const bool ended = read_line_kept(buf, cap, len);
    if (console) {
        if (g_quiet_console.exchange(nullptr))
            SetConsoleMode(h, old);
        SetConsoleCtrlHandler(restore_console_and_end, FALSE);
    }
    return ended;
}
