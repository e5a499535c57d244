// The patch dialog as a user works it, beside the main dialog that runs as
// rovd_route runs it: clicks, keys and close requests go through the window
// system's path. The last test follows the README's two-device walkthrough
// step by step, with the controls the windows give.
#include "tests/frontend/patch/patch_dialog_fixture.h"
#include "tests/realinput/real_input.h"

namespace fetest {
namespace {

class RealInputPatch : public patch_dialog_test {
protected:
    // The constructor runs before SetUp, so the flag is cleared before the fixture's setup reads
    // it.
    RealInputPatch() { create_in_setup_ = false; }

    ui::list_view* list() { return dlg().list(MAIN_ID_DEVICE_LIST); }
    // "工具" → "更新设备补丁", clicked; the patch dialog it opened.
    quar_update_patch* open_from_menu()
    {
        // The dialog count is taken before the click, so the new dialog is recognised as count +
        // 1. The result is null if the menu cannot be chosen, no dialog appears, or it never
        // becomes visible.
        const size_t before = patch_dialogs().size();
        if (!realinput::choose_menu(dlg(), "工具", "更新设备补丁") ||
            !pump_until([&] { return patch_dialogs().size() == before + 1; }))
            return nullptr;
        quar_update_patch* p = patch_dialogs().back();
        return pump_until([p] { return p->isVisible(); }) ? p : nullptr;
    }
    // A double click on the row's "IP地址" cell (its text comes selected), the
    // address typed, Enter.
    void type_address(int row, const std::string& ip)
    {
        ASSERT_TRUE(realinput::double_click_cell(list(), row, VIEW_COL_ADDRESS));
        // "\r" types Enter, which ends the edit of the cell.
        ASSERT_TRUE(realinput::type(&dlg(), ip + "\r"));
        // Waits until the control holds the typed address. On failure, it prints the text the cell
        // does hold.
        ASSERT_TRUE(pump_until([&] { return devices_ctrl()->text(row, VIEW_COL_ADDRESS) == ip; }))
            << devices_ctrl()->text(row, VIEW_COL_ADDRESS);
    }
    void run(const std::function<void()>& steps) { realinput::run_as_program(dlg(), steps); }

