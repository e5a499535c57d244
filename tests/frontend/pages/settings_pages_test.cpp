// The basic-settings and IP-settings pages: what a load shows and a store
// writes back, byte for byte, and the edits that change the image.
#include <QComboBox>
#include <QLineEdit>
#include <random>

#include "frontend/pages/quar_dev_base.h"
#include "frontend/pages/quar_dev_wan.h"
#include "tests/frontend/main_fixture.h"

namespace fetest {
namespace {

using Pages = main_dialog_test;

// An image of random bytes with readable fields where the pages read them.
device_config random_image(unsigned seed)
{
    // The default image is built, then every raw byte is overwritten from a Mersenne Twister
    // seeded per case, so runs repeat exactly and the fields the pages skip hold noise that a
    // store must leave alone.
    device_config cfg;
    std::mt19937 rng(seed);
    for (uint8_t& b : cfg.raw)
        b = static_cast<uint8_t>(rng());
    // The magic is set after the fill so the random bytes cannot overwrite it.
    cfg.set_magic();
    // The name field: text, its terminator, then whatever bytes.
    const char* name = seed % 2 ? "dev-01" : "设备名称";
    // The copy starts at byte 0 and includes the terminator; odd seeds give the ASCII name and
    // even seeds a name of multi-byte UTF-8 characters, and the bytes after the terminator stay
    // random.
    std::memcpy(cfg.data(), name, std::strlen(name) + 1);
    return cfg;
}

// One round trip: set edits the random image before the pages load it, and expect turns a copy of
// that image into what both stores must leave behind.
struct store_case {
    const char* what;
    std::function<void(device_config&)> set;    // the image loaded
    std::function<void(device_config&)> expect; // the documented rewrites of the store
};

// What every store of the basic page writes whatever the image held.
void always(device_config& c)
{
    // The byte at CFG_FLAG_401 ends at 0 after every store, whatever the image held there.
    c.set_u8(CFG_FLAG_401, 0);
}

const store_case STORE_CASES[] = {
    {"defaults", [](device_config& c) { c = device_config{}; config_workspace ws; build_default_config(ws); c = ws.config; },
     always},
    {"in-range choices", [](device_config& c) {
         // Values the pages accept come back unchanged; a MAC count of 5, the most the table
         // holds, is kept as is.
         c.set_u8(CFG_PN_PORT, 0), c.set_u8(CFG_IP_MODE, 1), c.set_u8(CFG_DNS_MODE, 1);
         c.set_u8(CFG_DHCP_SERVER, 1), c.set_u8(CFG_MAC_FILTER_COUNT, 5);
     },
     always},
    {"no MAC rows", [](device_config& c) {
         c.set_u8(CFG_PN_PORT, 0), c.set_u8(CFG_IP_MODE, 0), c.set_u8(CFG_DNS_MODE, 0);
         c.set_u8(CFG_DHCP_SERVER, 0), c.set_u8(CFG_MAC_FILTER_COUNT, 0);
     },
     always},
    {"out-of-range choices go to 0", [](device_config& c) {
         // Only the four choices are reset to 0; the MAC count of 2 is in range and stays.
         c.set_u8(CFG_PN_PORT, 9), c.set_u8(CFG_IP_MODE, 7), c.set_u8(CFG_DNS_MODE, 3);
         c.set_u8(CFG_DHCP_SERVER, 5), c.set_u8(CFG_MAC_FILTER_COUNT, 2);
     },
     [](device_config& c) {
         always(c);
         c.set_u8(CFG_PN_PORT, 0), c.set_u8(CFG_IP_MODE, 0), c.set_u8(CFG_DNS_MODE, 0), c.set_u8(CFG_DHCP_SERVER, 0);
     }},
    {"choices shown as empty cells store 0", [](device_config& c) {
         // A port of 1, a mode of 2 and a DHCP value of 2 all store back as 0, while the DNS mode
         // of 0 and the MAC count of 1 survive.
         c.set_u8(CFG_PN_PORT, 1), c.set_u8(CFG_IP_MODE, 2), c.set_u8(CFG_DNS_MODE, 0);
         c.set_u8(CFG_DHCP_SERVER, 2), c.set_u8(CFG_MAC_FILTER_COUNT, 1);
     },
     [](device_config& c) {
         always(c);
         c.set_u8(CFG_PN_PORT, 0), c.set_u8(CFG_IP_MODE, 0), c.set_u8(CFG_DHCP_SERVER, 0);
     }},
    {"MAC count above 5 is stored as 5", [](device_config& c) {
         // Mode 3 stores as 0 and a count of 200 is clamped to 5; the other choices are in range.
         c.set_u8(CFG_PN_PORT, 0), c.set_u8(CFG_IP_MODE, 3), c.set_u8(CFG_DNS_MODE, 1);
         c.set_u8(CFG_DHCP_SERVER, 0), c.set_u8(CFG_MAC_FILTER_COUNT, 200);
     },
     [](device_config& c) {
         always(c);
         c.set_u8(CFG_IP_MODE, 0), c.set_u8(CFG_MAC_FILTER_COUNT, 5);
     }},
    {"underscores in the name", [](device_config& c) {
         // Nine bytes copy the terminator too; the expected image has each underscore turned into
         // a hyphen.
         std::memcpy(c.data(), "my_dev_1", 9);
         c.set_u8(CFG_PN_PORT, 0), c.set_u8(CFG_IP_MODE, 1), c.set_u8(CFG_DNS_MODE, 0);
         c.set_u8(CFG_DHCP_SERVER, 1), c.set_u8(CFG_MAC_FILTER_COUNT, 3);
     },
     [](device_config& c) {
         always(c);
         std::memcpy(c.data(), "my-dev-1", 9);
     }},
};

TEST_F(Pages, LoadThenStoreKeepsEveryByteButTheDocumentedRewrites)
{
    unsigned seed = 1;
    for (const store_case& sc : STORE_CASES) {
        SCOPED_TRACE(sc.what);
        device_config in = random_image(seed++);
        sc.set(in);
        // The expected image is copied after set and before expect, so it differs from the input
        // only by the documented rewrites.
        device_config expected = in;
        sc.expect(expected);

        // Both pages load from the unchanged image before either stores; the stores then write
        // into the same image, basic page first.
        dlg().config() = in;
        for (settings_page* p : {static_cast<settings_page*>(dlg().base_page()),
                                 static_cast<settings_page*>(dlg().wan_page())}) {
            p->load_config();
        }
        dlg().base_page()->store_config();
        dlg().wan_page()->store_config();
        const device_config& out = dlg().config();
        for (size_t i = 0; i < DEVICE_CONFIG_SIZE; ++i)
            ASSERT_EQ(out.raw[i], expected.raw[i]) << "byte " << i;
    }
}

TEST_F(Pages, BasicPageShowsTheImage)
{
    device_config& c = dlg().config();
    // Two rows of six address bytes each, twelve bytes in all from CFG_MAC_FILTER onward.
    c.set_u8(CFG_MAC_FILTER_COUNT, 2);
    const uint8_t macs[12] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0, 1, 2, 3, 4, 0xFF};
    std::memcpy(c.data() + CFG_MAC_FILTER, macs, sizeof macs);
    // The bandwidth table has one row per port with in and out in columns 1 and 2: CFG_BW_IN + 1
    // shows at row 1 column 1 (100), CFG_BW_OUT + 2 at row 2 column 2 (255).
    c.set_u8(CFG_BW_IN + 1, 100);
    c.set_u8(CFG_BW_OUT + 2, 255);
    quar_dev_base* page = dlg().base_page();
    page->load_config();
    page->load_config(); // a second load replaces the rows, it adds none

