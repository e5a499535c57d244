// The upload worker against simulated devices: what each device received,
// byte for byte, and the status lines the worker wrote.
#include "tests/frontend/patch/patch_rig.h"

#include <algorithm>

#include "platform/bytes/crc16.h"
#include "link/link_payload.h"
#include "platform/files/files.h"
#include "tests/sim/sim_upload_faults.h"
#include "tests/system_support.h"

namespace patchtest {
namespace {

using PatchUpload = patch_rig;

// Null unless exactly one upload was recorded, so ASSERT_TRUE(u) also checks that count.
const sim::upload* only_upload(const sim::device_state& st)
{
    return st.uploads.size() == 1 ? &st.uploads[0] : nullptr;
}

TEST_F(PatchUpload, CopyLineSendsTheFileUnderItsDevicePathThenFileEnd)
{
    start_devices(1);
    const bytes content = pattern(5000);
    write_file(folder() / "app" / "prog", content);
    // The list holds a copy line, a run line and a '#' line. The run_lines check below shows that
    // only the chmod line reaches the device as a run line.
    write_list("cp -f /mnt/udisk/app/prog /usr/bin/\r\nchmod 755 /usr/bin/prog\r\n#smart WiFi sh file\r\n");
    EXPECT_EQ(run(job()), 0);
    const sim::device_state st = sims_[0]->dev.snapshot();
    const sim::upload* u = only_upload(st);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->start_code, LINK_CMD_FILE_START);
    EXPECT_EQ(u->path, "/usr/bin/prog");
    EXPECT_EQ(u->size, content.size());
    EXPECT_EQ(u->data, content);
    EXPECT_TRUE(u->ended);
    EXPECT_EQ(st.run_lines, std::vector<std::string>{"chmod 755 /usr/bin/prog"});
    // The full code sequence fixes the order of commands, so an extra or reordered command fails
    // here.
    EXPECT_EQ(sims_[0]->codes(), (std::vector<uint32_t>{16, 8, 9, 9, 7, 10}));
    // One line per device, then the summary line.
    EXPECT_EQ(view_.lines(), (std::vector<std::string>{"device indx=0 Name=<dev0> OK", "成功"}));
    // The bar spans the folder less the list file.
    EXPECT_EQ(view_.ranges(), std::vector<uint64_t>{content.size()});
}

// A patch folder, and a folder in it, named in characters no ANSI code page
// holds whole: the list is found, the file read and sent, the range counted.
TEST_F(PatchUpload, FolderNamedBeyondTheAnsiCodePage)
{
    start_devices(1);
    // Replaces folder_ after SetUp. job() reads folder_ when it is called, so the job uses this
    // new folder.
    folder_ = tmp_.path() / utf8_path("补丁-Ünïcode");
    std::filesystem::create_directories(folder_ / utf8_path("应用"));
    const bytes content = pattern(3000);
    write_file(folder_ / utf8_path("应用") / "prog", content);
    // The list names the folder in UTF-8. The part after /mnt/udisk/ is looked up relative to the
    // patch folder.
    write_list("cp -f /mnt/udisk/应用/prog /usr/bin/\r\n");
    EXPECT_EQ(run(job()), 0);
    const sim::device_state st = sims_[0]->dev.snapshot();
    const sim::upload* u = only_upload(st);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->path, "/usr/bin/prog");
    EXPECT_EQ(u->data, content);
    EXPECT_EQ(view_.lines(), (std::vector<std::string>{"device indx=0 Name=<dev0> OK", "成功"}));
    EXPECT_EQ(view_.ranges(), std::vector<uint64_t>{content.size()});
}

