// rovd version, reboot and passwd against simulated devices on their own
// loopback addresses, run as the real program: what each device received
// and what rovd made of its answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "tests/cli/device_frames.h"
#include "tests/cli/rovd_program.h"
#include "tests/link/link_sim_fixture.h"
#include "tests/sim/sim_fleet.h"
#include "tests/system_support.h"

namespace clitest {
namespace {

// Request code of the login query. devices.codes lists it first whenever rovd asks a device about
// its login before the operation.
constexpr uint32_t CODE_QUERY_LOGIN = 16;

// Sets ROVD_PASSWORD to an empty value, which rovd takes as no password given; the "no old
// password" refusal below depends on this.
std::vector<std::string> no_password(std::vector<std::string> env = {})
{
    env.push_back("ROVD_PASSWORD=");
    return env;
}

// Every frame device i received, on every connection, in order.
std::vector<sim::bytes> frames_of(sim::fleet& f, size_t i) { return f[i].rec.frames(); }

class RovdSmallCommands : public ::testing::Test {
protected:
    // Brings up n simulated devices, each on its own loopback address keyed to the running test.
    // The only failure reported is a lack of free addresses.
    void start(size_t n) { ASSERT_TRUE(devices.start(linktest::current_test_key(), n)) << "no loopback addresses free"; }
    std::string addr(size_t i) { return devices[i].address; }
    // Writes into the test's temporary directory. Files made here are accepted as they stand,
    // because the open-file test must add read bits itself before rovd refuses one.
    std::filesystem::path file_with(const std::string& name, const std::string& text)
    {
        return write_password_file(dir.path() / name, text);
    }
    // The table line of one address.
    static std::string row_of(const std::string& out, const std::string& address)
    {
        const size_t at = out.find("\n" + address + " ");
        if (at == std::string::npos)
            return {};
        // If no newline follows, find returns npos, the length wraps to a huge value, and substr
        // takes the rest of the text.
        return out.substr(at + 1, out.find('\n', at + 1) - at - 1);
    }

