// rovd patch against simulated devices on their own loopback addresses, run
// as the real program: what each device received (every file byte, the
// shell lines, the restart), the per-device logs, the summary table, the
// refusals of the list's lines and the stop by Ctrl-C.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tests/cli/device_frames.h"
#include "tests/cli/rovd_program.h"
#include "tests/link/link_sim_fixture.h"
#include "tests/sim/sim_fleet.h"
#include "tests/sim/sim_upload_faults.h"
#include "tests/spawned_program.h"
#include "tests/test_support.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t CODE_RUN_LINE = 7;
constexpr uint32_t CODE_FILE_START = 8;
constexpr uint32_t CODE_FILE_DATA = 9;
constexpr uint32_t CODE_FILE_END = 10;
constexpr uint32_t CODE_IMAGE_START = 18;

const char* OLD_VERSION = "RK7300 V1.0.0";
const char* NEW_VERSION = "RK7300 V1.1.0";

// A pattern with the frame codec's special bytes 0x7D..0x7F in it.
std::string pattern(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 2654435761u + seed) >> 11);
    return s;
}

using testsupport::read_file;

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

class RovdPatch : public ::testing::Test {
protected:
    void start(size_t n)
    {
        ASSERT_TRUE(devices.start(linktest::current_test_key(), n)) << "no loopback addresses free";
        for (size_t i = 0; i < n; ++i)
            devices[i].dev.edit([](sim::device_state& s) {
                s.version = OLD_VERSION;
                s.version_after_restart = NEW_VERSION;
            });
    }
    // The patch folder: files and the list file, each list line ended by CR LF.
    fs::path folder(const std::vector<std::string>& list_lines)
    {
        const fs::path f = dir.path() / "patch";
        fs::create_directories(f / "app");
        fs::create_directories(f / "lib");
        std::ofstream(f / "app" / "prog", std::ios::binary) << prog;
        std::ofstream(f / "lib" / "libx.so", std::ios::binary) << lib;
        std::string list_text;
        for (const std::string& l : list_lines)
            list_text += l + "\r\n";
        std::ofstream(f / "list.txt", std::ios::binary) << list_text;
        return f;
    }
    std::vector<std::string> addresses() const
    {
        std::vector<std::string> a;
        for (size_t i = 0; i < devices.size(); ++i)
            a.push_back(const_cast<sim::fleet&>(devices)[i].address);
        return a;
    }
    int count(size_t i, uint32_t code)
    {
        const auto c = devices.codes(i);
        return static_cast<int>(std::count(c.begin(), c.end(), code));
    }
    // The summary line of `address` on standard output.
    static std::string summary_line(const std::string& out, const std::string& address)
    {
        const size_t at = out.find("\n" + address + " ", out.find("address "));
        return at == std::string::npos ? std::string() : out.substr(at + 1, out.find('\n', at + 1) - at - 1);
    }

    const std::string prog = pattern(50000, 1); // 13 chunks of 4088 bytes
    const std::string lib = pattern(10000, 7);  // 3 chunks
    const std::vector<std::string> list = {
        "cp -f /mnt/udisk/app/prog /usr/bin/",
        "reboot",
        "cp -f /mnt/udisk/lib/libx.so /usr/lib/libx2.so",
        "chmod +x /usr/bin/prog",
    };
    testsupport::temp_dir dir;
    sim::fleet devices;
};