TEST_F(PatchUpload, KernelImageCarriesItsKindAndTheCrcTheDeviceChecks)
{
    start_devices(1);
    const bytes image = pattern(9000, 7);
    write_file(folder() / "vmlinuz.bin", image);
    write_list("cp -f /mnt/buffer/vmlinuz.bin /boot/\r\n");
    EXPECT_EQ(run(job()), 0);
    const sim::device_state st = sims_[0]->dev.snapshot();
    const sim::upload* u = only_upload(st);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->start_code, LINK_CMD_IMAGE_START);
    EXPECT_EQ(u->path, "/boot/vmlinuz.bin");
    EXPECT_EQ(u->data, image);
    EXPECT_TRUE(u->checked);
    EXPECT_EQ(u->image_kind, IMAGE_KIND_KERNEL);
    EXPECT_EQ(u->crc_received, u->crc_computed); // the device's own check over what it got
    // The check request as it went on the wire: code 20, kind 0xA005, the
    // CRC value stored little-endian (its high byte first).
    const uint16_t crc = crc16_modbus(image.data(), image.size());
    // Code 20 and kind 0xA005 each take four little-endian bytes, then two CRC bytes, low byte
    // first. For example, a CRC of 0x1234 ends the request with 0x34, 0x12.
    const bytes expected = {20, 0, 0, 0, 0x05, 0xA0, 0, 0, static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8)};
    const std::vector<bytes> cmds = sims_[0]->commands();
    ASSERT_GE(cmds.size(), 2u);
    // The check request is compared as the second-to-last command, so exactly one command follows
    // it.
    EXPECT_EQ(cmds[cmds.size() - 2], expected);
    EXPECT_EQ(view_.lines().back(), "成功");
}

TEST_F(PatchUpload, AnImageOfNoKnownKindFailsAfterItWasSent)
{
    start_devices(1);
    const bytes image = pattern(4100);
    write_file(folder() / "kernel.img", image);
    write_list("cp -f /mnt/buffer/kernel.img /boot/\r\nreboot\r\n");
    // The result is the number of failed devices: 1 here, matching the summary "1/1".
    EXPECT_EQ(run(job()), 1);
    const sim::device_state st = sims_[0]->dev.snapshot();
    const sim::upload* u = only_upload(st);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->data, image); // sent whole
    EXPECT_FALSE(u->checked);  // never checked
    const std::vector<uint32_t> codes = sims_[0]->codes();
    // Once the image is sent, neither the check nor the file end follows it.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), LINK_CMD_IMAGE_CHECK), 0);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), LINK_CMD_FILE_END), 0);
    EXPECT_EQ(view_.lines(), (std::vector<std::string>{
                                 "device indx=0 Name=<dev0> file=<cp -f /mnt/buffer/kernel.img /boot/> failed",
                                 "更新失败: 1/1"}));
}

TEST_F(PatchUpload, RebootIsSentAfterTheLastLineAndFileEnd)
{
    start_devices(1);
    write_file(folder() / "a", pattern(10));
    // reboot is listed first, but the codes end with 11 after 10: the restart is held until after
    // the last line and the file end.
    write_list("reboot\r\ncp -f /mnt/udisk/a /tmp/\r\necho done\r\n");
    EXPECT_EQ(run(job()), 0);
    EXPECT_EQ(sims_[0]->codes(), (std::vector<uint32_t>{16, 8, 9, 7, 10, 11}));
    EXPECT_EQ(sims_[0]->dev.snapshot().restarts, 1);
}

TEST_F(PatchUpload, RestartNotConfirmedIsReportedAndCounted)
{
    start_devices(1);
    // With restart_answer 0 the device does not confirm the restart. The device's own line still
    // says OK, then the send error follows and the device counts as failed.
    sims_[0]->dev.edit([](sim::device_state& s) { s.restart_answer = 0; });
    write_list("reboot\r\n");
    EXPECT_EQ(run(job()), 1);
    EXPECT_EQ(view_.lines(), (std::vector<std::string>{"device indx=0 Name=<dev0> OK", "LAN 发送错误", "更新失败: 1/1"}));
}

TEST_F(PatchUpload, LfOnlyListRunsNoLineAndEndsEachDevice)
{
    start_devices(2);
    // With LF-only line ends, no line runs, not even the copy of a missing file. Each device gets
    // only 16 and 10, and the run succeeds.
    write_list("echo a\ncp -f /mnt/udisk/missing /tmp/\n");
    EXPECT_EQ(run(job()), 0);
    for (auto& s : sims_)
        EXPECT_EQ(s->codes(), (std::vector<uint32_t>{16, 10}));
    EXPECT_EQ(view_.lines(),
              (std::vector<std::string>{"device indx=0 Name=<dev0> OK", "device indx=1 Name=<dev1> OK", "成功"}));
}