    testsupport::temp_dir dir;
    sim::fleet devices;
};

TEST_F(RovdSmallCommands, VersionOfSeveralDevicesWithOneFailing)
{
    start(4);
    // This version text holds a printf directive and an ESC byte. Its row must show "%s" literally
    // and the escape as the four characters "\x1b".
    devices[1].dev.edit([](sim::device_state& s) { s.version = "RK7300 V2.1.4 %s\x1b[2J"; });
    // With the listener stopped, device 3's connect fails: its row says so, and the whole run
    // exits 1.
    devices[3].port.stop(); // nobody there
    // Four devices with --jobs 3, so at least one device waits for a free worker.
    const auto r = rovd({"version", addr(0), addr(1), addr(2), addr(3), "--jobs", "3"}, no_password());
    EXPECT_EQ(r.status, 1) << r.err;
    // substr(16) drops the address column, which is padded to 16 characters (see row below). What
    // remains is the mac "-", the result and the version.
    EXPECT_EQ(row_of(r.out, addr(0)).substr(16), "-                 ok        RK7300 V1.0.0");
    // The device's text is shown as it stands, its control characters not.
    EXPECT_EQ(row_of(r.out, addr(1)).substr(16), "-                 ok        RK7300 V2.1.4 %s\\x1b[2J");
    EXPECT_NE(row_of(r.out, addr(3)).find(" failed    读取固件版本失败"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(addr(3) + ": 读取固件版本失败"), std::string::npos) << r.err;
    // Each reachable device saw only the login query, then request 13. Device 3 is left out
    // because it received nothing.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(devices.codes(i), (std::vector<uint32_t>{CODE_QUERY_LOGIN, 13})) << i;

    const auto ok = rovd({"version", addr(0), "--json"}, no_password());
    EXPECT_EQ(ok.status, 0) << ok.err;
    // JSON output: a single device, mac null, with ok true both for the run and for the device.
    EXPECT_EQ(ok.out, "{\"ok\": true, \"devices\": [\n{\"address\": \"" + addr(0) +
                          "\", \"mac\": null, \"ok\": true, \"version\": \"RK7300 V1.0.0\"}\n]}\n");
    // A missing address and an octet above 255 are both usage errors, with exit status 2.
    EXPECT_EQ(rovd({"version"}).status, 2);
    EXPECT_EQ(rovd({"version", "127.0.0.300"}).status, 2);
}

// A refused login is what a device's row says, not the operation's text
// that follows it; standard error has both, in order.
TEST_F(RovdSmallCommands, VersionWhoseLoginIsRefusedSaysSo)
{
    start(2);
    devices[0].dev.edit([](sim::device_state& s) { s.password = "pw"; });
    devices[1].dev.edit([](sim::device_state& s) { s.password = "pw"; });
    const std::string a = addr(0), b = addr(1);
    // Builds the expected table line: address padded to 16 columns, "-" for the mac, then the
    // result column and the text.
    auto row = [](const std::string& address, const std::string& text) {
        return address + std::string(16 - address.size(), ' ') + "-                 failed    " + text;
    };
    // --jobs 1 keeps this to one worker. Standard error holds the login refusal, then the version
    // failure that follows it, in that order.
    const auto r = rovd({"version", a, "--jobs", "1"}, {"ROVD_PASSWORD=wrong"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "address         mac               result    version\n" + row(a, "密码更新错误") + "\n");
    EXPECT_EQ(r.err, "rovd: " + a + ": 密码更新错误\nrovd: " + a + ": 读取固件版本失败\n");
    const auto en = rovd({"version", a, "--lang", "en"}, {"ROVD_PASSWORD=wrong"});
    EXPECT_EQ(row_of(en.out, a), row(a, "Password refused")) << en.out;
    const auto json = rovd({"version", a, "--json"}, {"ROVD_PASSWORD=wrong"});
    EXPECT_EQ(json.out, "{\"ok\": false, \"devices\": [\n{\"address\": \"" + a +
                            "\", \"mac\": null, \"ok\": false, \"status\": \"密码更新错误\", \"status_code\": \"login_refused\"}\n]}\n");
    // In English the text is English, its code the same.
    const auto json_en = rovd({"version", a, "--json", "--lang", "en"}, {"ROVD_PASSWORD=wrong"});
    EXPECT_EQ(json_en.out, "{\"ok\": false, \"devices\": [\n{\"address\": \"" + a +
                               "\", \"mac\": null, \"ok\": false, \"status\": \"Password refused\", \"status_code\": \"login_refused\"}\n]}\n");
    // No password to give: the row says where one comes from.
    const auto none = rovd({"version", b}, no_password());
    EXPECT_EQ(row_of(none.out, b),
              row(b, "the device asks for a password: give it with --password-file FILE or ROVD_PASSWORD"))
        << none.out;
    EXPECT_EQ(devices.codes(1), (std::vector<uint32_t>{CODE_QUERY_LOGIN})) << "no password was tried";
}

TEST_F(RovdSmallCommands, RebootWithYesRestartsEachDeviceOnce)
{
    start(2);
    // Device 1 answers the restart with 0, which rovd reports as a failure. The simulator still
    // counts the restart.
    devices[1].dev.edit([](sim::device_state& s) { s.restart_answer = 0; });
    const auto r = rovd({"reboot", addr(0), addr(1), "--yes"}, no_password());
    EXPECT_EQ(r.status, 1) << r.err;
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(devices[i].dev.snapshot().restarts, 1);
        // The login question, then the restart command alone.
        EXPECT_EQ(frames_of(devices, i), (std::vector<sim::bytes>{code_frame(CODE_QUERY_LOGIN), code_frame(CODE_RESTART)}));
    }
    EXPECT_NE(row_of(r.out, addr(0)).find(" restarted 重新启动成功"), std::string::npos) << r.out;
    EXPECT_NE(row_of(r.out, addr(1)).find(" failed    重新启动失败"), std::string::npos) << r.out;
}

TEST_F(RovdSmallCommands, RebootWithoutYesAndNoTerminalSendsNothing)
{
    start(1);
    // Without --yes and with no terminal to ask on, rovd refuses with status 2 before any
    // connection is made.
    const auto r = rovd({"reboot", addr(0)}, no_password());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("give --yes"), std::string::npos) << r.err;
    EXPECT_EQ(devices[0].rec.conn_count(), 0u) << "the device was contacted";
    EXPECT_EQ(devices[0].dev.snapshot().restarts, 0);
}

TEST_F(RovdSmallCommands, PasswdSendsOldNewAndNewAgainInTheirFields)
{
    start(1);
    devices[0].dev.edit([](sim::device_state& s) { s.password = "old-pw"; });
    const auto old_file = file_with("old", "old-pw\n");
    // Only the first line of the file is used, and its trailing "\r\n" is stripped, as the
    // expected bytes "brand-new-pw" below show.
    const auto new_file = file_with("new", "brand-new-pw\r\nignored line\n");
    const auto r = rovd({"passwd", addr(0), "--password-file", old_file.string(), "--new-password-file",
                         new_file.string()},
                        no_password());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(addr(0) + ": 更新密码成功"), std::string::npos) << r.err;
    const auto st = devices[0].dev.snapshot();
    ASSERT_EQ(st.password_changes.size(), 1u);
    // password_change_bytes lays out the request's fields: old password, new password, new
    // password again.
    EXPECT_EQ(st.password_changes[0], password_change_bytes("old-pw", "brand-new-pw", "brand-new-pw"));
    EXPECT_EQ(st.password, "brand-new-pw");
    // No login first: the device checks the old password inside the request.
    EXPECT_EQ(devices.codes(0), (std::vector<uint32_t>{15}));
    // Neither password may appear anywhere in rovd's output or error text.
    for (const char* secret : {"old-pw", "brand-new-pw"}) {
        EXPECT_EQ(r.err.find(secret), std::string::npos) << "a password was shown";
        EXPECT_EQ(r.out.find(secret), std::string::npos) << "a password was shown";
    }
}

// A device without a password takes the empty old one: with none given and
// no terminal, rovd asks the device (the login's query) and sends it.
TEST_F(RovdSmallCommands, PasswdOnADeviceWithoutAPasswordNeedsNoOldOne)
{
    start(1);
    const auto new_file = file_with("new", "first-pw\n");
    const auto r = rovd({"passwd", addr(0), "--new-password-file", new_file.string()}, no_password());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "rovd: " + addr(0) + ": 更新密码成功\n");
    const auto st = devices[0].dev.snapshot();
    ASSERT_EQ(st.password_changes.size(), 1u);
    EXPECT_EQ(st.password_changes[0], password_change_bytes("", "first-pw", "first-pw"));
    EXPECT_EQ(st.password, "first-pw");
    // Unlike the previous test, the login query comes first here. It is how rovd learns the device
    // has no password, before it sends the change with an empty old one.
    EXPECT_EQ(devices.codes(0), (std::vector<uint32_t>{CODE_QUERY_LOGIN, 15}));
}