    EXPECT_EQ(page->grid()->text(0, 1), "rk7300");
    EXPECT_EQ(page->grid()->text(1, 1), "X1P1/X1P2/X1P3");
    CEditListCtrl* m = page->mac_table();
    ASSERT_EQ(m->row_count(), 2);
    EXPECT_EQ(m->text(0, 0), "1");
    // Bytes are shown as upper-case hex pairs joined by colons, leading zeros kept.
    EXPECT_EQ(m->text(0, 1), "12:34:56:78:9A:BC");
    EXPECT_EQ(m->text(1, 1), "00:01:02:03:04:FF");
    EXPECT_EQ(m->text(1, 2), "丢弃");
    CEditListCtrl* bw = page->bandwidth_table();
    ASSERT_EQ(bw->row_count(), 3);
    const char* expected[3][3] = {{"X1P1", "0", "0"}, {"X1P2", "100", "0"}, {"X1P3", "0", "255"}};
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            EXPECT_EQ(bw->text(r, col), expected[r][col]) << r << "," << col;
}

TEST_F(Pages, BasicPageStoresEditedCells)
{
    quar_dev_base* page = dlg().base_page();
    device_config& c = dlg().config();
    c.set_u8(CFG_MAC_FILTER_COUNT, 2);
    // Both MAC slots start as 0xAA, so a rejected cell shows up as the old bytes kept.
    std::memset(c.data() + CFG_MAC_FILTER, 0xAA, 12);
    page->load_config();
    page->mac_table()->set_text(0, 1, "12-34-56-78-9A-BC"); // not the form: the bytes stay
    // Single-digit groups are accepted: the slot becomes the bytes 1 to 6.
    page->mac_table()->set_text(1, 1, "1:2:3:4:5:6");
    // 300 is 0x12C; only its low byte 0x2C, 44, lands in CFG_BW_IN.
    page->bandwidth_table()->set_text(0, 1, "300");   // low 8 bits
    page->bandwidth_table()->set_text(1, 2, "x");     // unreadable: unchanged
    page->bandwidth_table()->set_text(2, 1, " 7 Mb"); // "%d" reads 7
    // Set after the load: the unreadable cell at row 1 column 2 leaves this byte as the image
    // holds it at store time, so 9 survives.
    c.set_u8(CFG_BW_OUT + 1, 9);
    // A name of 3-byte characters is cut at a character boundary.
    page->grid()->set_text(0, 1, "称重称重称重称重称重称重");
    // Each of the two characters is three bytes in UTF-8, so the twelve typed are 36 bytes and ten
    // of them fill 30.
    page->store_config();

    const uint8_t mac0[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    const uint8_t mac1[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(std::memcmp(c.data() + CFG_MAC_FILTER, mac0, 6), 0);
    EXPECT_EQ(std::memcmp(c.data() + CFG_MAC_FILTER + 6, mac1, 6), 0);
    EXPECT_EQ(c.u8(CFG_BW_IN), 44);
    EXPECT_EQ(c.u8(CFG_BW_OUT + 1), 9);
    EXPECT_EQ(c.u8(CFG_BW_IN + 2), 7);
    EXPECT_EQ(std::string(c.name()), "称重称重称重称重称重"); // 30 bytes; the 11th would pass 31
    // The name starts at byte 0, so its terminator lands right after the 30 name bytes.
    EXPECT_EQ(c.u8(30), 0);
}

TEST_F(Pages, StoreCommitsTheOpenEditorOfEveryTable)
{
    quar_dev_base* page = dlg().base_page();
    page->load_config();
    ui::test_driver pd(*page);
    ASSERT_TRUE(pd.click(BASE_ID_MAC_ADD)); // one row to edit
    const struct {
        CEditListCtrl* table;
        int row, col;
        const char* typed;
    } edits[] = {
        {page->bandwidth_table(), 1, 1, "77"},
        {page->mac_table(), 0, 1, "0A:0B:0C:0D:0E:0F"},
        {page->grid(), 0, 1, "typed-name"},
    };
    for (const auto& e : edits) {
        // The typed text sits only in the open line editor, not yet in the cell, so store_config
        // must commit it before reading the table.
        e.table->open_editor(e.row, e.col);
        auto* box = qobject_cast<QLineEdit*>(e.table->open_editor_widget());
        ASSERT_NE(box, nullptr);
        box->setText(QString::fromUtf8(e.typed));
        page->store_config();
        pd.pump();
    }
    const device_config& c = dlg().config();
    // Row 1 column 1 of the bandwidth table is CFG_BW_IN + 1.
    EXPECT_EQ(c.u8(CFG_BW_IN + 1), 77);
    const uint8_t mac[6] = {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
    EXPECT_EQ(std::memcmp(c.data() + CFG_MAC_FILTER, mac, 6), 0);
    EXPECT_EQ(std::string(c.name()), "typed-name");
}

TEST_F(Pages, MacRowsAddCopyTheLastAndStopAtFive)
{
    quar_dev_base* page = dlg().base_page();
    ui::test_driver pd(*page);
    device_config& c = dlg().config();
    c.set_u8(CFG_BW_IN, 0x11), c.set_u8(CFG_BW_IN + 1, 0x22), c.set_u8(CFG_BW_IN + 2, 0x33);
    page->load_config();
    ASSERT_TRUE(pd.click(BASE_ID_MAC_ADD));
    // With no row to copy, the first added row is all zeros; every later add copies the last row.
    EXPECT_EQ(page->mac_table()->text(0, 1), "00:00:00:00:00:00");
    page->mac_table()->set_text(0, 1, "FF:FF:FF:FF:FF:FF");
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(pd.click(BASE_ID_MAC_ADD));
    ASSERT_EQ(page->mac_table()->row_count(), 5);
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(page->mac_table()->text(r, 0), std::to_string(r + 1));
        EXPECT_EQ(page->mac_table()->text(r, 1), "FF:FF:FF:FF:FF:FF");
        EXPECT_EQ(page->mac_table()->text(r, 2), "丢弃");
    }
    // Reaching five rows shows no message; only the refused sixth add does.
    EXPECT_EQ(pd.text(BASE_ID_MESSAGE), "");
    ASSERT_TRUE(pd.click(BASE_ID_MAC_ADD));
    EXPECT_EQ(page->mac_table()->row_count(), 5);
    EXPECT_EQ(pd.text(BASE_ID_MESSAGE), "最大支持5个过滤主机MAC");

    // Slot 4 ends at byte 511: the bandwidth bytes after it stay.
    page->store_config();
    EXPECT_EQ(c.u8(CFG_MAC_FILTER_COUNT), 5);
    // Five slots of six bytes: thirty bytes from CFG_MAC_FILTER, all 0xFF from the copied row.
    for (size_t i = CFG_MAC_FILTER; i < CFG_MAC_FILTER + 30; ++i)
        EXPECT_EQ(c.u8(i), 0xFF) << i;
    EXPECT_EQ(c.u8(CFG_BW_IN), 0x11);
    EXPECT_EQ(c.u8(CFG_BW_IN + 1), 0x22);
    EXPECT_EQ(c.u8(CFG_BW_IN + 2), 0x33);

    // Deleting renumbers what is left.
    pd.select_rows(BASE_ID_MAC_TABLE, {1, 3});
    ASSERT_TRUE(pd.click(BASE_ID_MAC_DELETE));
    ASSERT_EQ(page->mac_table()->row_count(), 3);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(page->mac_table()->text(r, 0), std::to_string(r + 1));
}

TEST_F(Pages, IpPageShowsAndStoresAddresses)
{
    quar_dev_wan* page = dlg().wan_page();
    CEditListCtrl* g = page->grid();
    // What the fixture's image shows before any edit: row 0 the mode, rows 1 to 3 address, mask
    // and gateway, row 4 the DNS mode.
    const char* shown[10] = {"DHCP",        "192.168.2.98", "255.255.255.0", "192.168.2.1",   "Auto",
                             "192.168.2.1", "8.8.8.8",      "Disable",       "192.168.2.200", "192.168.2.220"};
    for (int r = 0; r < 10; ++r)
        EXPECT_EQ(g->text(r, 1), shown[r]) << r;
    g->set_text(1, 1, "1.2.3");     // three numbers: 0.0.0.0
    g->set_text(2, 1, "1.2.3.300"); // low 8 bits
    g->set_text(3, 1, "10.0.0.1");
    g->set_text(4, 1, "Static");
    page->store_config();
    const device_config& c = dlg().config();
    EXPECT_EQ(c.ipv4(CFG_IP_ADDR), (std::array<uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(c.ipv4(CFG_IP_MASK), (std::array<uint8_t, 4>{1, 2, 3, 44}));
    EXPECT_EQ(c.ipv4(CFG_IP_GATEWAY), (std::array<uint8_t, 4>{10, 0, 0, 1}));
    // The DNS mode row stores "Static" as 1.
    EXPECT_EQ(c.u8(CFG_DNS_MODE), 1);
}

TEST_F(Pages, IpRowsFollowTheModeAndTheDhcpServer)
{
    quar_dev_wan* page = dlg().wan_page();
    CEditListCtrl* g = page->grid();
    // Mode 1 opens rows 1 to 3, 5 and 6; mode 2 adds row 7, and rows 8 and 9 only when the DHCP
    // byte is exactly 1; modes 0, 3 and 255 open none, and row 4 is never editable.
    const struct {
        uint8_t mode, dhcp;
        std::vector<int> editable; // the other rows of 1..9 are grey and read-only
    } cases[] = {
        {0, 0, {}},
        {0, 1, {}},
        {1, 0, {1, 2, 3, 5, 6}},
        {1, 1, {1, 2, 3, 5, 6}},
        {1, 5, {1, 2, 3, 5, 6}},
        {2, 0, {1, 2, 3, 5, 6, 7}},
        {2, 1, {1, 2, 3, 5, 6, 7, 8, 9}},
        {2, 5, {1, 2, 3, 5, 6, 7}},
        {3, 1, {}},
        {255, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " byte 71 " << int(c.dhcp));
        dlg().config().set_u8(CFG_IP_MODE, c.mode);
        dlg().config().set_u8(CFG_DHCP_SERVER, c.dhcp);
        // Rows are enabled straight from the image's mode and DHCP bytes; no load runs in between.
        page->apply_row_enabling();
        for (int r = 1; r < 10; ++r) {
            const bool on = std::find(c.editable.begin(), c.editable.end(), r) != c.editable.end();
            EXPECT_EQ(g->row_editable(r), on) << "row " << r;
            EXPECT_EQ(g->cell_colour(r, 1), on ? WAN_ROW_WHITE : WAN_ROW_GREY) << "row " << r;
        }
        EXPECT_TRUE(g->row_editable(0));
        // A grey row opens no editor.
        const int grey = c.editable.empty() ? 1 : 4;
        g->open_editor(grey, 1);
        EXPECT_EQ(g->open_editor_widget(), nullptr);
    }
}

TEST_F(Pages, ChoosingAModeStoresAndRecolours)
{
    quar_dev_wan* page = dlg().wan_page();
    CEditListCtrl* g = page->grid();
    // The fixture's image starts in mode 0, where every row below the mode is grey.
    ASSERT_EQ(dlg().config().u8(CFG_IP_MODE), 0);
    EXPECT_FALSE(g->row_editable(1));
    g->open_editor(0, 1);
    auto* drop = qobject_cast<QComboBox*>(g->open_editor_widget());
    ASSERT_NE(drop, nullptr);
    drop->setCurrentIndex(1); // "StaticIP", picked as a user picks it
    // QComboBox emits activated only on user interaction, not on setCurrentIndex, so the signal is
    // emitted by hand.
    emit drop->activated(1);
    ASSERT_TRUE(pump_until([&] { return dlg().config().u8(CFG_IP_MODE) == 1; }));
    ASSERT_TRUE(pump_until([&] { return g->row_editable(1); }));
    EXPECT_EQ(g->text(0, 1), "StaticIP");
    EXPECT_EQ(g->cell_colour(2, 1), WAN_ROW_WHITE);
    EXPECT_EQ(g->cell_colour(4, 1), WAN_ROW_GREY);
}

} // namespace
} // namespace fetest
