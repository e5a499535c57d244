// One rule kind at a time, the same text through a settings page (typed
// into its cell as a user does, then the page's store) and through the
// field table that `rovd set` uses: an accepted text gives both the same
// bytes; a text the table refuses is one the page does not store as
// written either (it keeps the field or writes its fallback), and the
// table names the reason (the reasons themselves: tests/config/field_rules_test.cpp).
#include <QLineEdit>
#include <cstring>
#include <vector>

#include "config/image_fields.h"
#include "frontend/pages/quar_dev_base.h"
#include "frontend/pages/quar_dev_profi_io.h"
#include "frontend/pages/quar_dev_wan.h"
#include "frontend/pages/rtu_rows.h"
#include "tests/frontend/main_fixture.h"

namespace fetest {
namespace {

class FieldRules : public main_dialog_test {
protected:
    void SetUp() override
    {
        main_dialog_test::SetUp();
        config_workspace& ws = dlg().workspace();
        build_default_config(ws);
        ws.config.set_u8(CFG_IP_MODE, 1); // StaticIP: the address rows are editable
        ws.config.set_u8(CFG_MAC_FILTER_COUNT, 1);
        const uint8_t mac[6] = {0x02, 0, 0, 0, 0, 0x01};
        std::memcpy(ws.config.data() + CFG_MAC_FILTER, mac, sizeof mac);
        cfg_profi_io(ws.config).set_u16(PIO_RTU_COUNT, 1);
        for (settings_page* p : dlg().settings_pages())
            if (p)
                p->load_config();
    }

    // Types into a cell's edit box and presses Enter, or, for a cell whose
    // editor is a drop-down list (which can hold no other text), puts the
    // text into the cell as a paste or an import would.
    void enter(CEditListCtrl* list, int row, int col, const std::string& text)
    {
        list->open_editor(row, col);
        if (auto* box = qobject_cast<QLineEdit*>(list->open_editor_widget())) {
            box->setText(QString::fromStdString(text));
            drv().key(Qt::Key_Return, box);
            drv().pump();
        } else {
            list->commit();
            list->set_text(row, col, text);
        }
        ASSERT_EQ(list->open_editor_widget(), nullptr);
        ASSERT_EQ(list->text(row, col), text);
    }
};

struct rule_case {
    const char* kind;
    const char* field;
    const char* text;
    int page;      // 0 basic, 1 IP, 2 PROFINET-IO
    int list;      // which table of the page: 0 its grid, 1 MAC table, 2 bandwidth table, 3 RTU table
    int row, col;
    bool refused; // the table refuses the text (its reason: tests/config/field_rules_test.cpp)
};

const rule_case CASES[] = {
    {"text", "basic.device_name", "my_unit", 0, 0, 0, 1, false},
    {"text", "basic.device_name", "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二", 0, 0, 0, 1, false},
    {"choice", "wan.ip_mode", "DHCP", 1, 0, 0, 1, false},
    {"choice", "wan.dns_mode", "static", 1, 0, 4, 1, true},
    {"number", "basic.bandwidth_in[2]", "300", 0, 2, 1, 1, false},
    {"number", "basic.bandwidth_out[3]", "fast", 0, 2, 2, 2, true},
    {"ipv4", "wan.ip_address", "127.0.0.7", 1, 0, 1, 1, false},
    {"ipv4", "wan.gateway", "10.1.2", 1, 0, 3, 1, true},
    {"mac", "basic.mac_filter[1]", "0A:1b:2:3:4:5", 0, 1, 0, 1, false},
    {"mac", "basic.mac_filter[1]", "12-34-56-78-9A-BC", 0, 1, 0, 1, true},
    {"filter", "profinet.ai_filter", "<1><2><3><4><5><6><7><8><9><10><11><12><13><14><15><16>", 2, 0, 9, 1, false},
    {"filter", "profinet.ai_filter", "<1><2>", 2, 0, 9, 1, true},
    {"flag", "profinet.rtu[1].realtime_write", "Enable", 2, 3, 0, RTU_COL_REALTIME, false},
    {"flag", "profinet.rtu[1].enabled", "On", 2, 3, 0, RTU_COL_ENABLE, true},
};

TEST_F(FieldRules, EachKindStoresTheSameThroughThePageAndTheTable)
{
    for (const rule_case& c : CASES) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.field + "=" + c.text);
        dlg().config().set_u8(CFG_IP_MODE, 1); // a case before may have chosen DHCP
        for (settings_page* p : dlg().settings_pages())
            if (p)
                p->load_config();
        const image_field* f = find_image_field(c.field);
        ASSERT_NE(f, nullptr);
        const device_config before = dlg().config();