TEST_F(RovdSmallCommands, PasswdRefusals)
{
    start(1);
    devices[0].dev.edit([](sim::device_state& s) { s.password = "old-pw"; });
    const std::string old_file = file_with("old", "old-pw\n").string();
    const std::string wrong_old = file_with("wrong", "not-it\n").string();
    const std::string fresh = file_with("new", "fresh\n").string();
    // 32 bytes, one over the 31-byte limit.
    const std::string too_long = file_with("long", std::string(32, 'x') + "\n").string();
    // A file holding only a newline yields an empty password.
    const std::string empty = file_with("empty", "\n").string();
    // This path is never created, so reading it fails.
    const std::string none = (dir.path() / "missing").string();
    struct refusal {
        const char* what;
        std::vector<std::string> args;
        int status;
        size_t changes_sent;
        const char* err_has;
    };
    const std::string a = addr(0);
    const refusal cases[] = {
        {"wrong old password", {a, "--password-file", wrong_old, "--new-password-file", fresh}, 1, 1, "更新密码,密码错误"},
        {"no new password file", {a, "--password-file", old_file, "--new-password-file", none}, 2, 0, "cannot read"},
        {"new password over 31 bytes", {a, "--password-file", old_file, "--new-password-file", too_long}, 2, 0, "1 to 31 bytes"},
        {"empty new password", {a, "--password-file", old_file, "--new-password-file", empty}, 2, 0, "is empty"},
        {"no terminal to ask on", {a, "--password-file", old_file}, 2, 0, "--new-password-file FILE"},
        {"no old password", {a, "--new-password-file", fresh}, 2, 0, "--password-file FILE or ROVD_PASSWORD"},
        {"not an address", {"127.0.0", "--password-file", old_file, "--new-password-file", fresh}, 2, 0, "更新密码IP地址错误"},
        {"two devices", {a, a, "--password-file", old_file, "--new-password-file", fresh}, 2, 0, "usage"},
        {"new password in the arguments", {a, "--new-password=fresh"}, 2, 0, "--new-password"},
    };
    // Running total of change requests the device should have received. Only the
    // wrong-old-password case reaches the device; every other case is refused before a connection.
    // The total therefore stays at 1 from the first case on.
    size_t sent = 0;
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{"passwd"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = rovd(args, no_password());
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
        sent += c.changes_sent;
        EXPECT_EQ(devices[0].dev.snapshot().password_changes.size(), sent);
    }
    // The refused change left the device's password unchanged.
    EXPECT_EQ(devices[0].dev.snapshot().password, "old-pw");
    // Nobody on the port: the connect fails with the command's own text.
    devices[0].port.stop();
    const auto gone = rovd({"passwd", a, "--password-file", old_file, "--new-password-file", fresh}, no_password());
    // A failed connection is an operation failure (status 1), unlike the usage refusals above
    // (status 2).
    EXPECT_EQ(gone.status, 1);
    EXPECT_NE(gone.err.find("更新密码TCP连接错误"), std::string::npos) << gone.err;
}