TEST_F(RovdPatch, TwelveDevicesFourAtOnceTwoFailingMidFile)
{
    start(12);
    // Device 3 drops the connection in the first file, device 8 in the second.
    devices[3].port.faults().add(sim::close_mid_file(5));
    devices[8].port.faults().add(sim::close_mid_file(14));
    // Each device takes a while to confirm the end, so the first four are
    // surely running side by side before any of them ends.
    for (size_t i = 0; i < 12; ++i) {
        sim::fault slow;
        slow.on_code = CODE_FILE_END;
        slow.delay_ms = 300;
        devices[i].port.faults().add(slow);
    }
    // Devices 10 and 11 ask for the password of the file: each of their
    // three connections logs in, and the summary still shows the run's end.
    for (size_t i : {10u, 11u})
        devices[i].dev.edit([](sim::device_state& s) { s.password = "pw-ok"; });
    const fs::path pwfile = dir.path() / "pw";
    write_password_file(pwfile, "pw-ok\n");
    const fs::path f = folder(list);
    const fs::path logs = dir.path() / "logs";
    std::vector<std::string> args{"patch", f.string(), "list.txt", "--password-file", pwfile.string()};
    const auto addr = addresses();
    args.insert(args.end(), addr.begin(), addr.end());
    for (const char* o : {"--jobs", "4", "--log"})
        args.push_back(o);
    args.push_back(logs.string());
    const auto r = rovd(args, {"ROVD_PASSWORD="});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1) << r.err;
    // The table's columns are as wide as their widest cell, two spaces apart:
    // the addresses', "result" and every "before -> after" of 30 characters.
    size_t address_width = 7;
    for (const std::string& a : addr)
        address_width = std::max(address_width, a.size());
    auto row = [&](const std::string& a, const std::string& result, const std::string& versions,
                   const std::string& status) {
        return a + std::string(address_width - a.size() + 2, ' ') + result + std::string(8 - result.size(), ' ') +
               versions + "  " + status;
    };

    for (size_t i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const sim::device_state s = devices[i].dev.snapshot();
        const bool fails = i == 3 || i == 8;
        const std::string line = summary_line(r.out, addr[i]);
        const std::string idx = std::to_string(i);
        if (fails) {
            EXPECT_EQ(s.restarts, 0);
            EXPECT_EQ(count(i, CODE_FILE_END), 0);
            ASSERT_FALSE(s.uploads.empty());
            const sim::upload& cut = s.uploads.back();
            EXPECT_LT(cut.data.size(), i == 3 ? prog.size() : lib.size());
            const std::string failed_line = i == 3 ? list[0] : list[2];
            const std::string failed_text =
                "device indx=" + idx + " Name=<" + addr[i] + "> file=<" + failed_line + "> failed";
            // Device 8 had passed the reboot line: its restart is still
            // asked for after the failure, on the connection it closed.
            EXPECT_EQ(line, row(addr[i], "failed", std::string(OLD_VERSION) + " -> " + OLD_VERSION,
                                i == 8 ? "LAN 发送错误" : failed_text))
                << r.out;
            // The log stops at the failing line.
            std::vector<std::string> want = {"start", std::string("version before: ") + OLD_VERSION};
            want.push_back(list[0] + (i == 3 ? " -> failed" : " -> ok"));
            if (i == 8) {
                want.push_back(list[1] + " -> ok");
                want.push_back(list[2] + " -> failed");
            }
            want.push_back(failed_text);
            if (i == 8)
                want.push_back("LAN 发送错误");
            want.push_back(std::string("version after: ") + OLD_VERSION);
            want.push_back("end: failed");
            EXPECT_EQ(lines_of(read_file(logs / (addr[i] + ".log"))), want);
        } else {
            EXPECT_EQ(s.restarts, 1);
            ASSERT_EQ(s.uploads.size(), 2u);
            EXPECT_EQ(s.uploads[0].path, "/usr/bin/prog");
            EXPECT_EQ(std::string(s.uploads[0].data.begin(), s.uploads[0].data.end()), prog);
            EXPECT_EQ(s.uploads[1].path, "/usr/lib/libx2.so");
            EXPECT_EQ(std::string(s.uploads[1].data.begin(), s.uploads[1].data.end()), lib);
            EXPECT_TRUE(s.uploads[1].ended);
            EXPECT_EQ(s.run_lines, std::vector<std::string>{"chmod +x /usr/bin/prog"});
            EXPECT_EQ(line, row(addr[i], "ok", std::string(OLD_VERSION) + " -> " + NEW_VERSION,
                                "device indx=" + idx + " Name=<" + addr[i] + "> OK"))
                << r.out;
            const bool login = i >= 10;
            EXPECT_EQ(s.login_fields.size(), login ? 3u : 0u);
            std::vector<std::string> want = {"start"};
            auto logged_in = [&] {
                if (login)
                    want.push_back("密码更新成功");
            };
            logged_in();
            want.push_back(std::string("version before: ") + OLD_VERSION);
            logged_in();
            for (const std::string& l : list)
                want.push_back(l + " -> ok");
            want.push_back("device indx=" + idx + " Name=<" + addr[i] + "> OK");
            logged_in();
            want.push_back(std::string("version after: ") + NEW_VERSION);
            want.push_back("end: ok");
            EXPECT_EQ(lines_of(read_file(logs / (addr[i] + ".log"))), want);
        }
    }
    // No more than four at once, and four indeed: the fifth starts only
    // after one ended.
    size_t starts = 0;
    for (const std::string& l : lines_of(r.err)) {
        if (l.find(": end: ") != std::string::npos)
            break;
        starts += l.size() > 7 && l.compare(l.size() - 7, 7, ": start") == 0;
    }
    EXPECT_EQ(starts, 4u) << r.err;
}

