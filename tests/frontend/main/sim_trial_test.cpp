// The trial run of the README, headless: the simulated device as rovd_sim
// starts it, a new device row pointed at its address, a read, a change, a
// write, and a read back of the change; and the same with real input.
#include <QLineEdit>
#include <QScrollBar>
#include <Qt>

#include "config/config_workspace.h"
#include "frontend/pages/quar_dev_base.h"
#include "tests/frontend/main_fixture.h"
#include "tests/realinput/real_input.h"
#include "tests/sim/sim_command_port.h"
#include "tests/sim/sim_device.h"
#include "tests/sim/sim_factory_image.h"
#include "tests/sim/sim_recorder.h"

namespace fetest {
namespace {

constexpr int CMD_NEW_DEVICE = 32825;
constexpr int CMD_DEFAULTS = 32790;

TEST(SimFactoryImage, MatchesTheToolsOwnDefaultsButForTheName)
{
    // Two independent writings of the layout: every byte agrees but the
    // name, which the simulated device sets apart on purpose.
    config_workspace ws;
    build_default_config(ws);
    const sim::bytes sim_image = sim::factory_image();
    ASSERT_EQ(sim_image.size(), ws.config.raw.size());
    ASSERT_TRUE(sim::image_is_valid(sim_image));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sim_image.data())), sim::FACTORY_IMAGE_NAME);
    for (size_t i = 32; i < sim_image.size(); ++i)
        ASSERT_EQ(sim_image[i], ws.config.raw[i]) << "offset " << i;
}

TEST(SimFactoryImage, FilesKeepTheImageAndRefuseOthers)
{
    testsupport::temp_dir tmp;
    const std::string file = (tmp.path() / "device.img").string();
    sim::bytes image = sim::factory_image();
    image[0] = 'X';
    std::string why;
    ASSERT_TRUE(sim::save_image_file(file, image, &why)) << why;
    sim::bytes back;
    ASSERT_TRUE(sim::load_image_file(file, &back, &why)) << why;
    EXPECT_EQ(back, image);

    sim::bytes no_magic = image;
    no_magic[40] ^= 1;
    ASSERT_TRUE(sim::save_image_file(file, no_magic, &why));
    EXPECT_FALSE(sim::load_image_file(file, &back, &why));
    sim::bytes short_one(image.begin(), image.end() - 1);
    ASSERT_TRUE(sim::save_image_file(file, short_one, &why));
    EXPECT_FALSE(sim::load_image_file(file, &back, &why));
    EXPECT_EQ(back, image); // untouched by the refused loads
}

class SimTrial : public main_dialog_test {
protected:
    void SetUp() override
    {
        main_dialog_test::SetUp();
        dev_.edit([](sim::device_state& st) { st.image = sim::factory_image(); });
        ASSERT_TRUE(port_.start(test_name() + "trial"));
    }
    void TearDown() override
    {
        main_dialog_test::TearDown();
        port_.stop();
    }
    bool wait_status(const std::string& text)
    {
        return pump_until([&] { return drv().text(MAIN_ID_STATUS) == text; }, std::chrono::seconds(8));
    }
    // Types `text` into a list cell's editor, as a user does, and presses Enter.
    void type_into(CEditListCtrl* list, int row, int col, const std::string& text)
    {
        list->open_editor(row, col);
        auto* box = qobject_cast<QLineEdit*>(list->open_editor_widget());
        ASSERT_NE(box, nullptr);
        box->setText(QString::fromStdString(text));
        drv().key(Qt::Key_Return, box);
        drv().pump();
        EXPECT_EQ(list->open_editor_widget(), nullptr);
        EXPECT_EQ(list->text(row, col), text);
    }

    sim::device dev_;
    sim::recorder rec_;
    sim::command_port port_{dev_, rec_};
};

TEST_F(SimTrial, NewDeviceReadChangeWriteReadBack)
{
    char addr[32];
    const uint32_t a = port_.address().addr;
    std::snprintf(addr, sizeof addr, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);

    ASSERT_TRUE(drv().choose_menu(CMD_NEW_DEVICE));
    drv().pump();
    CEditListCtrl* list = devices_ctrl();
    // Below the start-up row.
    const int row = list->row_count() - 1;
    ASSERT_EQ(list->text(row, 0), "RK5XXX");
    type_into(list, row, 1, addr);
    ASSERT_TRUE(drv().select_rows(MAIN_ID_DEVICE_LIST, {row}));

    ASSERT_TRUE(drv().choose_menu(CMD_READ));
    ASSERT_TRUE(wait_status("读取OK")) << drv().text(MAIN_ID_STATUS);
    EXPECT_EQ(drv().text(MAIN_ID_NAME_LABEL), std::string("当前设备名称 <") + sim::FACTORY_IMAGE_NAME + ">");
    quar_dev_base* page = dlg().base_page();
    EXPECT_EQ(page->grid()->text(0, 1), sim::FACTORY_IMAGE_NAME);

    // Change the name on the basic page and write it.
    type_into(page->grid(), 0, 1, "trial-changed");
    ASSERT_TRUE(drv().choose_menu(CMD_WRITE));
    ASSERT_TRUE(wait_status("更新设备成功")) << drv().text(MAIN_ID_STATUS);
    const sim::bytes kept = dev_.snapshot().image;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept.data())), "trial-changed");
    EXPECT_TRUE(sim::image_is_valid(kept));

    // The tool forgets it (defaults), then reads the change back.
    ASSERT_TRUE(drv().choose_menu(CMD_DEFAULTS));
    drv().pump();
    EXPECT_EQ(page->grid()->text(0, 1), "rk7300");
    ASSERT_TRUE(drv().select_rows(MAIN_ID_DEVICE_LIST, {row}));
    ASSERT_TRUE(drv().choose_menu(CMD_READ));
    ASSERT_TRUE(wait_status("读取OK")) << drv().text(MAIN_ID_STATUS);
    EXPECT_EQ(page->grid()->text(0, 1), "trial-changed");
    EXPECT_EQ(drv().text(MAIN_ID_NAME_LABEL), "当前设备名称 <trial-changed>");
}

