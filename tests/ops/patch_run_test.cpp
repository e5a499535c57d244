// One device's patch run without any window: what the device received, byte
// for byte, and the lines reported through the sink.
#include "ops/patch_run.h"

#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/bytes/crc16.h"
#include "tests/ops/ops_sim_fixture.h"
#include "tests/test_support.h"

namespace opstest {
namespace {

// Records what the run reports, in order.
class recording_sink : public patch_sink, public progress_sink {
public:
    // events keeps every report in one list, so the tests check order as well as content.
    void status_line(const std::string& utf8) override { events.push_back("status " + utf8); }
    void show_device(const std::string& ip_text, const std::string& name) override
    {
        events.push_back("device " + ip_text + " " + name);
    }
    void progress_start(uint64_t range) override { events.push_back("range " + std::to_string(range)); }
    progress_sink* progress() override { return this; }
    void line_result(std::string_view line, bool ok) override
    {
        events.push_back(std::string(ok ? "ok " : "failed ") + std::string(line));
    }
    // Only lparam is summed, under mu_, and the other two arguments are ignored.
    void post(unsigned, uintptr_t, intptr_t lparam) override
    {
        std::lock_guard<std::mutex> g(mu_);
        progressed += lparam;
    }

    std::vector<std::string> events;
    intptr_t progressed = 0;

private:
    std::mutex mu_;
};

using testsupport::write_file;

// i * 131 alone would repeat every 256 bytes. Adding i >> 8 shifts each 256-byte block, so a
// misplaced block shows up in the comparison.
bytes pattern(size_t n)
{
    bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(i * 131 + (i >> 8));
    return b;
}

class PatchRun : public ops_sim_test {
protected:
    // Writes the script as list.txt and reads it back the way a run would. The range comes from
    // the files it names, and index 3 and the name "unit" appear in the result lines.
    patch_device_job job(const std::string& script)
    {
        write_file(folder() / "list.txt", bytes(script.begin(), script.end()));
        patch_device_job j;
        j.folder = folder().string();
        EXPECT_TRUE(patch_read_list(j.folder, "list.txt", &j.script));
        j.range = patch_progress_range(j.folder, j.script);
        j.index = 3;
        j.row = {ipv4_text(addr()), "unit"};
        j.connect_seconds = 2;
        j.link = options_;
        return j;
    }
    static std::string ipv4_text(uint32_t a)
    {
        return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." +
               std::to_string((a >> 8) & 0xFF) + "." + std::to_string(a & 0xFF);
    }

    std::filesystem::path folder() const { return tmp_.path() / "patch"; }

    worker_ctx ctx_;
    recording_sink sink_;
};

TEST_F(PatchRun, LinesFilesImageCheckAndRestartOfOneDevice)
{
    const bytes prog = pattern(5000);
    const bytes kernel = pattern(3000);
    write_file(folder() / "app" / "prog", prog);
    write_file(folder() / "vmlinuz.bin", kernel);
    // Lines end in CRLF. Per the uploads checked below, /mnt/udisk/app/prog is taken from the
    // folder's app/prog and /mnt/buffer/vmlinuz.bin from vmlinuz.bin. The # line is reported ok,
    // but only chmod reaches run_lines.
    const std::string script =
        "cp -f /mnt/udisk/app/prog /usr/bin/\r\nchmod 755 /usr/bin/prog\r\n#smart WiFi sh file\r\n"
        "cp -f /mnt/buffer/vmlinuz.bin /boot/\r\nreboot\r\n";
    const patch_device_job j = job(script);
    ctx_.state.store(WORKER_RUNNING);
    const patch_device_result r = patch_run_device(j, ctx_, sink_);
    ctx_.state.store(WORKER_ENDED);

    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.lines, std::vector<std::string>{"device indx=3 Name=<unit> OK"});
    // The range is the sum of the named files, 5000 + 3000 = 8000, and it is reported after the
    // device line.
    EXPECT_EQ(sink_.events, (std::vector<std::string>{
                                "device " + j.row.ip_text + " unit",
                                "range " + std::to_string(prog.size() + kernel.size()),
                                "ok cp -f /mnt/udisk/app/prog /usr/bin/",
                                "ok chmod 755 /usr/bin/prog",
                                "ok #smart WiFi sh file",
                                "ok cp -f /mnt/buffer/vmlinuz.bin /boot/",
                                "ok reboot",
                                "status device indx=3 Name=<unit> OK",
                            }));
    // The file's bytes are posted to the end; an image's rest below one
    // post step is not.
    EXPECT_EQ(sink_.progressed, static_cast<intptr_t>(prog.size()));

