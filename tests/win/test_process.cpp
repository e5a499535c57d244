// Programs run as subprocesses on Windows: CreateProcessW with pipes for the
// standard streams, read by a thread each (anonymous pipes cannot be waited
// on together), the child in a job object that is ended when the time limit
// passes (the child's own children with it).
#include "tests/test_support.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <map>
#include <thread>

#include "tests/win/process_win.h"
#ifdef ROVD_TEST_VALIDATE_IN_PROCESS
#include "cli/description_check.h"
#endif

namespace testsupport {

namespace {

constexpr DWORD PIPE_BUFFER = 65536 + 4096; // the whole input fits before the child reads

// Names compare without regard to case, as Windows compares them.
struct name_less {
    bool operator()(const std::wstring& a, const std::wstring& b) const
    {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
            return std::towupper(x) < std::towupper(y);
        });
    }
};

// This process's environment with `changes` applied ("NAME=VALUE", "NAME="
// removes NAME), as the sorted block CreateProcessW takes.
std::wstring environment_block(const std::vector<std::string>& changes)
{
    std::map<std::wstring, std::wstring, name_less> vars;
    if (wchar_t* env = GetEnvironmentStringsW()) {
        for (const wchar_t* p = env; *p; p += wcslen(p) + 1) {
            const std::wstring e(p);
            const size_t eq = e.find(L'=', 1); // "=C:=C:\..." entries start with '='
            if (eq != std::wstring::npos)
                vars[e.substr(0, eq)] = e.substr(eq + 1);
        }
        FreeEnvironmentStringsW(env);
    }
    for (const std::string& c : changes) {
        const std::wstring w = win::widen(c);
        const size_t eq = w.find(L'=');
        if (eq == std::wstring::npos)
            continue;
        if (eq + 1 == w.size())
            vars.erase(w.substr(0, eq));
        else
            vars[w.substr(0, eq)] = w.substr(eq + 1);
    }
    std::wstring block;
    for (const auto& [name, value] : vars) {
        block += name + L"=" + value;
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

// Reads the pipe to its end into *sink.
void drain(HANDLE pipe, std::string* sink)
{
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(pipe, buf, sizeof buf, &n, nullptr) && n > 0)
        sink->append(buf, n);
}

void close_all(std::initializer_list<HANDLE*> handles)
{
    for (HANDLE* h : handles)
        if (*h) {
            CloseHandle(*h);
            *h = nullptr;
        }
}

#ifndef ROVD_TEST_VALIDATE_IN_PROCESS
// The folders of PATH searched for `exe`, as a shell would; empty when absent.
std::string find_on_path(const std::string& exe)
{
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    while (!rest.empty()) {
        const size_t semi = rest.find(';');
        const std::string dir = rest.substr(0, semi);
        rest = semi == std::string::npos ? std::string() : rest.substr(semi + 1);
        if (dir.empty())
            continue;
        const std::string candidate = dir + "\\" + exe;
        const DWORD attr = GetFileAttributesW(win::widen(candidate).c_str());
        if (attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY))
            return candidate;
    }
    return {};
}
#endif

} // namespace

process_id current_process_id()
{
    return static_cast<process_id>(GetCurrentProcessId());
}

bool ask_program_to_stop(process_id pid, bool)
{
    // The children run in process groups of their own (CREATE_NEW_PROCESS_GROUP),
    // which take Ctrl-Break but not Ctrl-C: the one event stands for both.
    return pid > 0 && GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, static_cast<DWORD>(pid)) != 0;
}