// A password file others can read is refused as the command starts: exit
// status 2, once, and no device is contacted (none received a byte), for
// every command that takes one.
TEST_F(RovdSmallCommands, AnOpenPasswordFileIsRefusedBeforeAnyDeviceIsContacted)
{
    // Needs POSIX file modes; elsewhere the test is skipped.
    if (!testsupport::posix_file_modes())
        GTEST_SKIP() << "files have no POSIX modes here";
    start(2);
    const std::string open_pw = file_with("open", "secret\n").string();
    // Adding others_read is what makes the file "open" in rovd's eyes.
    std::filesystem::permissions(open_pw, std::filesystem::perms::others_read, std::filesystem::perm_options::add);
    const std::string good_pw = file_with("good", "fresh\n").string();
    // A settings file for write and apply, built from the factory configuration.
    const std::string dev = write_dev(dir.path() / "t.dev", factory_workspace().config).string();
    const std::string csv = (dir.path() / "t.csv").string();
    // The CSV names both devices, so apply would reach both if it were not refused.
    std::ofstream(csv) << "address,basic.device_name\n" << addr(0) << ",a\n" << addr(1) << ",b\n";
    std::filesystem::create_directories(dir.path() / "patch");
    std::ofstream(dir.path() / "patch" / "list.txt") << "reboot\r\n";
    const std::string out = (dir.path() / "r.dev").string();
    // One case for every command that takes --password-file. Each gets the open file appended
    // after its own arguments.
    const std::vector<std::vector<std::string>> cases = {
        {"read", addr(0), "-o", out},
        {"show", addr(0)},
        {"write", addr(0), dev, "--yes"},
        {"apply", dev, csv, "--yes"},
        {"inventory", addr(0), addr(1)},
        {"version", addr(0), addr(1)},
        {"reboot", addr(0), addr(1), "--yes"},
        {"patch", (dir.path() / "patch").string(), "list.txt", addr(0), addr(1)},
        {"passwd", addr(0), "--new-password-file", good_pw},
    };
    for (std::vector<std::string> args : cases) {
        SCOPED_TRACE(args[0]);
        args.insert(args.end(), {"--password-file", open_pw});
        const auto r = rovd(args, no_password());
        EXPECT_EQ(r.status, 2) << r.err;
        const std::string told = "the password file " + open_pw + " may be read by others";
        const size_t at = r.err.find(told);
        EXPECT_NE(at, std::string::npos) << r.err;
        // Searching again from at + 1 checks that the refusal appears exactly once.
        EXPECT_EQ(r.err.find(told, at + 1), std::string::npos) << "told more than once: " << r.err;
        EXPECT_EQ(r.out, "");
        // Neither device recorded a single connection, for any command.
        for (size_t i = 0; i < 2; ++i)
            EXPECT_EQ(devices[i].rec.conn_count(), 0u) << "device " << i << " was contacted";
    }
    // read's output file was never created.
    EXPECT_FALSE(std::filesystem::exists(out));
    // The new password's file alike.
    std::filesystem::permissions(good_pw, std::filesystem::perms::group_read, std::filesystem::perm_options::add);
    const std::string own = file_with("own", "secret\n").string();
    // The old-password file is fine here; only the new one is open, and it alone is named in the
    // refusal.
    const auto r = rovd({"passwd", addr(0), "--password-file", own, "--new-password-file", good_pw}, no_password());
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("the password file " + good_pw + " may be read by others"), std::string::npos) << r.err;
    EXPECT_EQ(devices[0].rec.conn_count(), 0u);
}

} // namespace
} // namespace clitest
