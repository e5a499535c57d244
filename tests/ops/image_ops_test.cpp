// The device operations without any window, against the simulated device:
// the exact bytes each one put on the wire and the status text it returned.
#include "ops/image_ops.h"

#include <fstream>

#include "link/worker_ctx.h"

#include "tests/ops/ops_sim_fixture.h"
#include "tests/test_support.h"

namespace opstest {
namespace {

using ImageOps = ops_sim_test;

// The login query every fresh connection starts with (code 16, no data).
const bytes QUERY_LOGIN = {16, 0, 0, 0};

// The 32-byte zero-padded password field shared by the login and password-change commands. pw must
// fit in it.
bytes password_field(const std::string& pw)
{
    bytes f(32, 0);
    std::copy(pw.begin(), pw.end(), f.begin());
    return f;
}

TEST_F(ImageOps, ReadTakesOnlyAnImageWithTheSignature)
{
    const bytes good = valid_image("ops-read");
    bytes flipped = good;
    // One bit of an otherwise valid image is flipped; per the case name, this breaks the
    // signature.
    flipped[40] ^= 0x01;
    struct read_case {
        const char* what;
        bytes image;
        bool device_there;
        bool ok;
        const char* status;
    };
    // "no device" stops the port, and nothing restarts it, so it must stay the last case.
    const read_case cases[] = {
        {"valid", good, true, true, "读取OK"},
        {"signature broken", flipped, true, false, "读取设备配置MAGIC错误"},
        {"no device", good, false, false, "读取设备配置错误"},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.what);
        dev_.edit([&](sim::device_state& s) { s.image = c.image; });
        const size_t before = commands().size();
        if (!c.device_there)
            port_.stop();
        // With no credentials passed, the login query still goes out first.
        const image_read_result r = read_image(local_device(), nullptr, &running_, options_);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.status, c.status);
        if (c.ok) {
            EXPECT_EQ(bytes(r.image.raw.begin(), r.image.raw.end()), good);
        }
        // Even a broken signature costs exactly the login query and the read-config command, so
        // the image is judged after it arrives.
        if (c.device_there) {
            wait_closed();
            const std::vector<bytes> cmds = commands();
            ASSERT_EQ(cmds.size(), before + 2);
            EXPECT_EQ(cmds[before], QUERY_LOGIN);
            EXPECT_EQ(cmds[before + 1], (bytes{6, 0, 0, 0}));
        }
    }
    // Across all cases, the wire carries only the framed commands.
    EXPECT_EQ(wire(), framed(commands()));
}

TEST_F(ImageOps, WriteSendsTheWholeImageAndJudgesTheReplyByte)
{
    const bytes image = valid_image("ops-write");
    device_config cfg;
    std::copy(image.begin(), image.end(), cfg.raw.begin());

    const op_result ok = write_image(local_device(), cfg, nullptr, &running_, options_);
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.status, "更新设备成功");
    wait_closed();
    std::vector<bytes> cmds = commands();
    ASSERT_EQ(cmds.size(), 2u);
    // The write frame is a 4-byte head plus the whole image: 4 + 6618 bytes.
    EXPECT_EQ(cmds[1], sim::payload(5, image));
    EXPECT_EQ(cmds[1].size(), 4u + 6618u);
    EXPECT_EQ(dev_.snapshot().image, image);
    EXPECT_EQ(wire(), framed(cmds));

    // On code 5 the device replies with the single byte 0. The write is then refused by its reply
    // byte, not by a send error.
    sim::fault refuse;
    refuse.on_code = 5;
    refuse.reply = bytes{0};
    port_.faults().add(refuse);
    const op_result no = write_image(local_device(), cfg, nullptr, &running_, options_);
    EXPECT_FALSE(no.ok);
    EXPECT_EQ(no.status, "更新设备RSP失败");

    // With the port stopped, the failure is reported as a send error.
    port_.stop();
    const op_result gone = write_image(local_device(), cfg, nullptr, &running_, options_);
    EXPECT_FALSE(gone.ok);
    EXPECT_EQ(gone.status, "更新设备数据发送错误");
}

TEST_F(ImageOps, VersionIsTheDevicesTextAsItStands)
{
    // The printf-style markers must come back unchanged: the version text is returned as it
    // stands, not expanded.
    dev_.edit([](sim::device_state& s) { s.version = "RK7300 V2.%s.%d"; });
    const op_result r = read_version(local_device(), nullptr, &running_, options_);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.status, "RK7300 V2.%s.%d");
    wait_closed();
    EXPECT_EQ(commands(), (std::vector<bytes>{QUERY_LOGIN, {13, 0, 0, 0}}));
    EXPECT_EQ(wire(), framed(commands()));

    // A closed port gives the version's failure text and ok false.
    port_.stop();
    const op_result gone = read_version(local_device(), nullptr, &running_, options_);
    EXPECT_FALSE(gone.ok);
    EXPECT_EQ(gone.status, "读取固件版本失败");
}

TEST_F(ImageOps, RebootSaysWhatTheDeviceAnswered)
{
    struct reboot_case {
        uint8_t answer;
        bool ok;
        const char* status;
    };
    // restart_answer is the byte the device replies with: 1 is reported as success, 0 as failure.
    for (const reboot_case& c : {reboot_case{1, true, "重新启动成功"}, reboot_case{0, false, "重新启动失败"}}) {
        dev_.edit([&](sim::device_state& s) { s.restart_answer = c.answer; });
        const op_result r = reboot(local_device(), nullptr, &running_, options_);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.status, c.status);
    }
    // Each reboot opens its own connection, so each one starts with its own login query.
    wait_closed();
    EXPECT_EQ(commands(), (std::vector<bytes>{QUERY_LOGIN, {11, 0, 0, 0}, QUERY_LOGIN, {11, 0, 0, 0}}));
    // The device counts both restarts, including the one it answered with 0.
    EXPECT_EQ(dev_.snapshot().restarts, 2);
    EXPECT_EQ(wire(), framed(commands()));

    port_.stop();
    EXPECT_EQ(reboot(local_device(), nullptr, &running_, options_).status, "重新启动命令发送失败");
}

