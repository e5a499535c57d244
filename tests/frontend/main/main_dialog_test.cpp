// The main dialog: its state after start-up, the device lookup that every
// operation goes through, sorting, the message map and the close sequence.
#include <QTabBar>

#include "frontend/main/device_selection.h"
#include "frontend/pages/quar_dev_base.h"
#include "frontend/pages/quar_dev_profi_wh.h"
#include "frontend/pages/quar_dev_wan.h"
#include "frontend/main/rovd_route_main_tables.h"
#include "platform/ui/tab_control.h"
#include "tests/frontend/main_fixture.h"
#include "tests/sim/sim_discovery.h"

namespace fetest {
namespace {

using MainDialog = main_dialog_test;

// Checks the dialog just as the fixture made it: one start-up row whose name cell alone has text,
// four tabs in a fixed order with the basic page showing, and the server controls hidden while the
// port field already holds its default text.
TEST_F(MainDialog, StartsWithTheDefaultRowFourTabsAndTheBasicPage)
{
    EXPECT_EQ(dlg().caption(), "PROFINET/IO配置软件 V-1.7.S-1");
    ASSERT_EQ(drv().row_count(MAIN_ID_DEVICE_LIST), 1);
    EXPECT_EQ(drv().cell(MAIN_ID_DEVICE_LIST, 0, 0), "rk7300");
    for (int c = 1; c < 4; ++c)
        EXPECT_EQ(drv().cell(MAIN_ID_DEVICE_LIST, 0, c), "") << "column " << c;
    EXPECT_EQ(drv().text(MAIN_ID_NAME_LABEL), "当前没有初始化设备数据");

    ui::tab_control* tabs = dlg().tab(MAIN_ID_TABS);
    const char* titles[] = {"基本配置", "PROFINET/IO", "MODBUS/TCP地址", "PROFINET/称重配置"};
    ASSERT_EQ(tabs->count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tabs->tab_text(i), titles[i]);
    EXPECT_EQ(dlg().shown_page(), PAGE_BASIC);
    EXPECT_TRUE(dlg().base_page()->isVisible());
    EXPECT_FALSE(dlg().wan_page()->isVisible());
    EXPECT_FALSE(dlg().weigh_page()->isVisible());

    // The server controls are hidden, Search and the adapter list are there.
    for (int id : {MAIN_ID_SERVER_LABEL, MAIN_ID_SERVER_PORT, MAIN_ID_SERVER_START, MAIN_ID_SERVER_STOP})
        EXPECT_FALSE(drv().shown(id)) << id;
    EXPECT_EQ(drv().text(MAIN_ID_SERVER_PORT), "55555");
    // The adapter combo holds its entries only after events are pumped, so the test waits for two
    // entries instead of reading it at once; entry 0 is the all-adapters choice and starts
    // selected.
    ASSERT_TRUE(pump_until([&] { return dlg().combo_count(MAIN_ID_ADAPTERS) == 2; }));
    EXPECT_EQ(dlg().combo_text(MAIN_ID_ADAPTERS, 0), "LAN all Adapter");
    EXPECT_EQ(drv().combo_sel(MAIN_ID_ADAPTERS), 0);
}

// Pages are picked by the tab's title, not by its index: the cases visit every tab and end on tab
// 0, so the basic page shows again before the later checks.
TEST_F(MainDialog, TabsSelectTheirPagesByTitle)
{
    const struct {
        int tab;
        int page;
    } cases[] = {{1, PAGE_PROFI_IO}, {2, PAGE_WAN}, {3, PAGE_WEIGH}, {0, PAGE_BASIC}};
    for (const auto& c : cases) {
        ASSERT_TRUE(drv().select_tab(MAIN_ID_TABS, c.tab));
        EXPECT_EQ(dlg().shown_page(), c.page) << "tab " << c.tab;
    }
    // Selecting tab 3 again checks the widgets' visibility as well as the page number that
    // shown_page reports.
    ASSERT_TRUE(drv().select_tab(MAIN_ID_TABS, 3));
    EXPECT_TRUE(dlg().weigh_page()->isVisible());
    EXPECT_FALSE(dlg().base_page()->isVisible());
    // A title that is not in the tab table shows the basic page.
    dlg().tab(MAIN_ID_TABS)->bar()->setTabText(2, "renamed");
    ASSERT_TRUE(drv().select_tab(MAIN_ID_TABS, 2));
    EXPECT_EQ(dlg().shown_page(), PAGE_BASIC);
}

// The lookup reads the row's cells again: the MAC cell must parse as colon-separated hex, a mode
// cell that is not exactly "Remote" counts as Local, and the address cell must be a full dotted
// quad with octets up to 255 and nothing after it. A record with that mode and MAC must also
// exist, so any failed step gives no device.
TEST_F(MainDialog, SelectedDeviceNeedsAReadableMacAndAPlainAddress)
{
    const mac_address mac{0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    const uint32_t addr = test_address("dev");
    // add_device returns the new row's index; a negative index stops the test before any case
    // writes to the row.
    const int row = add_device(mac, addr, "dev-a");
    ASSERT_GE(row, 0);
    // A col of -1 leaves the row as reset; otherwise the cell named by col gets text before the
    // lookup, and found says whether a record must come back.
    const struct {
        const char* what;
        int col;
        const char* text;
        bool found;
    } cases[] = {
        {"valid row", -1, "", true},
        {"dashes in MAC", VIEW_COL_MAC, "12-34-56-78-9A-BC", false},
        {"empty MAC", VIEW_COL_MAC, "", false},
        {"other MAC", VIEW_COL_MAC, "02:11:22:33:44:56", false},
        {"mode remote in lower case is Local", VIEW_COL_MODE, "remote", true},
        {"mode Remote without a Remote record", VIEW_COL_MODE, "Remote", false},
        {"three octets", VIEW_COL_ADDRESS, "1.2.3", false},
        {"octet above 255", VIEW_COL_ADDRESS, "1.2.3.300", false},
        {"text after the address", VIEW_COL_ADDRESS, "1.2.3.4x", false},
        {"empty address", VIEW_COL_ADDRESS, "", false},
        {"edited address", VIEW_COL_ADDRESS, "127.0.0.9", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same valid row, so a cell broken by one case cannot carry into
        // the next.
        devices_ctrl()->set_text(row, VIEW_COL_MAC, mac_text(mac));
        devices_ctrl()->set_text(row, VIEW_COL_MODE, "Local");
        devices_ctrl()->set_text(row, VIEW_COL_ADDRESS, ipv4_text(addr));
        if (c.col >= 0)
            devices_ctrl()->set_text(row, c.col, c.text);
        ASSERT_TRUE(drv().select_rows(MAIN_ID_DEVICE_LIST, {row}));
        const std::optional<device_record> rec = get_selected_device(dlg());
        ASSERT_EQ(rec.has_value(), c.found);
        if (!rec)
            continue;
        EXPECT_EQ(rec->info.mac(), mac);
        EXPECT_EQ(rec->mode, DEVICE_MODE_LOCAL);
        EXPECT_EQ(ipv4_text(rec->info.ipv4()), c.col == VIEW_COL_ADDRESS ? c.text : ipv4_text(addr));
    }
    // The copy is the caller's: the list's own record keeps its address.
    EXPECT_EQ(devices_.find(DEVICE_MODE_LOCAL, mac)->info.ipv4(), addr);
    // No selected row, and the start-up row (no MAC): no device.
    drv().select_rows(MAIN_ID_DEVICE_LIST, {});
    EXPECT_FALSE(get_selected_device(dlg()));
    drv().select_rows(MAIN_ID_DEVICE_LIST, {0});
    EXPECT_FALSE(get_selected_device(dlg()));
}

// The second new-device command finds the row it made before by MAC and mode and rewrites it in
// place, so the list holds the start-up row plus one, while the record store counts both records.
TEST_F(MainDialog, NewDeviceTwiceKeepsOneRowAndTwoRecords)
{
    ASSERT_TRUE(drv().choose_menu(32825));
    ASSERT_TRUE(drv().choose_menu(32825));
    ASSERT_EQ(drv().row_count(MAIN_ID_DEVICE_LIST), 2);
    EXPECT_EQ(drv().cell(MAIN_ID_DEVICE_LIST, 1, 0), "RK5XXX");
    EXPECT_EQ(drv().cell(MAIN_ID_DEVICE_LIST, 1, 1), "192.168.1.200");
    EXPECT_EQ(drv().cell(MAIN_ID_DEVICE_LIST, 1, 2), "C2:80:00:00:00:C8");
    EXPECT_EQ(drv().cell(MAIN_ID_DEVICE_LIST, 1, 3), "Local");
    EXPECT_EQ(devices_.size(), 2u);
}

// Reads one column from top to bottom as shown, so the sort checks compare whole orders.
std::vector<std::string> column(ui::test_driver& d, int col)
{
    std::vector<std::string> out;
    for (int r = 0; r < d.row_count(MAIN_ID_DEVICE_LIST); ++r)
        out.push_back(d.cell(MAIN_ID_DEVICE_LIST, r, col));
    return out;
}

// The three devices are added in an order that matches no column, and the start-up row is removed
// because it has no address. The first click on a column sorts it ascending and the next click
// reverses it.
TEST_F(MainDialog, ColumnClicksSortAscendingThenDescendingPerColumn)
{
    add_device({2, 0, 0, 0, 0, 3}, 0x7F000003u, "beta");
    add_device({2, 0, 0, 0, 0, 1}, 0x7F000002u, "Alpha");
    add_device({2, 0, 0, 0, 0, 2}, 0x7F000001u, "gamma");
    devices_ctrl()->delete_row(0); // the start-up row has no address

    ASSERT_TRUE(drv().click_column(MAIN_ID_DEVICE_LIST, 0));
    EXPECT_EQ(column(drv(), 0), (std::vector<std::string>{"Alpha", "beta", "gamma"})); // case folded
    ASSERT_TRUE(drv().click_column(MAIN_ID_DEVICE_LIST, 0));
    EXPECT_EQ(column(drv(), 0), (std::vector<std::string>{"gamma", "beta", "Alpha"}));
    ASSERT_TRUE(drv().click_column(MAIN_ID_DEVICE_LIST, 1));
    EXPECT_EQ(column(drv(), 1), (std::vector<std::string>{"127.0.0.1", "127.0.0.2", "127.0.0.3"}));
    EXPECT_EQ(column(drv(), 0), (std::vector<std::string>{"gamma", "Alpha", "beta"}));
    ASSERT_TRUE(drv().click_column(MAIN_ID_DEVICE_LIST, 0)); // column 0 remembers: descending again
    EXPECT_EQ(column(drv(), 0), (std::vector<std::string>{"Alpha", "beta", "gamma"}));

    // The rows kept their cells together: the lookup still finds each
    // row's own device.
    for (int r = 0; r < 3; ++r) {
        // Each sorted row must still find its own device, because the lookup matches on the MAC
        // and mode cells that the sort moved along with the name and address.
        drv().select_rows(MAIN_ID_DEVICE_LIST, {r});
        auto rec = get_selected_device(dlg());
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->info.name(), drv().cell(MAIN_ID_DEVICE_LIST, r, 0));
        EXPECT_EQ(ipv4_text(rec->info.ipv4()), drv().cell(MAIN_ID_DEVICE_LIST, r, 1));
    }
}

// Gathers the ids of both menus and the hidden ones and sends each one directly. send_command must
// return false for exactly the inert ids, and after each id the events are pumped and the dialog
// must still be visible, so no command closes it.
TEST_F(MainDialog, EveryCommandIdReachesItsHandlerOrNothing)
{
    std::vector<int> ids = ui::menu_command_ids(main_menu_140);
    for (int id : ui::menu_command_ids(main_menu_139))
        ids.push_back(id);
    ids.insert(ids.end(), std::begin(MAIN_HIDDEN_COMMANDS), std::end(MAIN_HIDDEN_COMMANDS));
    for (int id : ids) {
        const bool inert = std::find(std::begin(MAIN_INERT_COMMANDS), std::end(MAIN_INERT_COMMANDS), id) !=
                           std::end(MAIN_INERT_COMMANDS);
        EXPECT_EQ(dlg().send_command(id), !inert) << id;
        drv().pump();
        EXPECT_TRUE(dlg().isVisible()) << id;
    }
    // What the commands with work of their own did: one row for the new
    // device, the About box once, the change-password dialog once (the
    // double cancels it); no message box.
    EXPECT_EQ(drv().row_count(MAIN_ID_DEVICE_LIST), 2);
    EXPECT_EQ(fake_.modal_runs, (std::vector<int>{100, 147}));
    EXPECT_TRUE(fake_.boxes.empty());
}

// send_command rejects each inert id, and neither the device rows nor the status text change. Two
// of these ids are also chosen through the menu driver, which must accept them, and the last check
// requires three ids to appear in menu 139's items.
TEST_F(MainDialog, InertMenuItemsAreShownAndChangeNothing)
{
    for (int id : MAIN_INERT_COMMANDS) {
        const std::string before = drv().text(MAIN_ID_STATUS);
        if (id == 32804 || id == 32794) {
            EXPECT_TRUE(drv().choose_menu(id)) << id;
        }
        EXPECT_FALSE(dlg().send_command(id)) << id;
        EXPECT_EQ(drv().row_count(MAIN_ID_DEVICE_LIST), 1);
        EXPECT_EQ(drv().text(MAIN_ID_STATUS), before);
    }
    const auto shown = ui::menu_command_ids(main_menu_139);
    for (int id : {32822, 32826, 32798})
        EXPECT_NE(std::find(shown.begin(), shown.end(), id), shown.end()) << id;
}

// A basic-page cell and a config byte are edited, then command 32790 runs; afterwards both hold
// their defaults again, so the command resets the config and reloads the grid from it.
TEST_F(MainDialog, ResetDefaultsReloadsThePages)
{
    CEditListCtrl* grid = dlg().base_page()->grid();
    grid->set_text(0, 1, "edited");
    dlg().config().set_u8(CFG_IP_MODE, 1);
    ASSERT_TRUE(drv().choose_menu(32790));
    EXPECT_EQ(grid->text(0, 1), "rk7300");
    EXPECT_EQ(dlg().config().u8(CFG_IP_MODE), 0);
}

// The queued answer is what the fake popup returns. Over the device list the first popup of menu
// 139 is shown and command 32825 runs, which adds a row. Over the status control no popup appears,
// so the count stays at one.
TEST_F(MainDialog, ContextMenuOnlyOverTheDeviceList)
{
    fake_.popup_answers.push_back(32825);
    ASSERT_TRUE(drv().context_menu(MAIN_ID_DEVICE_LIST));
    ASSERT_EQ(fake_.popups_shown.size(), 1u);
    EXPECT_EQ(fake_.popups_shown[0], ui::menu_command_ids(ui::first_popup(main_menu_139)));
    EXPECT_EQ(drv().row_count(MAIN_ID_DEVICE_LIST), 2); // the chosen command ran
    ASSERT_TRUE(drv().context_menu(MAIN_ID_STATUS));
    EXPECT_EQ(fake_.popups_shown.size(), 1u);
}

TEST_F(MainDialog, AboutBoxOpensFromItsItem)
{
    std::string caption, label;
    // The handler stands in for the user: it records the caption and returns OK as the dialog's
    // result.
    fake_.on_modal = [&](ui::dialog& d) {
        caption = d.caption();
        return ui::id_ok;
    };
    ASSERT_TRUE(drv().choose_menu(IDM_ABOUTBOX));
    EXPECT_EQ(fake_.modal_runs, std::vector<int>{100});
    EXPECT_EQ(caption, "RKXX Management");
}

// A child dialog that records what the main dialog does to it.
struct probe_console : child_dialog {
    explicit probe_console(int* stops, int* deletes)
        : child_dialog({.resource_id = 150, .caption = "console", .w = 50, .h = 20}), stops_(stops), deletes_(deletes)
    {
    }
    ~probe_console() override { ++*deletes_; }
    void stop_link() override { ++*stops_; }
    int* stops_;
    int* deletes_;
};

// Appends two probes to the console list. The close message for a must delete a alone and leave b
// as the only node; closing the dialog then calls stop_link on b and deletes it.
TEST_F(MainDialog, ChildDialogsAreUnlinkedWhenTheyCloseAndStoppedOnClose)
{
    int stops = 0, deletes = 0;
    auto* a = new probe_console(&stops, &deletes);
    auto* b = new probe_console(&stops, &deletes);
    dlg().debug_consoles() = node_list_append(dlg().debug_consoles(), a);
    dlg().debug_consoles() = node_list_append(dlg().debug_consoles(), b);

    // A close message for a dialog that is not in the list does nothing.
    ui::post_message(dlg().ref(), WM_DEBUG_DLG_CLOSED, 12345);
    // Both messages are posted before one pump, so they are handled in the order posted.
    ui::post_message(dlg().ref(), WM_DEBUG_DLG_CLOSED, dialog_wparam(a));
    drv().pump();
    EXPECT_EQ(deletes, 1);
    ASSERT_NE(dlg().debug_consoles(), nullptr);
    EXPECT_EQ(dlg().debug_consoles()->dlg, b);
    EXPECT_EQ(dlg().debug_consoles()->next, nullptr);

    close_dialog();
    EXPECT_EQ(stops, 1); // b was stopped, then deleted
    EXPECT_EQ(deletes, 2);
}

// Starts a search against a simulated responder and waits until its reply shows as a row. on_close
// must then end both worker threads within three seconds, join them and empty the record store,
// and the responder must receive nothing after the close.
TEST_F(MainDialog, ClosingWhileASearchRunsJoinsItsThreads)
{
    sim::disc_responder responder;
    ASSERT_TRUE(responder.start(test_name(), 0)); // the tool is told where it is
    sim::disc_identity id;
    id.mac = {2, 9, 9, 9, 9, 9};
    id.ip = test_address("found");
    id.name = "found";
    responder.add_identity(id);
    // The search is sent to the responder instead of the configured destination.
    dlg().search().cfg.destination = responder.address();
    dlg().search().cfg.reply_port = 0; // any free port: the reply goes back to the sender

    ASSERT_TRUE(drv().click(MAIN_ID_SEARCH_BUTTON));
    EXPECT_TRUE(fake_.boxes.empty()); // all adapters: no warning
    ASSERT_TRUE(responder.wait_for([](const auto& got) { return !got.empty(); }, std::chrono::seconds(5)));
    ASSERT_TRUE(pump_until([&] {
        for (int r = 0; r < drv().row_count(MAIN_ID_DEVICE_LIST); ++r)
            if (drv().cell(MAIN_ID_DEVICE_LIST, r, 0) == "found")
                return true;
        return false;
    }));
    EXPECT_EQ(drv().text(MAIN_ID_STATUS), "UDP搜索开始...");
    // A disabled Search button is the running state that on_close has to end.
    EXPECT_FALSE(drv().enabled(MAIN_ID_SEARCH_BUTTON));

    // The reference is taken before on_close so its flags and threads can be checked afterwards.
    search_context& s = dlg().search();
    const auto t0 = std::chrono::steady_clock::now();
    dlg().on_close();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
    EXPECT_FALSE(s.rx_running.load());
    EXPECT_FALSE(s.tx_running.load());
    EXPECT_FALSE(s.search_rx_ctx.thread.joinable());
    EXPECT_FALSE(s.search_tx_ctx.thread.joinable());
    EXPECT_EQ(devices_.size(), 0u);
    close_dialog();
    // A datagram sent before the close may still be on its way to the
    // responder's thread on a loaded machine: count once it has landed.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const size_t seen = responder.received().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(responder.received().size(), seen); // nothing is sent after the close
}

TEST(MainDialogStart, DataFolderThatCannotBeMadeEndsWithAMessage)
{
    ui::ensure_application();
    testsupport::temp_dir tmp;
    const fs::path blocker = tmp.path() / "file";
    // Makes the plain file that the data folder's path has to pass through.
    ASSERT_EQ(atomic_replace(blocker, "x", 1), 1);
    ui::fake_services fake;
    {
        // The inner block destroys the dialog and the driver before the fake services, which are
        // declared outside it.
        rovd_route_main dlg(blocker / "dezavidadeze"); // under a plain file: cannot be made
        dlg.create();
        ui::test_driver drv(dlg);
        drv.pump(20);
        ASSERT_EQ(fake.boxes.size(), 1u);
        EXPECT_NE(fake.boxes[0].text.find("dezavidadeze"), std::string::npos);
        EXPECT_FALSE(dlg.init_complete());
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.base_page(), nullptr);
    }
}

} // namespace
} // namespace fetest