TEST_F(PatchUpload, WithheldAckOrCloseMidFileFailsTheLineAndTheDevice)
{
    struct fault_case {
        const char* what;
        sim::fault f;
    };
    const fault_case cases[] = {{"withheld ack at chunk 3", sim::withheld_ack(3)},
                                {"closed at chunk 2", sim::close_mid_file(2)}};
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Destroys the previous case's device, whose port was already stopped at the end of that
        // case, before starting a fresh one.
        sims_.clear();
        view_.clear();
        start_devices(1);
        sims_[0]->port.faults().add(c.f);
        // Six full chunks, so both faults, at chunk 3 and at chunk 2, land inside the file.
        write_file(folder() / "big.bin", pattern(6 * LINK_CHUNK_MAX));
        write_list("cp -f /mnt/udisk/big.bin /tmp/\r\necho after\r\n");
        EXPECT_EQ(run(job()), 1);
        const sim::device_state st = sims_[0]->dev.snapshot();
        ASSERT_EQ(st.uploads.size(), 1u);
        EXPECT_LT(st.uploads[0].data_count, 6u * LINK_CHUNK_MAX);
        EXPECT_FALSE(st.uploads[0].ended);
        // A failed line ends the script for that device, so "echo after" is never run.
        EXPECT_TRUE(st.run_lines.empty()); // the script stopped at the failed line
        EXPECT_EQ(view_.lines().front(), "device indx=0 Name=<dev0> file=<cp -f /mnt/udisk/big.bin /tmp/> failed");
        sims_[0]->port.stop();
    }
}

TEST_F(PatchUpload, OtherRepliesAndPushesDuringAWaitDoNotBreakTheUpload)
{
    start_devices(1);
    testsupport::temp_dir recv;
    // A reply with another code before the first ack, and a pushed file before the second ack: the
    // worker must handle both while it waits.
    sims_[0]->port.faults().add(sim::other_reply_before_ack(1, 0x8006));
    sims_[0]->port.faults().add(sim::push_before_ack(2));
    const bytes content = pattern(5 * LINK_CHUNK_MAX);
    write_file(folder() / "f", content);
    write_list("cp -f /mnt/udisk/f /opt/f\r\n");
    patch_job j = job();
    // Gives the pushed file a place to be written, under a temporary folder.
    j.link.pushed_root = recv.path() / "recv";
    EXPECT_EQ(run(j), 0);
    const sim::device_state st = sims_[0]->dev.snapshot();
    ASSERT_EQ(st.uploads.size(), 1u);
    EXPECT_EQ(st.uploads[0].data, content);
    EXPECT_TRUE(st.uploads[0].ended);
    // The pushed file's three messages were each acknowledged.
    size_t acks = 0;
    for (const sim::conn_record& c : sims_[0]->rec.conns())
        acks += c.acks.size();
    // Counted over every connection the device saw, not only the upload's.
    EXPECT_EQ(acks, 3u);
    EXPECT_EQ(view_.lines().back(), "成功");
}

TEST_F(PatchUpload, ThreeRowsWithTheSecondFailingStillUpdateTheThird)
{
    start_devices(3);
    // Only device 1 refuses "mine". Its failure is reported by IP rather than by name, and device
    // 2 is still updated.
    sims_[1]->dev.edit([](sim::device_state& s) { s.password = "other"; }); // refuses our password
    owner_.set_password("mine");
    write_file(folder() / "a", pattern(100));
    write_list("cp -f /mnt/udisk/a /tmp/\r\n");
    EXPECT_EQ(run(job()), 1);
    EXPECT_EQ(view_.lines(), (std::vector<std::string>{"device indx=0 Name=<dev0> OK",
                                                        "device indx=1 IP=<" + sims_[1]->ip_text() + "> password failed",
                                                        "device indx=2 Name=<dev2> OK", "更新失败: 1/3"}));
    EXPECT_TRUE(sims_[1]->dev.snapshot().uploads.empty());
    EXPECT_EQ(sims_[2]->dev.snapshot().uploads.size(), 1u);
    EXPECT_EQ(owner_.statuses(), std::vector<std::string>{"密码更新错误"}); // on the main status line
}

TEST_F(PatchUpload, RowsThatCannotBeReachedAreReportedAndSkipped)
{
    start_devices(1);
    write_list("echo hi\r\n");
    // An address nothing listens on (the device was stopped), a row without
    // an address and one that is not four octets.
    auto gone = std::make_unique<sim_unit>();
    // Started and then stopped at once, to get an address nothing listens on. The key differs from
    // test_key's, so it does not clash with the running device.
    ASSERT_TRUE(gone->port.start("patch.gone." + std::string(testing::UnitTest::GetInstance()->current_test_info()->name())));
    const std::string gone_ip = gone->ip_text();
    gone->port.stop();
    const std::vector<patch_row> rows = {
        {"", "a"}, {"10.0.0.300", "b"}, {"1.2.3.4x", "c"}, {gone_ip, "d"}, {sims_[0]->ip_text(), "e"}};
    EXPECT_EQ(run(job(rows)), 4);
    EXPECT_EQ(view_.lines(), (std::vector<std::string>{"device indx=0 IP info null update failed",
                                                        "device indx=1 IP=<10.0.0.300> failed",
                                                        "device indx=2 IP=<1.2.3.4x> failed",
                                                        "device indx=3 IP=<" + gone_ip + "> connect failed",
                                                        "device indx=4 Name=<e> OK", "更新失败: 4/5"}));
}

