// Programs run as subprocesses on POSIX: fork and exec, pipes read with
// poll until the deadline, SIGKILL when it passes.
#include "tests/test_support.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

process_id current_process_id()
{
    return getpid();
}

// The pid > 0 test keeps 0 and negative ids from signalling whole process groups.
bool ask_program_to_stop(process_id pid, bool interrupt)
{
    return pid > 0 && kill(static_cast<pid_t>(pid), interrupt ? SIGINT : SIGTERM) == 0;
}

namespace {

// xmllint with the arguments after "--noout --nonet": its exit status, -1
// when it cannot be run; what it wrote in *log.
int run_xmllint(const std::vector<const char*>& args, std::string* log)
{
    // --noout stops xmllint from echoing the document, and --nonet forbids network fetches; the
    // caller's arguments follow.
    std::vector<const char*> argv{"xmllint", "--noout", "--nonet"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(nullptr);
    int pipefd[2];
    if (pipe(pipefd) != 0)
        return -1;
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // Output and error share one pipe, so *log holds both, interleaved as written.
        dup2(pipefd[1], 1);
        dup2(pipefd[1], 2);
        close(pipefd[0]);
        close(pipefd[1]);
        // execvp searches PATH for xmllint. If exec fails, the child exits 127, which the parent
        // maps to -1.
        execvp("xmllint", const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    // The parent's write end must be closed, or the read loop would never see end of file.
    close(pipefd[1]);
    std::string out;
    std::array<char, 4096> buf;
    ssize_t n;
    // The pipe is drained before waitpid so a long report cannot fill it and stall the child.
    while ((n = read(pipefd[0], buf.data(), buf.size())) > 0)
        out.append(buf.data(), static_cast<size_t>(n));
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (log)
        *log = out;
    if (!WIFEXITED(status))
        return -1;
    int rc = WEXITSTATUS(status);
    return rc == 127 ? -1 : rc;
}

} // namespace

int xmllint_validate(const std::filesystem::path& xsd, const std::filesystem::path& file, std::string* log)
{
    return run_xmllint({"--schema", xsd.c_str(), file.c_str()}, log);
}

int xml_well_formed(const std::filesystem::path& file, std::string* log)
{
    return run_xmllint({file.c_str()}, log);
}

program_result run_program_fed(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                               std::chrono::milliseconds limit, const std::string& input,
                               const std::function<void(process_id)>& started)
{
    program_result r;
    // in_pipe starts at -1 so the cleanup loops can tell which ends were opened.
    int out_pipe[2], err_pipe[2], in_pipe[2] = {-1, -1};
    // A pipe holds 64 KiB: the input goes in whole before the child reads.
    if (argv.empty() || input.size() > 65536 || pipe2(out_pipe, O_CLOEXEC) != 0)
        return r;
    // Written before the child exists, so a child that ends without
    // reading can never make this write fail.
    if (!input.empty() && (pipe2(in_pipe, O_CLOEXEC) != 0 ||
                           write(in_pipe[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))) {
        // Only descriptors that were opened are closed; the -1 entries are skipped.
        for (int fd : {out_pipe[0], out_pipe[1], in_pipe[0], in_pipe[1]})
            if (fd >= 0)
                close(fd);
        return r;
    }
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        for (int fd : {out_pipe[0], out_pipe[1], in_pipe[0], in_pipe[1]})
            if (fd >= 0)
                close(fd);
        return r;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // Each entry is NAME=value: "LANG=C" sets LANG in the child only, while "LANG=" with
        // nothing after the sign unsets it.
        for (const std::string& e : env) {
            const size_t eq = e.find('=');
            if (eq + 1 == e.size())
                unsetenv(e.substr(0, eq).c_str());
            else
                setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        // Without input the child reads /dev/null, so a program reading its standard input sees
        // end of file at once.
        const int in = in_pipe[0] >= 0 ? in_pipe[0] : open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execv does not search PATH, so argv[0] must be a path. Exit code 127 tells the parent
        // that exec failed.
        execv(args[0], args.data());
        _exit(127);
    }
    // The parent drops its write ends so each pipe reports end of file once the child's copies
    // close.
    close(out_pipe[1]);
    close(err_pipe[1]);
    // The input bytes stay buffered in the pipe for the child's copy of the read end, so the
    // parent can close both of its ends.
    if (in_pipe[0] >= 0) {
        close(in_pipe[0]);
        close(in_pipe[1]);
    }
    // A failed fork is checked only after the shared ends are closed, so nothing leaks on that
    // path.
    if (pid < 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        return r;
    }
    // The callback gets the pid before any output is read, for example so it can signal the
    // running child.
    if (started)
        started(pid);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_fds = 2;
    while (open_fds > 0) {
        // The remaining time is recomputed on each pass, so poll never waits past the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // On timeout the child is killed and the loop stops; the pipes are closed below and
        // waitpid reaps the child.
        if (left.count() <= 0) {
            r.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        // An interrupted poll just goes round again, and any other poll error ends reading.
        if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP and POLLERR are read too: a read then returns 0 or fails, and that stream is
            // retired.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    for (pollfd& f : fds)
        if (f.fd >= 0)
            close(f.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    // A timeout or a death by signal gives -1. Otherwise the status is the exit code, which is 127
    // when exec failed.
    r.status = !r.timed_out && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

} // namespace testsupport