// A line the dialog refuses fails where it stands: nothing of it, and
// nothing after it, reaches the device.
TEST_F(RovdPatch, RefusedLinesFailAndSendNothing)
{
    start(1);
    {
        std::ofstream(dir.path() / "secret", std::ios::binary) << "outside";
    }
    struct row {
        const char* what;
        std::string line;
    };
    const std::vector<row> rows = {
        {"a source above the folder", "cp -f /mnt/udisk/../secret /usr/bin/"},
        {"a link out of the folder", "cp -f /mnt/udisk/app/out /usr/bin/"},
        {"a missing source", "cp -f /mnt/udisk/app/none /usr/bin/"},
        {"a device path that does not fit", "cp -f /mnt/udisk/app/prog /" + std::string(260, 'd') + "/"},
        {"a shell line that does not fit", "echo " + std::string(600, 'x')},
        {"an image of no known kind", "cp -f /mnt/buffer/app/prog /boot/"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        devices.stop();
        start(1);
        const fs::path f = folder({c.line, "cp -f /mnt/udisk/app/prog /usr/bin/", "reboot"});
        std::error_code ec;
        fs::remove(f / "app" / "out", ec);
        fs::create_symlink(dir.path() / "secret", f / "app" / "out");
        const auto r = rovd({"patch", f.string(), "list.txt", addresses()[0], "--json"}, {"ROVD_PASSWORD="});
        EXPECT_EQ(r.status, 1) << r.err;
        const bool image = c.line.rfind("cp -f /mnt/buffer", 0) == 0;
        // Only the image line goes out whole before its kind is judged.
        EXPECT_EQ(count(0, CODE_IMAGE_START), image ? 1 : 0);
        for (uint32_t code : {CODE_FILE_START, CODE_FILE_DATA, CODE_FILE_END, CODE_RUN_LINE, CODE_RESTART})
            EXPECT_EQ(count(0, code), 0) << code;
        EXPECT_NE(r.out.find("\"result\": \"failed\""), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\"status\": \"device indx=0 Name=<" + addresses()[0] + "> file=<" + c.line + "> failed\""),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(devices[0].dev.snapshot().restarts, 0);
    }
}

// Usage errors are found before any device is reached.
TEST_F(RovdPatch, UsageErrorsTouchNoDevice)
{
    start(1);
    const fs::path f = folder(list);
    std::ofstream(dir.path() / "outside.txt", std::ios::binary) << "reboot\r\n";
    std::ofstream(f / "empty.txt") << "";
    const std::string a = addresses()[0];
    const std::vector<std::vector<std::string>> rows = {
        {"patch", f.string(), "list.txt"},
        {"patch", f.string(), "missing.txt", a},
        {"patch", f.string(), "empty.txt", a},
        {"patch", f.string(), "../outside.txt", a},
        {"patch", (f / "list.txt").string(), "list.txt", a},
        {"patch", f.string(), "list.txt", a, "--jobs", "0"},
        {"patch", f.string(), "list.txt", a, "--jobs", "65"},
        {"patch", f.string(), "list.txt", a, a},
        {"patch", f.string(), "list.txt", "255.255.255.255"},
        {"patch", f.string(), "list.txt", a, "--yes"},
        {"patch", f.string(), "list.txt", a, "--log", (f / "list.txt").string()},
    };
    for (const auto& args : rows) {
        const auto r = rovd(args, {"ROVD_PASSWORD="});
        EXPECT_EQ(r.status, 2) << args[2] << " " << args.back() << "\n" << r.err;
    }
    EXPECT_EQ(devices[0].rec.conn_count(), 0u);
}

// A device's log is a file of the log folder itself: a link planted at its
// name (symbolic, or hard to a file elsewhere) is neither followed nor
// emptied, and that device is not patched.
TEST_F(RovdPatch, LogNameTakenByALinkLeavesItsTargetAlone)
{
    const fs::path f = folder(list);
    for (const bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "hard link" : "symbolic link");
        devices.stop();
        start(2);
        const fs::path logs = dir.path() / (hard ? "logs-hard" : "logs-sym");
        fs::create_directories(logs);
        const fs::path outside = dir.path() / (hard ? "keep-hard" : "keep-sym");
        std::ofstream(outside) << "keep me\n";
        const fs::path planted = logs / (addresses()[0] + ".log");
        if (hard)
            fs::create_hard_link(outside, planted);
        else
            fs::create_symlink(outside, planted);
        const auto r = rovd({"patch", f.string(), "list.txt", addresses()[0], addresses()[1], "--log", logs.string()},
                            {"ROVD_PASSWORD="});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(read_file(outside), "keep me\n");
        EXPECT_EQ(devices[0].rec.conn_count(), 0u);
        EXPECT_NE(summary_line(r.out, addresses()[0]).find(" failed "), std::string::npos) << r.out;
        // The other device is patched and logged as usual.
        EXPECT_EQ(devices[1].dev.snapshot().restarts, 1);
        EXPECT_EQ(lines_of(read_file(logs / (addresses()[1] + ".log"))).back(), "end: ok");
    }
}

