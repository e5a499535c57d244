// rovd with a console for its output and for its control events, as a
// person at a console window runs it: what it shows there (the screen read
// back), and Ctrl-C. The suite gets a console of its own for this; under
// Wine a console needs an X display (tests/windows/run gives it one).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "tests/cli/rovd_program.h"
#include "tests/sim/sim_address.h"
#include "tests/win/process_win.h"

// After the project's headers: the system's define names they use.
#include <windows.h>

namespace clitest {
namespace {

namespace win = testsupport::win;

// This process attached to a console that works, its standard handles left
// where they were (the suite's log). A process Wine starts without a
// terminal has a console that can do nothing; it is given a new one, once
// per process: a second free and make of a console after one had failed
// ended the whole process under Wine. Empty when the console works, else
// what failed.
std::string console_failure()
{
    static const std::string failure = [] {
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, FALSE};
        const auto works = [&] {
            HANDLE b = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, 0, &sa, CONSOLE_TEXTMODE_BUFFER, nullptr);
            DWORD mode = 0;
            const bool ok = b != INVALID_HANDLE_VALUE && GetConsoleMode(b, &mode);
            if (b != INVALID_HANDLE_VALUE)
                CloseHandle(b);
            return ok;
        };
        if (works())
            return std::string();
        const HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE),
                     err = GetStdHandle(STD_ERROR_HANDLE);
        FreeConsole();
        // Wine makes the console's window through its own server and the
        // X display, which on a loaded machine can take seconds: the new
        // console is given up to 20 s to answer.
        bool made = false;
        DWORD error = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!made && std::chrono::steady_clock::now() < until) {
            made = AllocConsole() != 0;
            if (!made) {
                error = GetLastError();
                Sleep(500);
            }
        }
        bool answered = made && works();
        while (made && !answered && std::chrono::steady_clock::now() < until) {
            Sleep(200);
            answered = works();
        }
        SetStdHandle(STD_INPUT_HANDLE, in);
        SetStdHandle(STD_OUTPUT_HANDLE, out);
        SetStdHandle(STD_ERROR_HANDLE, err);
        if (!made)
            return "no console could be made (error " + std::to_string(error) +
                   "; under Wine a console needs an X display)";
        if (!answered)
            return "the console made did not answer within 20 s (error " + std::to_string(GetLastError()) + ")";
        return std::string();
    }();
    return failure;
}

struct owned_handle {
    HANDLE h = nullptr;
    explicit owned_handle(HANDLE v) : h(v == INVALID_HANDLE_VALUE ? nullptr : v) {}
    ~owned_handle() { close(); }
    void close()
    {
        if (h)
            CloseHandle(h);
        h = nullptr;
    }
    owned_handle(const owned_handle&) = delete;
    owned_handle& operator=(const owned_handle&) = delete;
};

HANDLE inheritable_file(const std::wstring& name, DWORD access, DWORD disposition)
{
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, disposition, 0, nullptr);
}

// Runs rovd with the given handles for standard output and error (standard
// input the null device), in this process's console; its exit status, -1
// when it did not end within the limit.
int run_rovd_on(const std::vector<std::string>& args, HANDLE out, HANDLE err)
{
    std::vector<std::string> argv{ROVD_CLI_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    owned_handle nul(inheritable_file(L"NUL", GENERIC_READ, OPEN_EXISTING));
    owned_handle job(win::make_kill_on_close_job());
    PROCESS_INFORMATION pi{};
    if (!nul.h || !job.h || !win::start_child(argv, nul.h, out, err, nullptr, job.h, &pi))
        return -2;
    owned_handle process(pi.hProcess);
    if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0)
        return -1;
    DWORD code = 0;
    return GetExitCodeProcess(pi.hProcess, &code) ? static_cast<int>(code) : -1;
}

// The screen buffer's rows down to the last that holds text, each without
// the blanks at its end.
std::vector<std::wstring> screen_rows(HANDLE buffer)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    std::vector<std::wstring> rows;
    if (!GetConsoleScreenBufferInfo(buffer, &info))
        return rows;
    for (SHORT y = 0; y < info.dwSize.Y; ++y) {
        std::wstring row(static_cast<size_t>(info.dwSize.X), L' ');
        DWORD got = 0;
        if (!ReadConsoleOutputCharacterW(buffer, row.data(), info.dwSize.X, COORD{0, y}, &got))
            break;
        row.resize(got);
        while (!row.empty() && row.back() == L' ')
            row.pop_back();
        rows.push_back(row);
    }
    while (!rows.empty() && rows.back().empty())
        rows.pop_back();
    return rows;
}

std::vector<std::wstring> wide_lines_of(const std::string& utf8)
{
    std::vector<std::wstring> lines;
    std::string rest = utf8;
    while (!rest.empty()) {
        const size_t nl = rest.find('\n');
        lines.push_back(win::widen(rest.substr(0, nl)));
        rest = nl == std::string::npos ? std::string() : rest.substr(nl + 1);
    }
    return lines;
}

