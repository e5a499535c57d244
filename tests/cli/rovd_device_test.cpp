// rovd read, show, diff, write and apply against simulated devices on
// their own loopback addresses, run as the real program: what each device
// holds afterwards, which commands it received, and the files written.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "config/device_config_layout.h"
#include "platform/files/files.h"
#include "tests/cli/device_frames.h"
#include "tests/cli/rovd_program.h"
#include "tests/link/link_sim_fixture.h"
#include "tests/sim/sim_fleet.h"

namespace clitest {
namespace {

// Command code that a simulated device logs for a configuration write; writes() counts it in a
// device's log, which tells a read-only run from one that wrote.
constexpr uint32_t CODE_WRITE_CONFIG = 5;

// Starts from the factory workspace and changes only the name, so two configs built here differ
// just in basic.device_name, and the diffs below show a single name line.
device_config named(const std::string& name)
{
    device_config cfg = factory_workspace().config;
    cfg.set_name(name);
    return cfg;
}

// Copies the bytes into a default config's raw array; std::copy does not check the destination, so
// the bytes must be no longer than raw.
device_config config_of(const sim::bytes& b)
{
    device_config cfg;
    std::copy(b.begin(), b.end(), cfg.raw.begin());
    return cfg;
}

class RovdDevices : public ::testing::Test {
protected:
    // Gives device i the name unit-i, so every device starts with a different image. An ASSERT
    // failing inside this void helper returns only from start, not from the calling test.
    void start(size_t n)
    {
        ASSERT_TRUE(devices.start(linktest::current_test_key(), n)) << "no loopback addresses free";
        for (size_t i = 0; i < n; ++i)
            devices[i].dev.edit([&](sim::device_state& s) { s.image = bytes_of(named("unit-" + std::to_string(i))); });
    }
    // Takes a fresh snapshot each call, so it shows what the device holds after the rovd run just
    // before.
    device_config held(size_t i) { return config_of(devices[i].dev.snapshot().image); }
    // The count covers every run since start, not only the last one, so a second write to the same
    // device makes it 2.
    int writes(size_t i)
    {
        const auto c = devices.codes(i);
        return static_cast<int>(std::count(c.begin(), c.end(), CODE_WRITE_CONFIG));
    }
    std::string addr(size_t i) { return devices[i].address; }
    // Environments without a password source, so no test reads the caller's.
    static std::vector<std::string> no_password(std::vector<std::string> env = {})
    {
        // An empty ROVD_PASSWORD counts as no password, as the "none and no terminal" case further
        // down shows; the caller's own entries stay ahead of it.
        env.push_back("ROVD_PASSWORD=");
        return env;
    }

