// rovd on a terminal (a pseudo-terminal the test holds): the password is
// asked for without echo, and write asks before it writes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/cli/rovd_program.h"
#include "tests/link/link_sim_fixture.h"
#include "tests/sim/sim_fleet.h"
#include "tests/sim/sim_upload_faults.h"

namespace clitest {
namespace {

// rovd run on a pseudo-terminal: each time the next prompt shows up in
// what it wrote, its answer is typed. Everything it wrote, and its exit status
// (-1 when it did not end within 30 s).
struct tty_run {
    std::string seen;
    int status = -1;
};

using exchange = std::vector<std::pair<std::string, std::string>>; // prompt, answer

tty_run run_on_tty(const std::vector<std::string>& args, exchange answers)
{
    tty_run r;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        unsetenv("ROVD_PASSWORD");
        setenv("LANG", "C", 1);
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

constexpr const char* PASSWORD_PROMPT = "password of the device: ";

class RovdTerminal : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(devices.start(linktest::current_test_key(), 1));
        config_workspace ws = factory_workspace();
        ws.config.set_name("tty");
        devices[0].dev.edit([&](sim::device_state& s) {
            s.image.assign(ws.config.raw.begin(), ws.config.raw.end());
            s.password = "typed-pw";
        });
    }
    testsupport::temp_dir dir;
    sim::fleet devices;
};

TEST_F(RovdTerminal, PasswordIsAskedWithoutEchoAndWriteAsksFirst)
{
    const std::string out = (dir.path() / "r.dev").string();
    const tty_run read = run_on_tty({"read", devices[0].address, "-o", out}, {{PASSWORD_PROMPT, "typed-pw"}});
    EXPECT_EQ(read.status, 0) << read.seen;
    EXPECT_EQ(read.seen.find("typed-pw"), std::string::npos) << "echoed: " << read.seen;
    const auto logins = devices[0].dev.snapshot().login_fields;
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(logins[0].data())), "typed-pw");

    config_workspace ws = factory_workspace();
    ws.config.set_name("asked");
    const std::string file = write_dev(dir.path() / "w.dev", ws.config).string();
    // Declined: nothing written, exit status 1.
    const tty_run no = run_on_tty({"write", devices[0].address, file}, {{PASSWORD_PROMPT, "typed-pw"}, {"[y/N] ", "n"}});
    EXPECT_EQ(no.status, 1) << no.seen;
    EXPECT_NE(no.seen.find("basic.device_name: tty -> asked"), std::string::npos) << no.seen;
    EXPECT_EQ(devices[0].dev.snapshot().image_writes, 0);
    // The password is asked once for the read, the write and the read-back.
    const tty_run yes = run_on_tty({"write", devices[0].address, file}, {{PASSWORD_PROMPT, "typed-pw"}, {"[y/N] ", "y"}});
    size_t prompts = 0;
    for (size_t at = yes.seen.find(PASSWORD_PROMPT); at != std::string::npos; at = yes.seen.find(PASSWORD_PROMPT, at + 1))
        ++prompts;
    EXPECT_EQ(prompts, 1u) << yes.seen;
    EXPECT_EQ(yes.status, 0) << yes.seen;
    EXPECT_EQ(devices[0].dev.snapshot().image_writes, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(devices[0].dev.snapshot().image.data())), "asked");
}

// rovd patch on a terminal: the password is asked once for the version
// reads and the run, bars are drawn instead of one line per event, and
// Ctrl-C typed after the prompt still stops the run with its summary.
TEST_F(RovdTerminal, PatchDrawsBarsAndStopsOnCtrlC)
{
    const auto folder = dir.path() / "patch";
    std::filesystem::create_directories(folder / "app");
    std::ofstream(folder / "app" / "prog", std::ios::binary) << std::string(200000, 'p');
    std::ofstream(folder / "list.txt", std::ios::binary) << "chmod +x /usr/bin/prog\r\ncp -f /mnt/udisk/app/prog /usr/bin/\r\n";
    // The device never acknowledges the 21st chunk: the run waits there,
    // with 80 KiB shown sent.
    devices[0].port.faults().add(sim::withheld_ack(20));
    const tty_run r = run_on_tty({"patch", folder.string(), "list.txt", devices[0].address},
                                 {{PASSWORD_PROMPT, "typed-pw"}, {"[##########", "\x03"}});
    EXPECT_EQ(r.status, 1) << r.seen;
    size_t prompts = 0;
    for (size_t at = r.seen.find(PASSWORD_PROMPT); at != std::string::npos; at = r.seen.find(PASSWORD_PROMPT, at + 1))
        ++prompts;
    EXPECT_EQ(prompts, 1u) << r.seen;
    // The device's bar shows the bytes sent, redrawn in place.
    const std::string bar_line = devices[0].address + std::string(16 - devices[0].address.size(), ' ') + "[##########";
    EXPECT_NE(r.seen.find(bar_line), std::string::npos) << r.seen;
    EXPECT_NE(r.seen.find("\033[2A"), std::string::npos) << "the bars are never redrawn in place: " << r.seen;
    // Nothing is drawn over the prompt while it waits for the answer.
    const size_t prompt = r.seen.find(PASSWORD_PROMPT);
    ASSERT_NE(prompt, std::string::npos);
    const size_t prompt_end = prompt + std::string(PASSWORD_PROMPT).size();
    EXPECT_EQ(r.seen.substr(prompt_end, r.seen.find('\n', prompt_end) - prompt_end).find('\033'), std::string::npos)
        << r.seen;
    EXPECT_EQ(r.seen.find("-> ok"), std::string::npos) << "event lines on a terminal: " << r.seen;
    const size_t table = r.seen.find("address ");
    ASSERT_NE(table, std::string::npos) << r.seen;
    EXPECT_NE(r.seen.find(devices[0].address + " ", table), std::string::npos);
    EXPECT_NE(r.seen.find(" stopped ", table), std::string::npos) << r.seen;
    EXPECT_EQ(devices[0].dev.snapshot().login_fields.size(), 2u); // version before, then the run
    EXPECT_EQ(devices[0].dev.snapshot().restarts, 0);
}

} // namespace
} // namespace clitest