// A device's version text goes to the table and the log without the
// controls a terminal would obey (an escape sequence, a C1 command).
TEST_F(RovdPatch, DeviceTextsLoseTheirControls)
{
    start(1);
    devices[0].dev.edit([](sim::device_state& s) { s.version = "RK\x1b]0;owned\x07 V1\xc2\x9b" "2J"; });
    const fs::path f = folder(list);
    const auto r = rovd({"patch", f.string(), "list.txt", addresses()[0], "--log", (dir.path() / "logs").string()},
                        {"ROVD_PASSWORD="});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string log = read_file(dir.path() / "logs" / (addresses()[0] + ".log"));
    for (const std::string* text : {&r.out, &r.err, &log}) {
        EXPECT_EQ(text->find_first_of("\x1b\x07"), std::string::npos) << *text;
        EXPECT_EQ(text->find("\xc2\x9b"), std::string::npos) << *text;
    }
    EXPECT_NE(summary_line(r.out, addresses()[0]).find(" RK\\x1b]0;owned\\x07 V1\\u009b2J -> RK7300 V1.1.0 "), std::string::npos)
        << r.out;
}

// LIST as a name in FOLDER, or as a path to a file (what a shell's
// completion gives: "patch/list.txt"), resolved on the file system: a path
// that reaches a file inside the folder by any way runs that list; one that
// ends outside it, by "..", by a link or in another folder, is refused
// before any device is contacted.
TEST_F(RovdPatch, ListIsANameInTheFolderOrAPathToAFileInsideIt)
{
    start(1);
    const fs::path f = folder({"chmod 755 /usr/bin/main", "reboot"});
    testsupport::write_file(f / "sub" / "inner.txt", "chmod 755 /usr/bin/inner\r\nreboot\r\n");
    testsupport::write_file(dir.path() / "outside.txt", "chmod 755 /usr/bin/outside\r\nreboot\r\n");
    testsupport::write_file(dir.path() / "other" / "list.txt", "chmod 755 /usr/bin/other\r\nreboot\r\n");
    fs::create_symlink(dir.path() / "outside.txt", f / "leads-out.txt");
    fs::create_directory_symlink(f, dir.path() / "alias");           // the folder by another name
    fs::create_symlink(f / "sub" / "inner.txt", dir.path() / "in.txt"); // a link outside that leads in
    const std::string folder_text = f.string();
    const std::string refused_outside = ": not inside the patch folder " + folder_text + "\n";
    struct list_case {
        std::string list;
        const char* ran; // the list's shell line the device ran, or null when refused
        std::string err; // the refusal on standard error, after "rovd: <list>"
    } cases[] = {
        {"list.txt", "chmod 755 /usr/bin/main", {}},
        {(f / "list.txt").string(), "chmod 755 /usr/bin/main", {}},
        {fs::relative(f / "list.txt", fs::current_path()).string(), "chmod 755 /usr/bin/main", {}},
        {(f / "sub" / "inner.txt").string(), "chmod 755 /usr/bin/inner", {}},
        {(f / "sub" / ".." / "list.txt").string(), "chmod 755 /usr/bin/main", {}},
        {(dir.path() / "alias" / "list.txt").string(), "chmod 755 /usr/bin/main", {}},
        {(dir.path() / "in.txt").string(), "chmod 755 /usr/bin/inner", {}},
        {(f / ".." / "outside.txt").string(), nullptr, refused_outside},
        {(f / "leads-out.txt").string(), nullptr, refused_outside},
        {(dir.path() / "other" / "list.txt").string(), nullptr, refused_outside},
        {(dir.path() / "patch-other" / "list.txt").string(), nullptr, ": no such file\n"},
        {(f / "none.txt").string(), nullptr, ": no such file\n"},
        {"leads-out.txt", nullptr, {}}, // a name: the folder's own refusal
        {"none.txt", nullptr, {}},
    };
    int restarts = 0;
    for (const list_case& c : cases) {
        SCOPED_TRACE(c.list);
        const size_t conns = devices[0].rec.conn_count();
        const auto r = rovd({"patch", folder_text, c.list, addresses()[0]}, {"ROVD_PASSWORD="});
        const sim::device_state s = devices[0].dev.snapshot();
        if (c.ran) {
            EXPECT_EQ(r.status, 0) << r.err;
            ++restarts;
            EXPECT_EQ(s.restarts, restarts);
            ASSERT_FALSE(s.run_lines.empty());
            EXPECT_EQ(s.run_lines.back(), c.ran);
            continue;
        }
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        const std::string want =
            c.err.empty() ? folder_text + " " + c.list + ": LAN 补丁文件错误\n" : c.list + c.err;
        EXPECT_EQ(r.err, "rovd: " + want);
        EXPECT_EQ(devices[0].rec.conn_count(), conns) << "the device was contacted";
        EXPECT_EQ(s.restarts, restarts);
    }
}