    // Each test gets its own directory, so file names may repeat across tests.
    testsupport::temp_dir dir;
    sim::fleet devices;
};

TEST_F(RovdDevices, ReadWritesTheDeviceImageToADevFile)
{
    start(1);
    const auto out = dir.path() / "unit.dev";
    const auto r = rovd({"read", addr(0), "-o", out.string()}, no_password());
    ASSERT_EQ(r.status, 0) << r.err;
    // Standard output carries only the written path and a newline; the device's messages go to
    // standard error.
    EXPECT_EQ(r.out, out.string() + "\n");
    EXPECT_NE(r.err.find("读取OK"), std::string::npos) << r.err;
    // The file holds the device image byte for byte.
    EXPECT_EQ(read_dev(out).raw, held(0).raw);
    EXPECT_EQ(writes(0), 0);

    // No device there: the operation's own text, exit status 1, no file.
    const auto none = dir.path() / "none.dev";
    // Nothing answers at the address any more, though the device's state is kept, so held(0) still
    // works.
    devices[0].port.stop();
    const auto f = rovd({"read", addr(0), "-o", none.string()}, no_password());
    EXPECT_EQ(f.status, 1);
    EXPECT_NE(f.err.find(addr(0) + ": 读取设备配置错误"), std::string::npos) << f.err;
    // A failed read leaves no partial or empty file behind.
    EXPECT_FALSE(std::filesystem::exists(none));
}

TEST_F(RovdDevices, ShowAndDiffReadAddressesAsSources)
{
    start(3);
    // Device 2 now holds exactly what named("unit-0") built for device 0, so diff of 0 and 2 finds
    // nothing.
    devices[2].dev.edit([&](sim::device_state& s) { s.image = bytes_of(named("unit-0")); });
    const auto show = rovd({"show", addr(1)}, no_password());
    ASSERT_EQ(show.status, 0) << show.err;
    EXPECT_NE(show.out.find("basic.device_name: unit-1\n"), std::string::npos);

    // Equal sources: exit 0 and no output at all.
    const auto equal = rovd({"diff", addr(0), addr(2)}, no_password());
    EXPECT_EQ(equal.status, 0) << equal.err;
    EXPECT_EQ(equal.out, "");
    // Exit 1 means a difference was found; each line reads first source -> second source, in
    // argument order.
    const auto differ = rovd({"diff", addr(0), addr(1)}, no_password());
    EXPECT_EQ(differ.status, 1) << differ.err;
    EXPECT_EQ(differ.out, "basic.device_name: unit-0 -> unit-1\n");
    const auto file = write_dev(dir.path() / "f.dev", named("from-file"));
    // A .dev file and a device address can be mixed as the two sources; --json changes only the
    // output form.
    const auto mixed = rovd({"diff", file.string(), addr(1), "--json"}, no_password());
    EXPECT_EQ(mixed.status, 1);
    EXPECT_EQ(mixed.out, "{\"equal\": false, \"differences\": [\n{\"name\": \"basic.device_name\", \"old\": "
                         "\"from-file\", \"new\": \"unit-1\"}\n]}\n");
    // Neither show nor diff sends a write, whatever the result.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(writes(i), 0);
    // A device that cannot be read is an error of diff, not a difference.
    devices[1].port.stop();
    // Exit 2 keeps an error apart from a difference, which is 1.
    EXPECT_EQ(rovd({"diff", addr(0), addr(1)}, no_password()).status, 2);
}

TEST_F(RovdDevices, WriteDryRunShowsTheChangesAndWritesNothing)
{
    start(1);
    device_config want = named("line-4");
    // The old value in the expected output is the factory address, untouched by named().
    want.set_ipv4(CFG_IP_ADDR, 127, 0, 0, 44);
    const auto file = write_dev(dir.path() / "line4.dev", want);
    const device_config before = held(0);
    // --dry-run prints the changes in the same form as diff and stops before writing.
    const auto r = rovd({"write", addr(0), file.string(), "--dry-run"}, no_password());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "basic.device_name: unit-0 -> line-4\nwan.ip_address: 192.168.2.98 -> 127.0.0.44\n");
    EXPECT_EQ(writes(0), 0);
    EXPECT_EQ(held(0).raw, before.raw);
}

TEST_F(RovdDevices, WriteWithYesWritesAndVerifies)
{
    // Two devices, so the test can check that only the addressed one is written.
    start(2);
    const device_config want = named("written");
    const auto file = write_dev(dir.path() / "w.dev", want);
    const auto r = rovd({"write", addr(1), file.string(), "--yes"}, no_password());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "basic.device_name: unit-1 -> written\n");
    EXPECT_NE(r.err.find("更新设备成功"), std::string::npos) << r.err;
    // The device now holds the file's bytes exactly.
    EXPECT_EQ(held(1).raw, want.raw);
    EXPECT_EQ(writes(1), 1);
    // Read, write, read back: nothing else.
    std::vector<uint32_t> cmds;
    // Code 16 is dropped before comparing, so the check below is only about the order of the other
    // commands.
    for (uint32_t c : devices.codes(1))
        if (c != 16)
            cmds.push_back(c);
    EXPECT_EQ(cmds, (std::vector<uint32_t>{6, 5, 6}));
    EXPECT_EQ(writes(0), 0);

    // Again: the device holds the file already and is not written twice.
    const auto again = rovd({"write", addr(1), file.string(), "--yes"}, no_password());
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(writes(1), 1);
}