// The same trial with clicks and keys through the window system: the
// name edited in the basic settings table and Enter pressed, a write and
// the defaults. The table stays scrolled to its left edge throughout, the
// label over the pages names the image the tool holds, and the defaults say
// they were set.
class RealInputTrial : public SimTrial {
protected:
    RealInputTrial() { create_in_setup_ = false; }
    realinput::program_services program_;
};

TEST_F(RealInputTrial, TheSettingsTableStaysAtItsLeftEdgeAndTheLabelFollowsTheImage)
{
    const uint32_t a = port_.address().addr;
    char addr[32];
    std::snprintf(addr, sizeof addr, "%u.%u.%u.%u\r", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
    realinput::run_as_program(dlg(), [&] {
        ASSERT_TRUE(realinput::choose_menu(dlg(), "工具", "新建设备"));
        CEditListCtrl* list = devices_ctrl();
        ASSERT_TRUE(pump_until([&] { return list->row_count() > 0 && list->text(list->row_count() - 1, 0) == "RK5XXX"; }));
        const int row = list->row_count() - 1;
        ASSERT_TRUE(realinput::double_click_cell(list, row, 1));
        ASSERT_NE(list->open_editor_widget(), nullptr);
        ASSERT_TRUE(realinput::type(list, addr));
        ASSERT_TRUE(realinput::click_cell(list, row, 0));
        ASSERT_TRUE(realinput::choose_menu(dlg(), "网络", "读取<从设备>"));
        ASSERT_TRUE(wait_status("读取OK")) << drv().text(MAIN_ID_STATUS);
        EXPECT_EQ(drv().text(MAIN_ID_NAME_LABEL), std::string("当前设备名称 <") + sim::FACTORY_IMAGE_NAME + ">");

        quar_dev_base* page = dlg().base_page();
        ASSERT_TRUE(realinput::wait_until([&] { return page->isVisible(); }));
        CEditListCtrl* grid = page->grid();
        QScrollBar* sideways = grid->horizontalScrollBar();
        EXPECT_EQ(sideways->value(), sideways->minimum());
        // The user's window is the active one, so the editor takes the focus.
        dlg().activateWindow();
        ASSERT_TRUE(realinput::wait_until([&] { return dlg().isActiveWindow(); }));
        ASSERT_TRUE(realinput::double_click_cell(grid, 0, 1));
        ASSERT_NE(grid->open_editor_widget(), nullptr);
        // As a user's typing: into the editor, which holds the focus.
        ASSERT_TRUE(grid->open_editor_widget()->hasFocus());
        ASSERT_TRUE(realinput::type(grid, "trial-changed\r"));
        ASSERT_TRUE(pump_until([&] { return grid->open_editor_widget() == nullptr; }));
        EXPECT_EQ(grid->text(0, 1), "trial-changed");
        EXPECT_EQ(sideways->value(), sideways->minimum()) << "after Enter";

        ASSERT_TRUE(realinput::choose_menu(dlg(), "网络", "更新<到设备>"));
        ASSERT_TRUE(wait_status("更新设备成功")) << drv().text(MAIN_ID_STATUS);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(dev_.snapshot().image.data())), "trial-changed");
        EXPECT_EQ(sideways->value(), sideways->minimum()) << "after the write";
        EXPECT_EQ(drv().text(MAIN_ID_NAME_LABEL), "当前设备名称 <trial-changed>");

        ASSERT_TRUE(realinput::choose_menu(dlg(), "工具", "设置成为缺省配置数据"));
        ASSERT_TRUE(wait_status("已设置缺省配置数据")) << drv().text(MAIN_ID_STATUS);
        EXPECT_EQ(grid->text(0, 1), "rk7300");
        EXPECT_EQ(drv().text(MAIN_ID_NAME_LABEL), "当前设备名称 <rk7300>");
        EXPECT_EQ(sideways->value(), sideways->minimum()) << "after the defaults";
        ASSERT_TRUE(realinput::close_request(&dlg()));
    });
}

} // namespace
} // namespace fetest