// The summary table's columns line up on a terminal: each column starts at
// the same terminal column in every line, a wide character counted as two.
TEST_F(RovdPatch, SummaryColumnsLineUpWithWideCharacters)
{
    start(3);
    devices[0].dev.edit([](sim::device_state& s) {
        s.version = "固件 V1.0";
        s.version_after_restart = "固件 V1.1";
    });
    devices[2].port.faults().add(sim::close_mid_file(2));
    const fs::path f = folder(list);
    const auto r = rovd({"patch", f.string(), "list.txt", addresses()[0], addresses()[1], addresses()[2]},
                        {"ROVD_PASSWORD="});
    EXPECT_EQ(r.status, 1) << r.err;
    // The terminal column of a byte offset: a CJK ideograph (three bytes
    // from 0xE4) takes two, every other character here one.
    auto column = [](const std::string& line, size_t at) {
        size_t col = 0;
        for (size_t i = 0; i < at;) {
            const auto b = static_cast<unsigned char>(line[i]);
            const size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            col += b >= 0xE4 && b <= 0xE9 ? 2 : 1;
            i += len;
        }
        return col;
    };
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    const size_t result_col = lines[0].find("result"), versions_col = lines[0].find("version before"),
                 status_col = lines[0].find("status");
    ASSERT_LT(versions_col, status_col);
    const char* results[] = {"ok", "ok", "failed"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(lines[i + 1]);
        const std::string& l = lines[i + 1];
        EXPECT_EQ(l.substr(0, addresses()[i].size() + 1), addresses()[i] + " ");
        EXPECT_EQ(column(l, l.find(std::string(" ") + results[i] + " ") + 1), result_col);
        EXPECT_EQ(column(l, l.find(i == 0 ? "固件 V1.0 -> " : "RK7300 V1.0.0 -> ")), versions_col);
        EXPECT_EQ(column(l, l.find("device indx=")), status_col);
    }
}