// Names that no ANSI code page holds whole (Chinese, Cyrillic, an emoji):
// rovd takes them from its command line as UTF-8, writes and reads the
// files they name, and prints them as given; the password file's name too,
// and a password from the environment.
TEST_F(RovdDevices, FileNamesOutsideTheCodePageReadWriteAndShow)
{
    start(1);
    // Every login to this device now needs this password.
    devices[0].dev.edit([](sim::device_state& s) { s.password = "s3cret"; });
    // The name is built as a UTF-8 string and passed as given, while the file checks go through
    // utf8_path.
    const std::string read_name = path_utf8(dir.path()) + "/设备配置 Тест 🔧.dev";
    const std::string pw = path_utf8(write_password_file(dir.path() / utf8_path("密码"), "s3cret\n"));
    const auto r = rovd({"read", addr(0), "-o", read_name, "--password-file", pw}, no_password());
    ASSERT_EQ(r.status, 0) << r.err;
    // Standard output echoes the name exactly as it was given.
    EXPECT_EQ(r.out, read_name + "\n");
    EXPECT_EQ(read_dev(utf8_path(read_name)).raw, held(0).raw);

    const device_config want = named("写入的");
    const auto file = write_dev(dir.path() / utf8_path("线路四.dev"), want);
    const auto w = rovd({"write", addr(0), path_utf8(file), "--yes", "--password-file", pw}, no_password());
    ASSERT_EQ(w.status, 0) << w.err;
    EXPECT_EQ(w.out, "basic.device_name: unit-0 -> 写入的\n");
    EXPECT_EQ(held(0).raw, want.raw);

    // Read again over the file: replaced, and shown with the new name.
    ASSERT_EQ(rovd({"read", addr(0), "-o", read_name, "--password-file", pw}, no_password()).status, 0);
    const auto show = rovd({"show", read_name, "--json"}, no_password());
    ASSERT_EQ(show.status, 0) << show.err;
    // The JSON output names the source file, with its name intact.
    EXPECT_NE(show.out.find("设备配置 Тест 🔧.dev\", \"fields\": ["), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("\"value\": \"写入的\"}"), std::string::npos) << show.out;
    // A password outside the code page, from the environment.
    devices[0].dev.edit([](sim::device_state& s) { s.password = "пароль密码"; });
    // The environment here holds only this entry, so the password can come from nowhere else.
    ASSERT_EQ(rovd({"read", addr(0), "-o", read_name}, {"ROVD_PASSWORD=пароль密码"}).status, 0);
    const auto missing = rovd({"show", path_utf8(dir.path()) + "/没有.dev"}, no_password());
    // A missing source file is an error, status 2, and the message ends with the name as given.
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("/没有.dev: no such file\n"), std::string::npos) << missing.err;
}

TEST_F(RovdDevices, WriteWithoutYesAndNoTerminalRefusesBeforeTouchingTheDevice)
{
    start(1);
    const auto file = write_dev(dir.path() / "w.dev", named("never"));
    // No --yes and no terminal to ask on, so rovd must refuse.
    const auto r = rovd({"write", addr(0), file.string()}, no_password());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--yes"), std::string::npos) << r.err;
    // Not even a login or read reaches the device: the refusal comes first.
    EXPECT_TRUE(devices.codes(0).empty());
    EXPECT_EQ(held(0).name(), "unit-0");
}