TEST(RovdOnAConsole, NonAsciiTextShowsOnTheConsoleAsCharacters)
{
    ASSERT_EQ(console_failure(), "");
    testsupport::temp_dir dir;
    device_config named_cfg = factory_workspace().config;
    named_cfg.set_name("现场设备一号");
    const fs::path a = write_dev(dir.path() / "a.dev", factory_workspace().config);
    const fs::path b = write_dev(dir.path() / "b.dev", named_cfg);
    const std::string missing = path_utf8(dir.path()) + "/没有的设备.dev";
    struct console_case {
        std::vector<std::string> args;
        bool on_error; // the text to look at goes to standard error
        const wchar_t* shows;
    };
    const console_case cases[] = {
        {{"diff", a.string(), b.string()}, false, L"现场设备一号"},
        {{"show", missing}, true, L"没有的设备.dev"},
    };
    for (const console_case& c : cases) {
        SCOPED_TRACE(c.args.back());
        // What the same run writes to a pipe: the bytes as they are.
        const auto piped = testsupport::run_program([&] {
            std::vector<std::string> v{ROVD_CLI_PROGRAM};
            v.insert(v.end(), c.args.begin(), c.args.end());
            return v;
        }());
        const std::string& text = c.on_error ? piped.err : piped.out;
        ASSERT_NE(text.find(path_utf8(fs::path(c.shows))), std::string::npos) << text;

        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        owned_handle screen(CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                                CONSOLE_TEXTMODE_BUFFER, nullptr));
        ASSERT_TRUE(screen.h);
        ASSERT_TRUE(SetConsoleScreenBufferSize(screen.h, COORD{200, 60}));
        owned_handle nul(inheritable_file(L"NUL", GENERIC_WRITE, OPEN_EXISTING));
        const int status = c.on_error ? run_rovd_on(c.args, nul.h, screen.h) : run_rovd_on(c.args, screen.h, nul.h);
        EXPECT_EQ(status, piped.status);
        // Each character in a cell of its own, the lines as the pipe got
        // them: not a box (or a wrong character) for each byte.
        const std::vector<std::wstring> rows = screen_rows(screen.h);
        EXPECT_EQ(rows, wide_lines_of(text));
        bool shown = false;
        for (const std::wstring& r : rows)
            shown = shown || r.find(c.shows) != std::wstring::npos;
        EXPECT_TRUE(shown);
    }
}

// Ctrl-C events this process's handler has taken.
std::atomic<int> g_ctrl_c_seen{0};

BOOL WINAPI ignore_in_this_process(DWORD event)
{
    if (event != CTRL_C_EVENT)
        return FALSE;
    g_ctrl_c_seen.fetch_add(1);
    return TRUE; // the test's own process carries on
}

// Ctrl-C at the console: the console control event to the group rovd runs
// in (the console's, shared with this process, which lets it pass). A
// program in a group of its own ignores Ctrl-C, and Wine sends no
// Ctrl-Break, so this is the one event that reaches rovd under Wine too.
TEST(RovdOnAConsole, CtrlCEndsListenInOrder)
{
    ASSERT_EQ(console_failure(), "");
    testsupport::temp_dir dir;
    const uint16_t port = sim::free_tcp_port();
    ASSERT_NE(port, 0);
    const fs::path out_name = dir.path() / "out", err_name = dir.path() / "err";
    owned_handle nul(inheritable_file(L"NUL", GENERIC_READ, OPEN_EXISTING));
    owned_handle out(inheritable_file(out_name.wstring(), GENERIC_WRITE, CREATE_ALWAYS));
    owned_handle err(inheritable_file(err_name.wstring(), GENERIC_WRITE, CREATE_ALWAYS));
    owned_handle job(win::make_kill_on_close_job());
    ASSERT_TRUE(nul.h && out.h && err.h && job.h);
    const std::vector<std::string> argv{ROVD_CLI_PROGRAM, "listen", "--port", std::to_string(port), "--json"};
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nul.h;
    si.hStdOutput = out.h;
    si.hStdError = err.h;
    std::wstring cmd = win::command_line(argv);
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(win::widen(argv[0]).c_str(), cmd.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                               nullptr, nullptr, &si, &pi));
    AssignProcessToJobObject(job.h, pi.hProcess);
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    owned_handle process(pi.hProcess);
    // Listening (it says so once the server is up), so its stop request
    // is watched.
    const std::string says = "rovd: listening on port " + std::to_string(port) + "\n";
    bool listening = false;
    for (int i = 0; i < 300 && !listening && WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT; ++i) {
        std::error_code ec;
        listening = fs::file_size(err_name, ec) >= says.size() &&
                    testsupport::read_file(err_name).find(says) != std::string::npos;
        if (!listening)
            Sleep(100);
    }
    ASSERT_TRUE(listening) << testsupport::read_file(err_name);
    const int seen_before = g_ctrl_c_seen.load();
    ASSERT_TRUE(SetConsoleCtrlHandler(ignore_in_this_process, TRUE));
    const bool sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    const auto asked = std::chrono::steady_clock::now();
    const DWORD waited = WaitForSingleObject(pi.hProcess, 20000);
    const auto took = std::chrono::steady_clock::now() - asked;
    // The event reaches this process too, on a thread of its own and in its
    // own time: on a loaded machine well after rovd has ended. The handler
    // goes only once it has taken the event; a late Ctrl-C with no handler
    // would end the whole suite.
    for (int i = 0; i < 200 && sent && g_ctrl_c_seen.load() == seen_before; ++i)
        Sleep(100);
    const bool reached_us = g_ctrl_c_seen.load() != seen_before;
    if (reached_us)
        SetConsoleCtrlHandler(ignore_in_this_process, FALSE);
    ASSERT_TRUE(sent) << GetLastError();
    EXPECT_TRUE(reached_us) << "the Ctrl-C never reached the test's own handler (it stays installed)";
    ASSERT_EQ(waited, WAIT_OBJECT_0) << "rovd went on after Ctrl-C";
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    // Its own orderly end, not the system's for Ctrl-C (STATUS_CONTROL_C_EXIT).
    EXPECT_EQ(code, 0u) << testsupport::read_file(err_name);
    EXPECT_LT(took, std::chrono::seconds(5));
    out.close();
    err.close();
    EXPECT_EQ(testsupport::read_file(out_name), "");
    EXPECT_EQ(testsupport::read_file(err_name), says);
}

} // namespace
} // namespace clitest