        settings_page* page = dlg().settings_pages()[static_cast<size_t>(c.page)];
        CEditListCtrl* list = nullptr;
        if (c.page == 0) {
            quar_dev_base* b = dlg().base_page();
            list = c.list == 0 ? b->grid() : c.list == 1 ? b->mac_table() : b->bandwidth_table();
        } else if (c.page == 1) {
            list = dlg().wan_page()->grid();
        } else {
            list = c.list == 3 ? dlg().profi_io_page()->rtu_table() : dlg().profi_io_page()->grid();
        }
        ASSERT_NO_FATAL_FAILURE(enter(list, c.row, c.col, c.text));
        page->store_config();
        const device_config& by_page = dlg().config();

        device_config by_table = before;
        const field_set_result r = set_image_field(by_table, c.field, c.text);
        const size_t w = f->rule.width;
        const std::vector<uint8_t> page_bytes(by_page.data() + f->offset, by_page.data() + f->offset + w);
        if (!c.refused) {
            ASSERT_TRUE(r.ok) << r.message;
            const std::vector<uint8_t> table_bytes(by_table.data() + f->offset, by_table.data() + f->offset + w);
            EXPECT_EQ(page_bytes, table_bytes);
            EXPECT_NE(page_bytes, std::vector<uint8_t>(before.data() + f->offset, before.data() + f->offset + w))
                << "the case must change the field";
            continue;
        }
        EXPECT_FALSE(r.ok) << r.message;
        EXPECT_EQ(by_table.raw, before.raw) << "a refusal changes nothing";
        // The page stores its fallback instead of the text.
        std::vector<uint8_t> fallback(before.data() + f->offset, before.data() + f->offset + w);
        if (f->rule.fallback == field_fallback::zero)
            fallback.assign(w, 0);
        if (f->rule.kind == field_kind::flag)
            fallback[0] = static_cast<uint8_t>(fallback[0] & ~f->rule.bit);
        if (f->rule.kind == field_kind::flag) // the row's other bits come from its other cells
            EXPECT_EQ(page_bytes[0] & f->rule.bit, 0);
        else
            EXPECT_EQ(page_bytes, fallback);
    }
}

TEST_F(FieldRules, ACountPastItsLimitIsRefusedWithThePagesOwnText)
{
    ui::test_driver pd(*dlg().base_page());
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(pd.click(BASE_ID_MAC_ADD));
    EXPECT_EQ(dlg().base_page()->mac_table()->row_count(), 5);
    EXPECT_EQ(pd.text(BASE_ID_MESSAGE), "最大支持5个过滤主机MAC");

    device_config cfg = dlg().config();
    const field_set_result r = set_image_field(cfg, "basic.mac_filter_count", "6");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "basic.mac_filter_count: " + pd.text(BASE_ID_MESSAGE));
    EXPECT_TRUE(set_image_field(cfg, "basic.mac_filter_count", "5").ok);

    // The RTU table's limit: the page's full status is the table's reason.
    quar_dev_profi_io* pio = dlg().profi_io_page();
    ui::test_driver io(*pio);
    for (int i = pio->rtu_table()->row_count(); i < 130; ++i)
        pio->rtu_table()->append_row("");
    ASSERT_TRUE(io.click(PIO_ID_RTU_ADD));
    EXPECT_EQ(pio->rtu_table()->row_count(), 130);
    const field_set_result rr = set_image_field(cfg, "profinet.rtu_count", "131");
    EXPECT_EQ(rr.message, "profinet.rtu_count: " + pio->status_text());
}

} // namespace
} // namespace fetest