TEST_F(RovdDevices, WriteWhoseReadBackDiffersFails)
{
    start(1);
    // The simulated device alters the byte at offset 1000 of what it is sent; the last check below
    // shows it is flipped with XOR 0xFF.
    devices[0].dev.edit([](sim::device_state& s) { s.corrupt_write_at = 1000; });
    const device_config want = named("corrupted");
    const auto file = write_dev(dir.path() / "c.dev", want);
    const auto r = rovd({"write", addr(0), file.string(), "--yes"}, no_password());
    EXPECT_EQ(r.status, 1) << r.err;
    // The device's own "updated" is not the last word: the run ends saying
    // the write failed.
    const std::string a = "rovd: " + addr(0) + ": ";
    // These three lines must close standard error in this order: the device's own success text,
    // the mismatch, then the verdict.
    const std::string tail = a + "更新设备成功\n" + a +
                             "the device does not hold the image written: 1 bytes differ, the first at offset 1000\n" +
                             a + "the write failed verification\n";
    // Checked first, so substr below cannot start before the beginning of the string.
    ASSERT_GE(r.err.size(), tail.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << r.err;
    // A single write: a failed verification is not retried.
    EXPECT_EQ(writes(0), 1);
    const device_config got = held(0);
    EXPECT_NE(got.raw, want.raw);
    EXPECT_EQ(got.raw[1000], static_cast<uint8_t>(want.raw[1000] ^ 0xFF));
}

TEST_F(RovdDevices, LoginPasswordFromFileOrEnvironmentNeverFromArguments)
{
    start(1);
    devices[0].dev.edit([](sim::device_state& s) { s.password = "s3cret"; });
    const auto pwfile = dir.path() / "pw";
    write_password_file(pwfile, "s3cret\n");
    // Expected login field: 32 bytes, the 6 password characters followed by zeros, e.g. s3cret and
    // 26 zero bytes.
    sim::bytes field(32, 0);
    std::copy_n("s3cret", 6, field.begin());
    struct pw_case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> env;
        int status;
        const char* err_has;
    };
    const auto out = (dir.path() / "o.dev").string();
    const pw_case cases[] = {
        {"file", {"read", addr(0), "-o", out, "--password-file", pwfile.string()}, no_password(), 0, "密码更新成功"},
        {"environment", {"read", addr(0), "-o", out}, {"ROVD_PASSWORD=s3cret"}, 0, "密码更新成功"},
        {"wrong", {"read", addr(0), "-o", out}, {"ROVD_PASSWORD=other"}, 1, "密码更新错误"},
        {"none and no terminal", {"read", addr(0), "-o", out}, no_password(), 1, "--password-file FILE or ROVD_PASSWORD"},
    };
    for (const pw_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed before each case, so the exists check below sees only this run's output.
        std::filesystem::remove(out);
        // Logins before the run; a successful run must add exactly one.
        const size_t logins = devices[0].dev.snapshot().login_fields.size();
        const auto r = rovd(c.args, c.env);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
        EXPECT_EQ(std::filesystem::exists(out), c.status == 0);
        const auto fields = devices[0].dev.snapshot().login_fields;
        if (c.status == 0) {
            ASSERT_EQ(fields.size(), logins + 1);
            EXPECT_EQ(fields.back(), field);
        }
        // Checked in every case, the failing ones too.
        EXPECT_EQ(r.err.find("s3cret"), std::string::npos) << "the password is never shown";
    }
    // A password given as an argument is rejected outright with status 2.
    EXPECT_EQ(rovd({"read", addr(0), "-o", out, "--password=s3cret"}).status, 2);
}

TEST_F(RovdDevices, ApplyToEightDevicesTwoRefusingThePassword)
{
    start(8);
    // Devices 2 and 5 want another password than the file gives; 6 and 7
    // want the file's.
    for (size_t i : {2u, 5u})
        devices[i].dev.edit([](sim::device_state& s) { s.password = "not-this"; });
    for (size_t i : {6u, 7u})
        devices[i].dev.edit([](sim::device_state& s) { s.password = "pw-ok"; });
    const auto pwfile = dir.path() / "pw";
    write_password_file(pwfile, "pw-ok\n");
    const device_config tmpl = named("tp"); // shorter than every new name: the store leaves the bytes behind its NUL
    const auto tmpl_file = write_dev(dir.path() / "template.dev", tmpl);
    // The header ends with LF and each row with CRLF, so both line ends must be accepted; each
    // name cell is quoted because it holds a comma, e.g. row 3 reads addr,"line,3",127.0.0.103.
    std::string csv = "address,basic.device_name,wan.ip_address\n";
    for (size_t i = 0; i < 8; ++i)
        csv += addr(i) + ",\"line," + std::to_string(i) + "\",127.0.0." + std::to_string(100 + i) + "\r\n";
    const auto targets = dir.path() / "targets.csv";
    std::ofstream(targets, std::ios::binary) << csv;

    // With --jobs 4, the eight devices are handled up to four at a time, and the output is still
    // checked per device.
    const auto r = rovd({"apply", tmpl_file.string(), targets.string(), "--jobs", "4", "--yes", "--password-file",
                         pwfile.string()},
                        no_password());
    // Status 1 because two devices failed while the other six were written.
    EXPECT_EQ(r.status, 1) << r.err;
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const bool refuses = i == 2 || i == 5;
        // Expected image: the template with the row's name and address, also keeping the template
        // bytes left behind the name's NUL.
        device_config want = tmpl;
        want.set_name("line," + std::to_string(i));
        want.set_ipv4(CFG_IP_ADDR, 127, 0, 0, static_cast<uint8_t>(100 + i));
        if (refuses) {
            EXPECT_EQ(held(i).name(), "unit-" + std::to_string(i));
            EXPECT_EQ(writes(i), 0);
            EXPECT_NE(r.err.find(addr(i) + ": 密码更新错误"), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(held(i).raw, want.raw);
            EXPECT_EQ(writes(i), 1);
        }
        // One summary line per device.
        const std::string line_start = "\n" + addr(i) + " ";
        // The search starts after the first "address " heading, so only lines after it can match.
        const size_t at = r.out.find(line_start, r.out.find("address "));
        ASSERT_NE(at, std::string::npos) << r.out;
        // Cuts out the line without its leading or trailing newline.
        const std::string line = r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
        EXPECT_NE(line.find(refuses ? " failed " : " written "), std::string::npos) << line;
        const size_t diff_line = r.out.find(addr(i) + " basic.device_name: unit-" + std::to_string(i) + " -> line," +
                                            std::to_string(i) + "\n");
        // A device that refuses the login is never read, so it has no changes to show.
        EXPECT_EQ(diff_line == std::string::npos, refuses) << r.out;
    }
}

