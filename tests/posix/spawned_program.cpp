// Background programs on POSIX: posix_spawn with the standard streams
// redirected, waitpid polled until the deadline, SIGKILL when it passes.
#include "tests/spawned_program.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// The child gets this process's current environment.
extern char** environ;

namespace testsupport {

const char* const NULL_DEVICE = "/dev/null";

// words is taken by value so its strings stay alive and writable while argv points into them.
process_id spawn_program(std::vector<std::string> words, const std::string& out_file, const std::string& err_file)
{
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Standard input reads /dev/null. Output and error go to files that are created or truncated,
    // with mode 0644.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so words[0] must be a path to the program.
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // On failure the result is -1, and wait_program treats that as an immediate -1.
    return rc == 0 ? pid : -1;
}

int wait_program(process_id id, std::chrono::milliseconds limit)
{
    if (id < 0)
        return -1;
    const pid_t pid = static_cast<pid_t>(id);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs, so it is polled every 2 ms until
    // the deadline.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // Once the deadline passes, the child is killed and then reaped so no zombie stays
            // behind. The result is -1, the same as any other abnormal end.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace testsupport
