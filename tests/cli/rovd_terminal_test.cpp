// rovd on a terminal (a pseudo-terminal the test holds): the password is
// asked for without echo, and write asks before it writes.
#include <gtest/gtest.h>

#include "tests/cli/rovd_program.h"
#include "tests/cli/rovd_tty.h"
#include "tests/link/link_sim_fixture.h"
#include "tests/sim/sim_fleet.h"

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

} // namespace
} // namespace clitest
