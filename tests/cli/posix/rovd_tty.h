// rovd run on a pseudo-terminal the test holds, answering its prompts as
// a user types them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace clitest {

// rovd run on a pseudo-terminal: each time the next prompt shows up in
// what it wrote, its answer is typed. Everything it wrote, and its exit status
// (-1 when it did not end within 30 s).
struct tty_run {
    std::string seen;
    int status = -1;
};

using exchange = std::vector<std::pair<std::string, std::string>>; // prompt, answer

inline tty_run run_on_tty(const std::vector<std::string>& args, exchange answers)
{
    tty_run r;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        unsetenv("ROVD_PASSWORD");
        // In Chinese, the devices' own texts, as rovd_program.h runs it.
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", "zh_CN.UTF-8", 1);
        std::vector<std::string> words{ROVD_CLI_PROGRAM};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0)
        return r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    size_t answered_upto = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buf[512];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0)
                break; // the program ended: the terminal is gone
            r.seen.append(buf, static_cast<size_t>(n));
        }
        if (answers.empty())
            continue;
        const size_t at = r.seen.find(answers.front().first, answered_upto);
        if (at != std::string::npos) {
            const std::string a = answers.front().second + "\n";
            answered_upto = at + answers.front().first.size();
            answers.erase(answers.begin());
            EXPECT_EQ(write(master, a.data(), a.size()), static_cast<ssize_t>(a.size()));
        }
    }
    // The terminal closes as the program exits; its status follows shortly.
    int st = 0;
    pid_t done = 0;
    while ((done = waitpid(pid, &st, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
    } else {
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    close(master);
    return r;
}

} // namespace clitest
