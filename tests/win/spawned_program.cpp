// Background programs on Windows: CreateProcessW with the standard streams
// on files, each child in a job object of its own kept (with the process
// handle) until its wait, which ends the job when the limit passes.
#include "tests/spawned_program.h"

#include <map>
#include <mutex>

#include "tests/win/process_win.h"

namespace testsupport {

// The Windows null device, opened for reading as each background child's standard input, so a
// child that reads its input sees end of file at once.
const char* const NULL_DEVICE = "NUL";

namespace {

// What wait_program needs of a started child. Both handles are owned here from the spawn until
// that wait closes them.
struct running_child {
    HANDLE process;
    HANDLE job;
};

// Guards the map from children(), since spawn inserts and wait removes, possibly from different
// threads.
std::mutex children_mu;
std::map<process_id, running_child>& children()
{
    static std::map<process_id, running_child> m;
    return m;
}

// Inheritable, so start_child can pass it to the child. Writing creates or truncates the file, and
// reading needs it to exist. Failure comes back as null, not INVALID_HANDLE_VALUE, so callers test
// each handle with a plain truth check.
HANDLE open_for_child(const std::string& file, bool write)
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE h = CreateFileW(win::widen(file).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, write ? CREATE_ALWAYS : OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

} // namespace

process_id spawn_program(std::vector<std::string> words, const std::string& out_file, const std::string& err_file)
{
    if (words.empty())
        return -1;
    HANDLE in = open_for_child(NULL_DEVICE, false);
    HANDLE out = open_for_child(out_file, true);
    HANDLE err = open_for_child(err_file, true);
    HANDLE job = win::make_kill_on_close_job();
    PROCESS_INFORMATION pi{};
    const bool created = in && out && err && job && win::start_child(words, in, out, err, nullptr, job, &pi);
    // The child has its own inherited copies, so these are closed whether or not it started.
    for (HANDLE h : {in, out, err})
        if (h)
            CloseHandle(h);
    if (!created) {
        if (job)
            CloseHandle(job);
        return -1;
    }
    const auto id = static_cast<process_id>(pi.dwProcessId);
    std::lock_guard<std::mutex> g(children_mu);
    children()[id] = running_child{pi.hProcess, job};
    return id;
}

int wait_program(process_id pid, std::chrono::milliseconds limit)
{
    // The entry leaves the map under the lock before the wait. The lock is never held while
    // waiting, and a second wait on the same id returns -1.
    running_child c{};
    {
        std::lock_guard<std::mutex> g(children_mu);
        const auto it = children().find(pid);
        if (it == children().end())
            return -1;
        c = it->second;
        children().erase(it);
    }
    const auto ms = limit.count() < 0 ? 0 : limit.count();
    // A negative limit waits not at all. One at or past INFINITE is held one below it, so no limit
    // turns into an endless wait.
    const DWORD wait = ms >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms);
    int status = -1;
    if (WaitForSingleObject(c.process, wait) == WAIT_OBJECT_0) {
        DWORD code = 0;
        if (GetExitCodeProcess(c.process, &code))
            status = static_cast<int>(code);
    }
    // The job is ended even when the child has exited, so anything it started ends too. The
    // process is then waited on, so its handle is closed only after it has ended.
    TerminateJobObject(c.job, 1);
    WaitForSingleObject(c.process, INFINITE);
    CloseHandle(c.process);
    CloseHandle(c.job);
    return status;
}

} // namespace testsupport