// Ctrl-C stops the running device mid-file and the queued one before it
// starts; the summary still comes, and the exit status says not done.
TEST_F(RovdPatch, CtrlCStopsEveryDeviceAndStillPrintsTheSummary)
{
    start(2);
    // Device 0 never acknowledges its third chunk: the run waits there.
    devices[0].port.faults().add(sim::withheld_ack(2));
    const fs::path f = folder(list);
    const fs::path out = dir.path() / "out", err = dir.path() / "err";
    const testsupport::process_id pid = testsupport::spawn_program(
        {ROVD_CLI_PROGRAM, "patch", f.string(), "list.txt", addresses()[0], addresses()[1]}, out.string(),
        err.string());
    ASSERT_GT(pid, 0);
    const bool waiting = devices[0].rec.wait_for(
        [](const std::vector<sim::conn_record>& conns) {
            size_t chunks = 0;
            for (const auto& c : conns)
                for (const auto& fr : c.frames)
                    chunks += fr.size() >= 4 && fr[0] == CODE_FILE_DATA && fr[1] == 0;
            return chunks >= 3;
        },
        std::chrono::seconds(20));
    EXPECT_TRUE(waiting);
    if (!testsupport::ask_program_to_stop(pid, true)) {
        testsupport::wait_program(pid, std::chrono::milliseconds(1)); // ends it
        GTEST_SKIP() << "no Ctrl-C can be sent to a program here (Wine refuses a console control event to a process "
                        "group)";
    }
    // Exits by itself, not by the signal: the summary and status are its own.
    EXPECT_EQ(testsupport::wait_program(pid, std::chrono::seconds(10)), 1) << read_file(err);
    const std::string o = read_file(out);
    EXPECT_NE(summary_line(o, addresses()[0]).find(" stopped "), std::string::npos) << o;
    EXPECT_NE(summary_line(o, addresses()[1]).find(" stopped "), std::string::npos) << o;
    EXPECT_NE(summary_line(o, addresses()[1]).find("not started"), std::string::npos) << o;
    EXPECT_EQ(devices[1].rec.conn_count(), 0u);
    EXPECT_EQ(devices[0].dev.snapshot().restarts, 0);
}

} // namespace
} // namespace clitest
