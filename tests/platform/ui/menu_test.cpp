// Menus from tables: the bar, context menus through the services, and ids
// that have no handler.
#include <QMenu>
#include <QMenuBar>

#include "platform/ui/ui.h"
#include "tests/platform/ui/qt_environment.h"

namespace {

// Menu tables are flat lists: menu_popup opens a captioned submenu, menu_end closes it,
// menu_separator adds a line and other entries are command ids. menu_command_ids lists the ids in
// order, nested ones included, and first_popup narrows a table to its first popup's items, or
// leaves a table without popups whole. The bar built by set_menu and the popups shown by
// track_popup through the services dispatch chosen ids through the message map. build_menu makes a
// QMenu that reports triggered ids to a callback.
constexpr ui::menu_item main_menu[] = {
    {ui::menu_popup, "文件"}, {32785, "读取<从文件>"}, {32786, "保存<到文件>"}, {ui::menu_end},
    {ui::menu_popup, "工具"}, {32804, "设置RF参数缺省值"}, {ui::menu_separator}, {32792, "显示设备调试信息"},
    {ui::menu_popup, "更多"}, {32900, "nested"}, {ui::menu_end}, {ui::menu_end},
};
// Only the first popup is used from this table, so the second popup's item 1 must not appear.
constexpr ui::menu_item context[] = {
    {ui::menu_popup, "popup"}, {32775, "读取<从设备>"}, {ui::menu_separator}, {32774, "更新<到设备>"}, {ui::menu_end},
    {ui::menu_popup, "second"}, {1, "never shown"}, {ui::menu_end},
};

TEST(MenuTable, PopupsAndIds)
{
    EXPECT_EQ(ui::menu_command_ids(ui::first_popup(context)), (std::vector<int>{32775, 32774}));
    EXPECT_EQ(ui::menu_command_ids(ui::first_popup(main_menu)), (std::vector<int>{32785, 32786}));
    EXPECT_EQ(ui::menu_command_ids(main_menu), (std::vector<int>{32785, 32786, 32804, 32792, 32900}));
    constexpr ui::menu_item flat[] = {{5, "a"}, {6, "b"}};
    EXPECT_EQ(ui::menu_command_ids(ui::first_popup(flat)), (std::vector<int>{5, 6}));
    constexpr ui::menu_item open_ended[] = {{ui::menu_popup, "p"}, {9, "x"}};
    // Without menu_end the popup runs to the end of the table.
    EXPECT_EQ(ui::menu_command_ids(ui::first_popup(open_ended)), std::vector<int>{9});
}

TEST(MenuBar, CommandsReachTheMapAndUnhandledOnesDoNothing)
{
    ui::dialog d({.resource_id = 102, .caption = "menu", .w = 100, .h = 50});
    std::vector<int> got;
    d.on(ui::event_kind::command, 32785, [&] { got.push_back(32785); });
    d.on(ui::event_kind::command, 32900, [&] { got.push_back(32900); });
    d.set_menu(main_menu);
    d.create();
    ASSERT_NE(d.menu_bar(), nullptr);
    // Two top-level entries: the third popup is nested inside the second, not beside it.
    EXPECT_EQ(d.menu_bar()->actions().size(), 2);
    EXPECT_EQ(d.menu_bar()->actions()[0]->text().toStdString(), "文件");

    ui::test_driver t(d);
    EXPECT_TRUE(t.choose_menu(32785));
    EXPECT_TRUE(t.choose_menu(32900)) << "nested popups work";
    // choose_menu answers whether the id is in the menu, not whether anything handled it.
    EXPECT_TRUE(t.choose_menu(32804)) << "shown without a handler";
    EXPECT_FALSE(t.choose_menu(11111)) << "not in the menu";
    EXPECT_EQ(got, (std::vector<int>{32785, 32900}));
    // An unhandled command leaves the dialog open.
    EXPECT_TRUE(d.isVisible());

    // The bar sits above the client area: the layout's origin is below it.
    EXPECT_GE(d.client()->y(), d.menu_bar()->sizeHint().height() - 1);
    d.remove_menu();
    EXPECT_EQ(d.menu_bar(), nullptr);
}

TEST(ContextMenu, FirstPopupShownAndTheChoiceDispatched)
{
    constexpr ui::control_spec ctl[] = {{1140, ui::kind::list_view, 4, 4, 100, 60}, {1106, ui::kind::edit, 4, 70, 60, 12}};
    ui::dialog d({.resource_id = 102, .caption = "ctx", .w = 120, .h = 90, .controls = ctl});
    ui::fake_services fake;
    std::vector<int> commands, menus_at;
    d.on(ui::event_kind::command, 32774, [&] { commands.push_back(32774); });
    // Context-menu messages come under id 0, with the control's id in m.id and a screen point in x
    // and y; the popup is shown only over the list.
    d.on(ui::event_kind::context_menu, 0, [&](const ui::msg& m) {
        menus_at.push_back(m.id);
        if (d.screen_rect(1140).contains(QPoint(m.x, m.y)))
            d.track_popup(context, QPoint(m.x, m.y));
    });
    d.create();
    ui::test_driver t(d);
    // The fake answers one popup per entry, in order: first 32774, which is handled, then 32775,
    // which has no handler.
    fake.popup_answers = {32774, 32775};
    ASSERT_TRUE(t.context_menu(1140));
    ASSERT_EQ(fake.popups_shown.size(), 1u);
    EXPECT_EQ(fake.popups_shown[0], (std::vector<int>{32775, 32774}));
    EXPECT_EQ(commands, std::vector<int>{32774});
    ASSERT_TRUE(t.context_menu(1140));
    EXPECT_EQ(commands, std::vector<int>{32774}) << "32775 has no handler here";
    EXPECT_EQ(menus_at, (std::vector<int>{1140, 1140}));
}

TEST(ContextMenu, RealPopupBuildsTheItems)
{
    QWidget parent;
    int chosen = 0;
    std::unique_ptr<QMenu> m(ui::build_menu(ui::first_popup(context), &parent, [&](int id) { chosen = id; }));
    // Two commands and the separator between them; the second popup's item is absent.
    ASSERT_EQ(m->actions().size(), 3);
    EXPECT_TRUE(m->actions()[1]->isSeparator());
    EXPECT_EQ(m->actions()[2]->data().toInt(), 32774);
    // Triggering the action passes its data id, 32774, to the callback.
    m->actions()[2]->trigger();
    EXPECT_EQ(chosen, 32774);
}

} // namespace