    // Waits for the device to see every connection close before taking its snapshot, so all
    // uploads and lines are recorded.
    wait_closed();
    const sim::device_state st = dev_.snapshot();
    ASSERT_EQ(st.uploads.size(), 2u);
    EXPECT_EQ(st.uploads[0].path, "/usr/bin/prog");
    EXPECT_EQ(st.uploads[0].data, prog);
    EXPECT_EQ(st.uploads[1].path, "/boot/vmlinuz.bin");
    EXPECT_EQ(st.uploads[1].data, kernel);
    EXPECT_EQ(st.run_lines, std::vector<std::string>{"chmod 755 /usr/bin/prog"});
    EXPECT_EQ(st.restarts, 1);

    // The order of requests, and the exact bytes of those without file data.
    const std::vector<bytes> cmds = commands();
    std::vector<uint32_t> codes;
    for (const bytes& c : cmds)
        codes.push_back(sim::get_le32(c.data()));
    // Each payload starts with a little-endian 32-bit request code, read back here to check the
    // order of requests.
    EXPECT_EQ(codes, (std::vector<uint32_t>{16, 8, 9, 9, 7, 18, 19, 20, 10, 11}));
    EXPECT_EQ(cmds[4], sim::payload(7, "chmod 755 /usr/bin/prog"));
    const uint16_t crc = crc16_modbus(kernel.data(), kernel.size());
    // The image check ends with the CRC-16/MODBUS of the kernel bytes, low byte first.
    EXPECT_EQ(cmds[7], (bytes{20, 0, 0, 0, 0x05, 0xA0, 0, 0, static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8)}));
    EXPECT_EQ(cmds[8], (bytes{10, 0, 0, 0}));
    EXPECT_EQ(cmds[9], (bytes{11, 0, 0, 0}));
    // The device received exactly these payloads, each framed once, with no other bytes on the
    // wire.
    EXPECT_EQ(wire(), framed(cmds));
}

// The run stops at the first line that cannot run: echo never is not sent, and the failure line
// names the line that failed.
TEST_F(PatchRun, ALineThatCannotRunStopsTheDeviceAndNamesIt)
{
    const patch_device_job j = job("echo one\r\ncp -f /mnt/udisk/missing /tmp/\r\necho never\r\n");
    ctx_.state.store(WORKER_RUNNING);
    const patch_device_result r = patch_run_device(j, ctx_, sink_);
    ctx_.state.store(WORKER_ENDED);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.lines, std::vector<std::string>{"device indx=3 Name=<unit> file=<cp -f /mnt/udisk/missing /tmp/> failed"});
    EXPECT_EQ(sink_.events.back(), "status " + r.lines.back());
    wait_closed();
    EXPECT_EQ(dev_.snapshot().run_lines, std::vector<std::string>{"echo one"});
}

// 300 is out of range for an octet, so the address is refused before any connection is made.
TEST_F(PatchRun, AnAddressThatIsNoDottedQuadIsNeverConnected)
{
    patch_device_job j = job("echo one\r\n");
    j.row.ip_text = "127.0.0.300";
    ctx_.state.store(WORKER_RUNNING);
    const patch_device_result r = patch_run_device(j, ctx_, sink_);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.lines, std::vector<std::string>{"device indx=3 IP=<127.0.0.300> failed"});
    EXPECT_EQ(rec_.conn_count(), 0u);
}

} // namespace
} // namespace opstest
