// The patch dialog headless inside the main dialog: opening it, choosing the
// folder and the list file, Update against simulated devices, the refusal
// of a second worker, and every way of closing while a worker runs.
#include "frontend/patch/quar_update_patch.h"

#include <cstdlib>

#include "frontend/device/quar_pass_in_dlg.h"
#include "frontend/patch/patch_upload.h"
#include "platform/files/files.h"
#include "tests/frontend/patch/patch_dialog_fixture.h"

namespace fetest {
namespace {

using patchtest::pattern;
using patchtest::sim_unit;
using patchtest::write_file;

constexpr int CMD_PATCH_LIST_MENU = 32781, CMD_PATCH_MAIN_MENU = 32791;

class PatchDialog : public patch_dialog_test {
protected:
    // Each of the first `chunks` data chunks is acknowledged `ms` late.
    void slow_down(sim_unit& s, int chunks, int ms)
    {
        for (int k = 0; k < chunks; ++k) {
            sim::fault f;
            f.on_code = LINK_CMD_FILE_DATA;
            f.at = 0; // counted from when it was added: each takes the next chunk
            f.delay_ms = ms;
            s.port.faults().add(f);
        }
    }
    // Opens a dialog through the command and returns the newest one.
    quar_update_patch* open(int command = CMD_PATCH_MAIN_MENU)
    {
        dlg().send_command(command);
        quar_update_patch* last = nullptr;
        for (dialog_node* n = dlg().patch_dialogs(); n; n = n->next)
            last = dynamic_cast<quar_update_patch*>(n->dlg);
        return last;
    }
    int open_count() { return static_cast<int>(patch_dialogs().size()); }
    void fill(quar_update_patch* d)
    {
        ui::test_driver t(*d);
        t.set_text(PATCH_ID_FOLDER, folder_.string());
        t.set_text(PATCH_ID_LIST, "list.txt");
    }
    bool wait_worker_done(quar_update_patch* d)
    {
        return pump_until([d] { return !d->worker_running(); }, std::chrono::seconds(10));
    }

};

TEST_F(PatchDialog, BothCommandsOpenADialogForTheSelectedDevice)
{
    const int row = add_sim("unit-a");
    EXPECT_EQ(open(), nullptr); // no row selected: nothing happens
    ASSERT_TRUE(drv().select_rows(MAIN_ID_DEVICE_LIST, {row}));
    for (int command : {CMD_PATCH_LIST_MENU, CMD_PATCH_MAIN_MENU}) {
        SCOPED_TRACE(command);
        quar_update_patch* d = open(command);
        ASSERT_NE(d, nullptr);
        ui::test_driver t(*d);
        EXPECT_EQ(d->caption(), "更新补丁");
        EXPECT_EQ(d->resource_id(), 9);
        EXPECT_EQ(d->parentWidget(), nullptr); // top-level
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(t.text(PATCH_ID_NAME), "unit-a");
        EXPECT_EQ(t.text(PATCH_ID_IP), sims_[0]->ip_text());
        const std::pair<int, const char*> texts[] = {{1097, "设备名称:"}, {1134, "设备IP地址:"}, {1130, "补丁路径: "},
                                                     {1132, "浏览"},      {1129, "配置文件: "},  {1022, "浏览"},
                                                     {1106, "更新状态:"}, {1183, "更新"},        {ui::id_ok, "完成"}};
        for (const auto& [id, text] : texts)
            EXPECT_EQ(t.text(id), text) << id;
    }
    EXPECT_EQ(open_count(), 2);
}

TEST_F(PatchDialog, FolderAndListFileChoosers)
{
    ASSERT_TRUE(drv().select_rows(MAIN_ID_DEVICE_LIST, {add_sim("unit-a")}));
    quar_update_patch* d1 = open();
    ASSERT_NE(d1, nullptr);
    ui::test_driver t1(*d1);
    fake_.folder_answers.push_back(folder_.string());
    ASSERT_TRUE(t1.click(PATCH_ID_FOLDER_BROWSE));
    EXPECT_EQ(fake_.folder_requests.back(), PATCH_FOLDER_TITLE);
    EXPECT_EQ(fake_.folder_starts.back(), ""); // cleared when the main dialog opened
    EXPECT_EQ(t1.text(PATCH_ID_FOLDER), folder_.string());
    EXPECT_EQ(dlg().workers().patch_folder, folder_.string());

    fake_.file_answers.push_back(path_utf8(folder_ / "scripts.txt"));
    ASSERT_TRUE(t1.click(PATCH_ID_LIST_BROWSE));
    const ui::file_dialog_args& a = fake_.file_requests.back();
    EXPECT_TRUE(a.open);
    EXPECT_EQ(a.filter, PATCH_LIST_FILTER);
    EXPECT_EQ(a.proposed_name, "*.*");
    EXPECT_EQ(a.start_folder, folder_.string());
    EXPECT_EQ(t1.text(PATCH_ID_LIST), "scripts.txt"); // the name only: read from the patch folder

    // The next browse, in another dialog, starts at the folder chosen last;
    // a cancelled one changes nothing.
    quar_update_patch* d2 = open();
    ui::test_driver t2(*d2);
    ASSERT_TRUE(t2.click(PATCH_ID_FOLDER_BROWSE));
    EXPECT_EQ(fake_.folder_starts.back(), folder_.string());
    EXPECT_EQ(t2.text(PATCH_ID_FOLDER), "");
}

TEST_F(PatchDialog, UpdateRunsTheScriptOnEverySelectedRowAndEndsWithSuccess)
{
    const int r0 = add_sim("unit-a"), r1 = add_sim("unit-b");
    add_sim("unit-not-selected");
    ASSERT_TRUE(drv().select_rows(MAIN_ID_DEVICE_LIST, {r0}));
    quar_update_patch* d = open();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(drv().select_rows(MAIN_ID_DEVICE_LIST, {r0, r1}));
    const sim::bytes content = pattern(3 * 65536 + 100);
    write_file(folder_ / "bin" / "app", content);
    write_file(folder_ / "list.txt", "cp -f /mnt/udisk/bin/app /usr/bin/\r\nreboot\r\n");
    fill(d);
    ui::test_driver t(*d);
    ASSERT_TRUE(t.click(PATCH_ID_UPDATE));
    ASSERT_TRUE(wait_worker_done(d));
    pump_until([&] { return t.text(PATCH_ID_STATUS).ends_with("成功"); });
    EXPECT_EQ(t.text(PATCH_ID_STATUS),
              "device indx=0 Name=<unit-a> OK\ndevice indx=1 Name=<unit-b> OK\n成功");
    for (int i = 0; i < 2; ++i) {
        const sim::device_state st = sims_[i]->dev.snapshot();
        ASSERT_EQ(st.uploads.size(), 1u);
        EXPECT_EQ(st.uploads[0].data, content);
        EXPECT_EQ(st.restarts, 1);
    }
    EXPECT_TRUE(sims_[2]->codes().empty());
    // The last device shown, its bytes counted, the buttons back.
    EXPECT_EQ(t.text(PATCH_ID_NAME), "unit-b");
    EXPECT_EQ(t.text(PATCH_ID_IP), sims_[1]->ip_text());
    EXPECT_EQ(d->progress_count(), content.size());
    EXPECT_EQ(d->progress_pos(PATCH_ID_PROGRESS), static_cast<int>(content.size()));
    EXPECT_TRUE(t.enabled(PATCH_ID_UPDATE));
    EXPECT_TRUE(t.enabled(ui::id_ok));
    EXPECT_EQ(dlg().workers().patch.state.load(), WORKER_ENDED);
    // The picture of the README (ROVD_PATCH_SCREENSHOT=docs/patch_dialog.png).
    const std::filesystem::path shot = testsupport::output_dir("frontend") / "patch_dialog.png";
    ASSERT_TRUE(t.save_png(shot.string()));
    if (const char* extra = std::getenv("ROVD_PATCH_SCREENSHOT")) {
        ASSERT_TRUE(t.save_png(extra));
    }

    // Finish: the main dialog unlinks and deletes the dialog.
    ASSERT_TRUE(t.click(ui::id_ok));
    EXPECT_TRUE(pump_until([&] { return open_count() == 0; }));
}

TEST_F(PatchDialog, PasswordFromTheDialogIsWipedAfterTheLogin)
{
    const int r = add_sim("locked");
    sims_[0]->dev.edit([](sim::device_state& s) { s.password = "pw-7"; });
    ASSERT_TRUE(drv().select_rows(MAIN_ID_DEVICE_LIST, {r}));
    fake_.on_modal = [](ui::dialog& pd) {
        ui::test_driver t(pd);
        t.set_text(PASS_IN_ID_EDIT, "pw-7");
        t.click(ui::id_ok);
        return ui::id_ok;
    };
    write_file(folder_ / "list.txt", "echo x\r\n");
    quar_update_patch* d = open();
    fill(d);
    ui::test_driver t(*d);
    ASSERT_TRUE(t.click(PATCH_ID_UPDATE));
    ASSERT_TRUE(wait_worker_done(d));
    pump_until([&] { return t.text(PATCH_ID_STATUS).ends_with("成功"); });
    EXPECT_TRUE(t.text(PATCH_ID_STATUS).ends_with("成功"));
    EXPECT_EQ(drv().text(MAIN_ID_STATUS), "密码更新成功"); // the login texts stay on the main status line
    EXPECT_TRUE(dlg().pass_in_dlg().empty());
    EXPECT_EQ(dlg().pass_in_dlg().text(PASS_IN_ID_EDIT), "");
}

TEST_F(PatchDialog, ASecondUpdateWhileAWorkerRunsIsRefused)
{
    const int r = add_sim("slow");
    ASSERT_TRUE(drv().select_rows(MAIN_ID_DEVICE_LIST, {r}));
    slow_down(*sims_[0], 4, 150);
    write_file(folder_ / "f", pattern(6 * LINK_CHUNK_MAX));
    write_file(folder_ / "list.txt", "cp -f /mnt/udisk/f /tmp/\r\n");
    quar_update_patch* d1 = open();
    quar_update_patch* d2 = open();
    fill(d1);
    fill(d2);
    ui::test_driver t1(*d1), t2(*d2);
    ASSERT_TRUE(t1.click(PATCH_ID_UPDATE));
    ASSERT_TRUE(t2.click(PATCH_ID_UPDATE));
    EXPECT_EQ(t2.text(PATCH_ID_STATUS), "网络正忙");
    EXPECT_FALSE(d2->worker_running());
    ASSERT_TRUE(wait_worker_done(d1));
    pump_until([&] { return t1.text(PATCH_ID_STATUS).ends_with("成功"); });
    EXPECT_EQ(t1.text(PATCH_ID_STATUS), "device indx=0 Name=<slow> OK\n成功");
    EXPECT_EQ(sims_[0]->dev.snapshot().uploads.size(), 1u); // one worker, one upload
}

TEST_F(PatchDialog, ClosingDuringATransferStopsOnlyItsOwnWorker)
{
    const int r = add_sim("slow");
    ASSERT_TRUE(drv().select_rows(MAIN_ID_DEVICE_LIST, {r}));
    write_file(folder_ / "f", pattern(8 * LINK_CHUNK_MAX));
    write_file(folder_ / "list.txt", "cp -f /mnt/udisk/f /tmp/\r\n");

    // An idle dialog that closes leaves the other dialog's upload running.
    slow_down(*sims_[0], 4, 100);
    quar_update_patch* busy = open();
    quar_update_patch* idle = open();
    fill(busy);
    ui::test_driver tb(*busy);
    ASSERT_TRUE(tb.click(PATCH_ID_UPDATE));
    idle->close();
    EXPECT_TRUE(pump_until([&] { return open_count() == 1; }));
    EXPECT_TRUE(busy->worker_running());
    ASSERT_TRUE(wait_worker_done(busy));
    pump_until([&] { return tb.text(PATCH_ID_STATUS).ends_with("成功"); });
    EXPECT_TRUE(tb.text(PATCH_ID_STATUS).ends_with("成功"));

    // The busy dialog closed mid-file: its worker ends, the file is not
    // ended on the device, and the dialog goes only after its worker.
    slow_down(*sims_[0], 8, 200);
    ASSERT_TRUE(tb.click(PATCH_ID_UPDATE));
    ASSERT_TRUE(sims_[0]->rec.wait_for(
        [](const std::vector<sim::conn_record>& cs) {
            return cs.size() >= 2 && cs.back().frames.size() >= 4; // the second run is in its data chunks
        },
        std::chrono::seconds(5)));
    busy->close();
    EXPECT_EQ(open_count(), 1); // still there: its worker has not ended yet
    EXPECT_FALSE(busy->isVisible());
    EXPECT_TRUE(pump_until([&] { return open_count() == 0; }, std::chrono::seconds(5)));
    EXPECT_EQ(dlg().workers().patch.state.load(), WORKER_ENDED);
    EXPECT_FALSE(dlg().workers().patch.thread.joinable());
    const sim::device_state st = sims_[0]->dev.snapshot();
    ASSERT_EQ(st.uploads.size(), 2u);
    EXPECT_TRUE(st.uploads[0].ended);
    EXPECT_FALSE(st.uploads[1].ended);
    EXPECT_LT(st.uploads[1].data_count, 8u * LINK_CHUNK_MAX);
}

TEST_F(PatchDialog, ClosingTheMainDialogJoinsARunningWorker)
{
    const int r = add_sim("slow");
    ASSERT_TRUE(drv().select_rows(MAIN_ID_DEVICE_LIST, {r}));
    slow_down(*sims_[0], 8, 300);
    write_file(folder_ / "f", pattern(8 * LINK_CHUNK_MAX));
    write_file(folder_ / "list.txt", "cp -f /mnt/udisk/f /tmp/\r\n");
    quar_update_patch* d = open();
    fill(d);
    ui::test_driver t(*d);
    ASSERT_TRUE(t.click(PATCH_ID_UPDATE));
    ASSERT_TRUE(pump_until([&] { return !sims_[0]->dev.snapshot().uploads.empty(); }, std::chrono::seconds(5)))
        << "the upload never began";
    const auto started = std::chrono::steady_clock::now();
    dlg().on_close(); // deletes the patch dialog too
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(dlg().workers().patch.state.load(), WORKER_ENDED);
    EXPECT_FALSE(dlg().workers().patch.thread.joinable());
    close_dialog();
    EXPECT_FALSE(sims_[0]->dev.snapshot().uploads.at(0).ended);
}

} // namespace
} // namespace fetest
