// rovd on a terminal (a pseudo-terminal the test holds): the password is
// asked for without echo, and write asks before it writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "link/discovery.h"
#include "tests/cli/rovd_program.h"
#include "tests/cli/posix/rovd_tty.h"
#include "tests/link/link_sim_fixture.h"
#include "tests/sim/sim_debug_console.h"
#include "tests/sim/sim_fleet.h"
#include "tests/sim/sim_upload_faults.h"

namespace clitest {
namespace {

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

TEST_F(RovdTerminal, PasswdAsksTheNewPasswordTwiceWithoutEcho)
{
    const std::string addr = devices[0].address;
    // Two different answers: refused, nothing sent.
    const tty_run differ = run_on_tty({"passwd", addr}, {{PASSWORD_PROMPT, "typed-pw"},
                                                         {"the new password: ", "first-pw"},
                                                         {"the new password again: ", "other-pw"}});
    EXPECT_EQ(differ.status, 2) << differ.seen;
    EXPECT_NE(differ.seen.find("the two new passwords differ"), std::string::npos) << differ.seen;
    EXPECT_TRUE(devices[0].dev.snapshot().password_changes.empty());

    const tty_run same = run_on_tty({"passwd", addr}, {{PASSWORD_PROMPT, "typed-pw"},
                                                       {"the new password: ", "first-pw"},
                                                       {"the new password again: ", "first-pw"}});
    EXPECT_EQ(same.status, 0) << same.seen;
    for (const char* secret : {"typed-pw", "first-pw"})
        EXPECT_EQ(same.seen.find(secret), std::string::npos) << "echoed: " << same.seen;
    const auto st = devices[0].dev.snapshot();
    ASSERT_EQ(st.password_changes.size(), 1u);
    EXPECT_EQ(st.password_changes[0], password_change_bytes("typed-pw", "first-pw", "first-pw"));
    EXPECT_EQ(st.password, "first-pw");
}

TEST_F(RovdTerminal, RebootAsksOnceBeforeAnyDeviceIsContacted)
{
    const std::string addr = devices[0].address;
    const tty_run no = run_on_tty({"reboot", addr}, {{"restart " + addr + "? [y/N] ", "n"}});
    EXPECT_EQ(no.status, 1) << no.seen;
    EXPECT_EQ(devices[0].rec.conn_count(), 0u) << "the device was contacted before the answer";
    const tty_run yes = run_on_tty({"reboot", addr}, {{"[y/N] ", "y"}, {PASSWORD_PROMPT, "typed-pw"}});
    EXPECT_EQ(yes.status, 0) << yes.seen;
    EXPECT_EQ(devices[0].dev.snapshot().restarts, 1);
}

// While write and apply wait for the answer, the device's connection stays
// open: the read before the question and the write and read back after it
// are one connection and one login.
TEST_F(RovdTerminal, TheQuestionKeepsTheDevicesOneConnection)
{
    const std::string addr = devices[0].address;
    config_workspace ws = factory_workspace();
    ws.config.set_name("asked");
    const std::string file = write_dev(dir.path() / "w.dev", ws.config).string();
    const std::string tmpl = write_dev(dir.path() / "t.dev", factory_workspace().config).string();
    const std::string targets = (dir.path() / "targets.csv").string();
    std::ofstream(targets, std::ios::binary) << "address,basic.device_name\r\n" << addr << ",row\r\n";
    struct asked_case {
        std::vector<std::string> args;
        std::string name; // the device's name afterwards
    };
    const asked_case cases[] = {{{"write", addr, file}, "asked"}, {{"apply", tmpl, targets}, "row"}};
    sim::bytes field(32, 0);
    const std::string pw = "typed-pw";
    std::copy(pw.begin(), pw.end(), field.begin());
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].args[0]);
        const int logins_before = devices.logins(0);
        const tty_run r = run_on_tty(cases[k].args, {{PASSWORD_PROMPT, pw}, {"[y/N] ", "y"}});
        EXPECT_EQ(r.status, 0) << r.seen;
        ASSERT_EQ(devices.connections(0), k + 1) << r.seen;
        EXPECT_EQ(devices.logins(0), logins_before + 1);
        const sim::bytes held = devices[0].dev.snapshot().image;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(held.data())), cases[k].name);
        const sim::conn_record c = devices[0].rec.conn(static_cast<int>(k));
        EXPECT_EQ(c.frames, (std::vector<sim::bytes>{sim::payload(16, sim::bytes{}), sim::payload(17, field),
                                                     sim::payload(6, sim::bytes{}), sim::payload(5, held),
                                                     sim::payload(6, sim::bytes{})}));
    }
}

// On a terminal the console shows a device's control characters escaped:
// what a device writes cannot drive the terminal. Ctrl-D ends it.
TEST(RovdConsoleTerminal, ADevicesEscapeSequencesDoNotReachTheTerminal)
{
    sim::recorder rec;
    sim::debug_port port(rec);
    sim::debug_script script;
    const std::string text = "a\x1b[2Jb\x07" "c\tend\n";
    script.segments.push_back(sim::bytes(text.begin(), text.end()));
    port.set_script(script);
    ASSERT_TRUE(port.start(linktest::current_test_key()));
    const std::string addr = ipv4_text(port.address().addr);
    const tty_run r = run_on_tty({"console", addr}, {{"end", "\x04"}});
    EXPECT_EQ(r.status, 0) << r.seen;
    EXPECT_NE(r.seen.find("a\\x1b[2Jb\\x07c\tend\r"), std::string::npos) << r.seen;
    EXPECT_EQ(r.seen.find('\x1b'), std::string::npos) << r.seen;
    EXPECT_EQ(r.seen.find('\x07'), std::string::npos) << r.seen;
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