    realinput::program_services program_;
};

TEST_F(RealInputPatch, BrowseOpensTheChoosersAndTheCloseBoxClosesTheDialog)
{
    const patchtest::sim_unit& s = start_sim("unit");
    // Queued answers for the folder chooser and the file chooser that the Browse buttons open.
    program_.folder_answers = {folder_.string()};
    program_.file_answers = {(folder_ / "list.txt").string()};
    run([&] {
        // Adds a row with the simulated device's address, then selects it, so the patch dialog
        // opens with that device's IP.
        const int row = add_device({0x02, 0x5A, 0x00, 0x00, 0x02, 0x01}, s.port.address().addr, "unit");
        ASSERT_TRUE(realinput::click_cell(list(), row, VIEW_COL_NAME));
        quar_update_patch* p = open_from_menu();
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(realinput::blocked(p)) << "the main dialog blocks the patch dialog";
        EXPECT_EQ(p->text(PATCH_ID_IP), s.ip_text());

        ASSERT_TRUE(realinput::click(*p, PATCH_ID_FOLDER_BROWSE));
        // Exactly one folder chooser was opened, with the patch dialog's folder title.
        ASSERT_EQ(program_.folder_requests, std::vector<std::string>{PATCH_FOLDER_TITLE});
        EXPECT_EQ(p->text(PATCH_ID_FOLDER), folder_.string());
        ASSERT_TRUE(realinput::click(*p, PATCH_ID_LIST_BROWSE));
        ASSERT_EQ(program_.file_requests.size(), 1u);
        // The file chooser starts in the folder just chosen; the list field then shows only the
        // file's name.
        EXPECT_EQ(program_.file_requests[0].start_folder, folder_.string());
        EXPECT_EQ(p->text(PATCH_ID_LIST), "list.txt");

        // Closes through the window system's close request, not through a button.
        ASSERT_TRUE(realinput::close_request(p));
        EXPECT_TRUE(pump_until([&] { return patch_dialogs().empty(); })) << "the close box closes the dialog";
        EXPECT_TRUE(dlg().isVisible());
    });
}

TEST_F(RealInputPatch, TwoDevicesAsTheReadmeWalksThrough)
{
    patchtest::sim_unit& first = start_sim("first");
    patchtest::sim_unit& second = start_sim("second");
    const sim::bytes prog = patchtest::pattern(300000);
    patchtest::write_file(folder_ / "app" / "prog", prog);
    patchtest::write_file(folder_ / "list.txt", "cp -f /mnt/udisk/app/prog /usr/bin/\r\nchmod 755 /usr/bin/prog\r\nreboot\r\n");
    program_.folder_answers = {folder_.string()};
    program_.file_answers = {(folder_ / "list.txt").string()};
    run([&] {
        // The list starts with the row of the tool's own settings, no address.
        ASSERT_EQ(devices_ctrl()->row_count(), 1);
        const std::string settings_name = devices_ctrl()->text(0, VIEW_COL_NAME);
        ASSERT_TRUE(realinput::choose_menu(dlg(), "工具", "新建设备"));
        ASSERT_EQ(devices_ctrl()->row_count(), 2);
        ASSERT_EQ(devices_ctrl()->text(1, VIEW_COL_NAME), "RK5XXX");
        EXPECT_EQ(devices_ctrl()->text(1, VIEW_COL_ADDRESS), "192.168.1.200");
        type_address(1, first.ip_text());
        // Row 0 is the settings row; it gets the second device's address, so both rows point to
        // live devices.
        type_address(0, second.ip_text());

        ASSERT_TRUE(realinput::click_cell(list(), 1, VIEW_COL_NAME));
        quar_update_patch* p = open_from_menu();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->text(PATCH_ID_NAME), "RK5XXX");
        ASSERT_TRUE(realinput::click(*p, PATCH_ID_FOLDER_BROWSE));
        ASSERT_TRUE(realinput::click(*p, PATCH_ID_LIST_BROWSE));

        // Both rows, Ctrl+click, then Update.
        ASSERT_TRUE(realinput::click_cell(list(), 1, VIEW_COL_NAME));
        // Ctrl+click adds row 0 to the selection, so Update covers both rows.
        ASSERT_TRUE(realinput::click_cell(list(), 0, VIEW_COL_NAME, Qt::ControlModifier));
        ASSERT_EQ(devices_ctrl()->selected_rows(), (std::vector<int>{0, 1}));
        ASSERT_TRUE(realinput::click(*p, PATCH_ID_UPDATE));
        // The 300000-byte file goes to both devices, so the wait is up to 30 seconds for the final
        // "成功".
        EXPECT_TRUE(pump_until([&] { return p->text(PATCH_ID_STATUS).ends_with("成功"); },
                               std::chrono::seconds(30)));
        // The status control joins the worker's lines with newlines; row 0 is reported under the
        // settings row's name.
        EXPECT_EQ(p->text(PATCH_ID_STATUS),
                  "device indx=0 Name=<" + settings_name + "> OK\ndevice indx=1 Name=<RK5XXX> OK\n成功");
        for (const patchtest::sim_unit* s : {&first, &second}) {
            const sim::device_state st = s->dev.snapshot();
            ASSERT_EQ(st.uploads.size(), 1u);
            EXPECT_EQ(st.uploads[0].path, "/usr/bin/prog");
            EXPECT_EQ(st.uploads[0].data, prog);
            EXPECT_EQ(st.run_lines, std::vector<std::string>{"chmod 755 /usr/bin/prog"});
            EXPECT_EQ(st.restarts, 1);
        }
        // OK closes the patch dialog, and the wait checks that no patch dialog is left.
        ASSERT_TRUE(realinput::click(*p, ui::id_ok));
        EXPECT_TRUE(pump_until([&] { return patch_dialogs().empty(); }));
    });
}

} // namespace
} // namespace fetest