TEST_F(PatchUpload, LinesThatDoNotFitOrLeaveTheFolderFailWithoutBeingCut)
{
    start_devices(1);
    write_file(tmp_.path() / "outside.bin", pattern(10));
    const bool links = testsupport::symbolic_links_supported();
    if (links)
        std::filesystem::create_symlink(tmp_.path() / "outside.bin", folder() / "link.bin");
    // A line of exactly LINK_RUN_LINE_MAX characters runs; one character more fails. A code list
    // of {16} means nothing past the first command was sent.
    const std::string longest(LINK_RUN_LINE_MAX, 'e');
    struct row {
        std::string line;
        bool ok;
        std::vector<uint32_t> codes;
    };
    std::vector<row> rows = {
        {longest, true, {16, 7, 10}},
        {longest + "e", false, {16}},
        {"cp -f /mnt/udisk/../outside.bin /tmp/", false, {16}},
        {"cp -f /mnt/udisk/none /tmp/", false, {16}},
        {"cp -f /mnt/udisk/list.txt tmp", false, {16}},     // no '/' in the destination
        {"cp -f /mnt/udisk/list.txt /" + std::string(260, 'p'), false, {16}},
    };
    if (links)
        rows.push_back({"cp -f /mnt/udisk/link.bin /tmp/", false, {16}}); // a link out of the folder
    for (const row& r : rows) {
        SCOPED_TRACE(r.line.substr(0, 60));
        sims_.clear();
        start_devices(1);
        view_.clear();
        write_list(r.line + "\r\n");
        EXPECT_EQ(run(job()), r.ok ? 0 : 1);
        EXPECT_EQ(sims_[0]->codes(), r.codes);
        const std::vector<std::string> run_lines = sims_[0]->dev.snapshot().run_lines;
        // Any line the device received must be the whole longest line, never a prefix of a longer
        // one.
        for (const std::string& l : run_lines)
            EXPECT_EQ(l, longest); // sent whole or not at all
        sims_[0]->port.stop();
    }
    // Skips only after the loop, so every other row has already been checked.
    if (!links)
        GTEST_SKIP() << "symbolic links cannot be made here: the link out of the folder was not tried";
}

TEST_F(PatchUpload, ProgressPostsForFilesOfOneAndMoreSteps)
{
    struct row {
        size_t size;
        std::vector<intptr_t> posts;
    };
    // The posted values add up to the file size. 65408 bytes give one post; 70000 bytes give 69496
    // + 504 = 70000.
    for (const row& r : {row{65408, {65408}}, row{70000, {69496, 504}}}) {
        SCOPED_TRACE(r.size);
        sims_.clear();
        start_devices(1);
        view_.clear();
        write_file(folder() / "f.bin", pattern(r.size));
        write_list("cp -f /mnt/udisk/f.bin /tmp/\r\n");
        EXPECT_EQ(run(job()), 0);
        EXPECT_EQ(view_.posts(), r.posts);
        sims_[0]->port.stop();
    }
}

TEST_F(PatchUpload, MissingOrEmptyListFileIsReported)
{
    start_devices(1);
    // With no list file, -1 comes back before any device is contacted; the empty codes check below
    // confirms this.
    EXPECT_EQ(run(job()), -1);
    write_list("");
    EXPECT_EQ(run(job()), -1);
    EXPECT_EQ(view_.lines(), (std::vector<std::string>{"LAN 补丁文件错误", "LAN 补丁文件错误"}));
    EXPECT_TRUE(sims_[0]->codes().empty());
}

TEST_F(PatchUpload, NoRowsIsSuccessAtOnce)
{
    // No devices are started and the rows are empty, so the run reports success at once without
    // connecting.
    write_list("echo\r\n");
    EXPECT_EQ(run(job({})), 0);
    EXPECT_EQ(view_.lines(), std::vector<std::string>{"成功"});
}

} // namespace
} // namespace patchtest
