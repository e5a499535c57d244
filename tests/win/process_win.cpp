/*
 * Windows-only helpers for starting child processes: UTF-8 and UTF-16 conversion, building a
 * command line that the child's argument parsing splits back into the same words, a job that kills
 * its processes when closed, and a start that puts the child in that job before it runs.
 * command_line relies on widen and quoted, and start_child relies on command_line.
 */
#include "tests/win/process_win.h"

namespace testsupport::win {

std::wstring widen(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    // The first call only measures the result, and the second fills it; a conversion that fails
    // gives an empty string.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

std::string narrow(const wchar_t* text, size_t n)
{
    if (n == 0)
        return {};
    const int k = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(k > 0 ? k : 0), '\0');
    if (k > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), s.data(), k, nullptr, nullptr);
    return s;
}

namespace {

// Backslashes count only before a quote: 2n before a quote that ends the
// word, 2n+1 before a quote that is part of it.
std::wstring quoted(const std::wstring& a)
{
    // A word is left bare only when nothing in it would split it; an empty word becomes "" so it
    // still counts as an argument.
    if (!a.empty() && a.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return a;
    std::wstring r = L"\"";
    for (size_t i = 0;; ++i) {
        size_t backslashes = 0;
        while (i < a.size() && a[i] == L'\\') {
            ++i;
            ++backslashes;
        }
        if (i == a.size()) {
            r.append(backslashes * 2, L'\\');
            break;
        }
        if (a[i] == L'"') {
            // One backslash before a quote becomes three, then the quote, so a\"b becomes
            // "a\\\"b".
            r.append(backslashes * 2 + 1, L'\\');
        } else {
            // Backslashes not followed by a quote are literal and copied as they are.
            r.append(backslashes, L'\\');
        }
        r.push_back(a[i]);
    }
    r.push_back(L'"');
    return r;
}

} // namespace

std::wstring command_line(const std::vector<std::string>& argv)
{
    std::wstring line;
    for (const std::string& a : argv) {
        if (!line.empty())
            line.push_back(L' ');
        line += quoted(widen(a));
    }
    return line;
}

HANDLE make_kill_on_close_job()
{
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    // Once the last handle to the job closes, every process in it is killed, so children cannot
    // outlive the test.
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

bool start_child(const std::vector<std::string>& argv, HANDLE in, HANDLE out, HANDLE err, std::wstring* environment,
                 HANDLE job, PROCESS_INFORMATION* child)
{
    if (argv.empty())
        return false;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // The three handles reach the child only because handle inheritance is on in CreateProcessW.
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    std::wstring cmd = command_line(argv);
    const std::wstring exe = widen(argv[0]);
    // A new process group lets a Ctrl-Break be sent to the child alone; the suspended start serves
    // the job assignment below.
    DWORD flags = CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP;
    // The environment block is built as UTF-16, and this flag says so; a null block makes the
    // child inherit this process's environment.
    if (environment)
        flags |= CREATE_UNICODE_ENVIRONMENT;
    *child = PROCESS_INFORMATION{};
    // exe is passed as the application name, which Windows does not look up on the search path, so
    // argv[0] must name the file itself.
    if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, flags,
                        environment ? environment->data() : nullptr, nullptr, &si, child))
        return false;
    // Suspended until it is in the job, so not even its first child escapes it.
    AssignProcessToJobObject(job, child->hProcess);
    ResumeThread(child->hThread);
    // Only the process handle is kept for the caller, who must close it.
    CloseHandle(child->hThread);
    child->hThread = nullptr;
    return true;
}

} // namespace testsupport::win