TEST_F(ImageOps, PasswordChangeSendsOldNewAgainAndWipesThem)
{
    dev_.edit([](sim::device_state& s) { s.password = "old-pw"; });
    // Old password, then the new one twice: three 32-byte fields, 96 bytes in all.
    const bytes payload = sim::concat({password_field("old-pw"), password_field("new-pw"), password_field("new-pw")});
    // The copy below writes 96 bytes into data, so PASSWORD_CHANGE_DATA_SIZE must be at least
    // that.
    uint8_t data[PASSWORD_CHANGE_DATA_SIZE];
    std::copy(payload.begin(), payload.end(), data);

    const op_result r = change_password(addr(), data, LINK_PORT, 2, &running_, options_);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.status, "更新密码成功");
    // On success the call zeroes the caller's buffer.
    EXPECT_EQ(bytes(data, data + sizeof data), bytes(sizeof data, 0)) << "the passwords outlived the request";
    wait_closed();
    // No login step: the device checks the old password in the request.
    EXPECT_EQ(commands(), std::vector<bytes>{sim::payload(15, payload)});
    EXPECT_EQ(wire(), framed(commands()));
    EXPECT_EQ(dev_.snapshot().password, "new-pw");

    std::copy(payload.begin(), payload.end(), data); // "old-pw" is no longer the password
    // The device now holds "new-pw", so the same payload fails the old-password check.
    const op_result refused = change_password(addr(), data, LINK_PORT, 2, &running_, options_);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.status, "更新密码,密码错误");

    port_.stop();
    std::copy(payload.begin(), payload.end(), data);
    // A connection failure still zeroes the buffer, as the check below shows.
    EXPECT_EQ(change_password(addr(), data, LINK_PORT, 2, &running_, options_).status, "更新密码TCP连接错误");
    EXPECT_EQ(bytes(data, data + sizeof data), bytes(sizeof data, 0));
}

TEST(PasswordTarget, OnlyAPlainDottedQuadIsATarget)
{
    struct target_case {
        const char* text;
        const char* refused; // null: accepted
        uint32_t addr;
    };
    const target_case cases[] = {
        {"", "Update Password Address info Error", 0},
        {"127.0.0.300", "更新密码IP地址错误", 0},
        {"127.0.0.9x", "更新密码IP地址错误", 0},
        {"127.0.0.9", nullptr, 0x7F000009},
    };
    for (const target_case& c : cases) {
        // a is reset on each pass, so an accepted case cannot inherit a previous address.
        uint32_t a = 0;
        const char* r = password_target(c.text, &a);
        // An empty string stands for null on both sides, so a refusal and an acceptance compare
        // unequal.
        EXPECT_EQ(r ? std::string(r) : "", c.refused ? std::string(c.refused) : "") << c.text;
        if (!c.refused) {
            EXPECT_EQ(a, c.addr);
        }
    }
}

TEST_F(ImageOps, LoginAsksTheCredentialsAndStopsOnAWrongPassword)
{
    dev_.edit([](sim::device_state& s) {
        s.password = "secret";
        s.image = valid_image("behind-login");
    });
    scripted_credentials right("secret");
    const image_read_result r = read_image(local_device(), &right, &running_, options_);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.status, "读取OK");
    EXPECT_EQ(right.asked, 1);
    EXPECT_EQ(right.statuses, std::vector<std::string>{"密码更新成功"});
    wait_closed();
    // Between the query and the read comes the login, code 17 with the password field.
    EXPECT_EQ(commands(), (std::vector<bytes>{QUERY_LOGIN, sim::payload(17, password_field("secret")), {6, 0, 0, 0}}));
    EXPECT_EQ(wire(), framed(commands()));

    scripted_credentials wrong("guess");
    const image_read_result w = read_image(local_device(), &wrong, &running_, options_);
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(w.status, "读取设备配置错误");
    EXPECT_EQ(wrong.statuses, std::vector<std::string>{"密码更新错误"});
    wait_closed();
    const std::vector<bytes> cmds = commands();
    // Five commands: three from the first read, then the query and the refused login. No read was
    // sent.
    ASSERT_EQ(cmds.size(), 5u) << "the read went out after a refused password";
    EXPECT_EQ(cmds[4], sim::payload(17, password_field("guess")));
}

TEST_F(ImageOps, FileCredentialsAnswerWithTheFilesFirstLine)
{
    dev_.edit([](sim::device_state& s) { s.password = "from-file"; });
    testsupport::temp_dir tmp;
    const auto path = tmp.path() / "pw";
    // The file's lines end in CR LF. Only "from-file" is sent, without the CR and without the
    // second line.
    std::ofstream(path, std::ios::binary) << "from-file\r\nignored\r\n";
    file_credentials creds(path.string());
    const op_result r = read_version(local_device(), &creds, &running_, options_);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(creds.statuses(), std::vector<std::string>{"密码更新成功"});
    EXPECT_EQ(dev_.snapshot().login_fields, std::vector<bytes>{password_field("from-file")});

    // A missing file is no answer: nothing is sent as a password.
    file_credentials none((tmp.path() / "missing").string());
    EXPECT_FALSE(read_version(local_device(), &none, &running_, options_).ok);
    // The field count is still 1: the missing file added no login.
    EXPECT_EQ(dev_.snapshot().login_fields.size(), 1u);
}

} // namespace
} // namespace opstest