TEST_F(RovdDevices, ApplyLeavesOutARowWithARefusedValueAndChecksItsFile)
{
    start(2);
    const auto tmpl_file = write_dev(dir.path() / "t.dev", named("t"));
    const auto targets = dir.path() / "t.csv";
    // Row 1 gives a value for wan.ip_mode that is refused; row 2 gives one that is accepted.
    std::ofstream(targets) << "address,wan.ip_mode\n" << addr(0) << ",Static\n" << addr(1) << ",StaticIP\n";
    const auto r = rovd({"apply", tmpl_file.string(), targets.string(), "--yes", "--json"}, no_password());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("line 2: wan.ip_mode: "), std::string::npos) << r.err;
    // The refused row is left out entirely: its device gets no command.
    EXPECT_TRUE(devices.codes(0).empty());
    // The accepted value is stored as 1 at CFG_IP_MODE.
    EXPECT_EQ(held(1).raw[CFG_IP_MODE], 1);
    EXPECT_NE(r.out.find("\"result\": \"refused\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"result\": \"written\""), std::string::npos) << r.out;

    struct bad_case {
        std::string csv;
        const char* err_has;
    };
    // Each of these files fails as a whole with status 2, and no device is contacted, as the check
    // after the loop confirms.
    const bad_case bad[] = {
        {"ip,basic.device_name\n" + addr(0) + ",x\n", "the header row must begin with the column address"},
        {"address,basic.nothing\n" + addr(0) + ",x\n", "no field named basic.nothing"},
        {"address,basic.device_name\n" + addr(0) + ",x,y\n", "line 2: 3 cells"},
        {"address,basic.device_name\n" + addr(0) + ",x\n" + addr(0) + ",y\n", "is named twice"},
        {"address,basic.device_name\n10.0.0.300,x\n", "not an IPv4 address"},
        {"address,basic.device_name\n" + addr(0) + ",\"x\n", "a quoted cell does not end"},
        {"address,basic.device_name\n", "no device rows"},
        {"address\n" + std::string(size_t{1} << 20, '\n'), "larger than 1 MiB"},
    };
    for (const bad_case& c : bad) {
        SCOPED_TRACE(c.err_has);
        // Truncated on each case so nothing from the previous file is left behind.
        std::ofstream(targets, std::ios::binary | std::ios::trunc) << c.csv;
        const auto b = rovd({"apply", tmpl_file.string(), targets.string(), "--yes"}, no_password());
        EXPECT_EQ(b.status, 2);
        EXPECT_NE(b.err.find(c.err_has), std::string::npos) << b.err;
    }
    EXPECT_TRUE(devices.codes(0).empty());
    EXPECT_EQ(rovd({"apply", tmpl_file.string(), targets.string(), "--jobs", "65"}).status, 2);
}

} // namespace
} // namespace clitest