int xmllint_validate(const std::filesystem::path& xsd, const std::filesystem::path& file, std::string* log)
{
#ifdef ROVD_TEST_VALIDATE_IN_PROCESS
    // The program's own validation (its libxml2, the same schemas), so a
    // fault in validation on Windows cannot pass unseen; no xmllint.exe is
    // needed.
    std::string messages;
    const int rc = validate_against_schema(xsd, file, &messages);
    if (log)
        *log = messages;
    return rc < 0 ? 2 : rc;
#else
    const std::string exe = find_on_path("xmllint.exe");
    if (exe.empty())
        return -1;
    const program_result r = run_program({exe, "--noout", "--nonet", "--schema", xsd.string(), file.string()}, {},
                                         std::chrono::minutes(5));
    if (log)
        *log = r.out + r.err;
    return r.status;
#endif
}

int xml_well_formed(const std::filesystem::path& file, std::string* log)
{
#ifdef ROVD_TEST_VALIDATE_IN_PROCESS
    std::string why;
    const bool ok = xml_file_well_formed(file, &why);
    if (log)
        *log = why;
    return ok ? 0 : 1;
#else
    const std::string exe = find_on_path("xmllint.exe");
    if (exe.empty())
        return -1;
    const program_result r = run_program({exe, "--noout", "--nonet", file.string()}, {}, std::chrono::minutes(5));
    if (log)
        *log = r.out + r.err;
    return r.status;
#endif
}

program_result run_program_fed(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                               std::chrono::milliseconds limit, const std::string& input,
                               const std::function<void(process_id)>& started)
{
    program_result r;
    if (argv.empty() || input.size() > 65536)
        return r;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out_r = nullptr, out_w = nullptr, err_r = nullptr, err_w = nullptr, in_r = nullptr, in_w = nullptr;
    bool ok = CreatePipe(&out_r, &out_w, &inherit, 0) && CreatePipe(&err_r, &err_w, &inherit, 0);
    if (ok && !input.empty()) {
        // Written before the child exists, so a child that ends without
        // reading can never make this write fail.
        DWORD written = 0;
        ok = CreatePipe(&in_r, &in_w, &inherit, PIPE_BUFFER) &&
             WriteFile(in_w, input.data(), static_cast<DWORD>(input.size()), &written, nullptr) &&
             written == input.size();
        if (in_w) {
            CloseHandle(in_w);
            in_w = nullptr;
        }
    } else if (ok) {
        in_r = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                           nullptr);
        ok = in_r != INVALID_HANDLE_VALUE;
        if (!ok)
            in_r = nullptr;
    }
    // Only the child's ends are inherited.
    ok = ok && SetHandleInformation(out_r, HANDLE_FLAG_INHERIT, 0) && SetHandleInformation(err_r, HANDLE_FLAG_INHERIT, 0);
    HANDLE job = ok ? win::make_kill_on_close_job() : nullptr;
    if (!ok || !job) {
        close_all({&out_r, &out_w, &err_r, &err_w, &in_r, &job});
        return r;
    }
    PROCESS_INFORMATION pi{};
    std::wstring block = environment_block(env);
    const bool created = win::start_child(argv, in_r, out_w, err_w, &block, job, &pi);
    close_all({&out_w, &err_w, &in_r});
    if (!created) {
        close_all({&out_r, &err_r, &job});
        return r;
    }
    if (started)
        started(static_cast<process_id>(pi.dwProcessId));
    std::thread out_reader(drain, out_r, &r.out);
    std::thread err_reader(drain, err_r, &r.err);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const auto left = [&] {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return static_cast<DWORD>(std::max<long long>(0, ms.count()));
    };
    if (WaitForSingleObject(pi.hProcess, left()) != WAIT_OBJECT_0)
        r.timed_out = true;
    // The pipes end when every process holding them has ended: a child left
    // behind by the program is ended with the job at the deadline.
    TerminateJobObject(job, 1);
    out_reader.join();
    err_reader.join();
    DWORD code = 0;
    if (!r.timed_out && GetExitCodeProcess(pi.hProcess, &code))
        r.status = static_cast<int>(code);
    close_all({&pi.hProcess, &out_r, &err_r, &job});
    return r;
}

} // namespace testsupport
