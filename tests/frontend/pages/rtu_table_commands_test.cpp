// The RTU table's commands (context menu 147 and buttons 1005, 1006) on the
// cell texts, the copy buffer, and the COM1/COM2 mode coupling.
#include "frontend/pages/profi_io_serial.h"
#include "frontend/pages/rtu_table_commands.h"
#include "tests/frontend/profi_io_fixture.h"

namespace {

using RtuCommands = profi_io_test::page_fixture;
using names = std::vector<std::string>;
using profi_io_test::P;

// The rows are selected as {3, 2}, but the copy takes them in table order: row 2 first, then row
// 3. The copied record stores row 3's name with '#' for '-', while the table itself keeps "c-3".
TEST_F(RtuCommands, CopyAndPasteOverwriteThenAppend)
{
    page->load_config();
    rtu_rows(4);
    rtu().set_text(3, RTU_COL_NAME, "c-3"); // copied as the store converts a row
    ASSERT_TRUE(drive->select_rows(PIO_ID_RTU_TABLE, {3, 2}));
    ASSERT_TRUE(page->send_command(RTU_CMD_COPY));
    EXPECT_EQ(page->status_text(), "拷贝的TU通道成功");
    ASSERT_EQ(page->rtu_commands().copy_buffer().size(), 2u);

    // Selected row 0: rows 0 and 1 are overwritten, from the top of the copy.
    ASSERT_TRUE(drive->select_rows(PIO_ID_RTU_TABLE, {0}));
    ASSERT_TRUE(page->send_command(RTU_CMD_PASTE));
    EXPECT_EQ(page->status_text(), "粘帖的TU通道成功");
    EXPECT_EQ(column(RTU_COL_NAME), (names{"ch2", "c#3", "ch2", "c-3"}));
    EXPECT_EQ(column(RTU_COL_STATION), (names{"2", "3", "2", "3"}));

    // Selected last row: it is overwritten and the rest is appended.
    ASSERT_TRUE(drive->select_rows(PIO_ID_RTU_TABLE, {3}));
    ASSERT_TRUE(page->send_command(RTU_CMD_PASTE));
    EXPECT_EQ(column(RTU_COL_NAME), (names{"ch2", "c#3", "ch2", "ch2", "c#3"}));

    // Nothing selected: appended; the buffer stays for the next paste.
    rtu().clearSelection();
    // Each paste without a selection appends both records: 5 + 2 + 2 gives 9 rows, and the number
    // column ends at 9.
    ASSERT_TRUE(page->send_command(RTU_CMD_PASTE));
    ASSERT_TRUE(page->send_command(RTU_CMD_PASTE));
    EXPECT_EQ(rtu().row_count(), 9);
    EXPECT_EQ(column(RTU_COL_NUMBER).back(), "9");
}

TEST_F(RtuCommands, PasteStopsAt130AndSaysSo)
{
    page->load_config();
    // With 129 rows and three copied, only the first copied record (ch0) still fits as row 130.
    rtu_rows(129);
    ASSERT_TRUE(drive->select_rows(PIO_ID_RTU_TABLE, {0, 1, 2}));
    ASSERT_TRUE(page->send_command(RTU_CMD_COPY));
    rtu().clearSelection();
    ASSERT_TRUE(page->send_command(RTU_CMD_PASTE));
    EXPECT_EQ(rtu().row_count(), 130);
    EXPECT_EQ(rtu().text(129, RTU_COL_NAME), "ch0");
    EXPECT_EQ(page->status_text(), "最大支持130条RTU命令") << "no success text after the stop";
    EXPECT_EQ(rtu().text(129, RTU_COL_NUMBER), "130");

    // At 130 rows, neither insert nor the add button adds a row. The add button also puts the
    // limit message back over the status set just before.
    ASSERT_TRUE(page->send_command(RTU_CMD_INSERT));
    EXPECT_EQ(rtu().row_count(), 130);
    page->status_printf("x");
    ASSERT_TRUE(drive->click(PIO_ID_RTU_ADD));
    EXPECT_EQ(rtu().row_count(), 130);
    EXPECT_EQ(page->status_text(), "最大支持130条RTU命令");
}

TEST_F(RtuCommands, CopyTakesAtMost32RowsFromTheTop)
{
    page->load_config();
    rtu_rows(40);
    // Copy with no selection copies nothing, leaves the buffer empty and asks for a selection.
    ASSERT_TRUE(page->send_command(RTU_CMD_COPY));
    EXPECT_EQ(page->status_text(), "请选择要拷贝的RTU通道");
    EXPECT_TRUE(page->rtu_commands().copy_buffer().empty());
    // With all 40 rows selected, only the first 32 from the top are copied: ch0 to ch31.
    rtu().selectAll();
    ASSERT_TRUE(page->send_command(RTU_CMD_COPY));
    const auto& buf = page->rtu_commands().copy_buffer();
    ASSERT_EQ(buf.size(), 32u);
    rtu_record first = buf.front(), last = buf.back();
    EXPECT_EQ(rtu_view(first).name(), "ch0");
    EXPECT_EQ(rtu_view(last).name(), "ch31");
}

TEST_F(RtuCommands, InsertedEmptyRowStoresAsNothingEnabled)
{
    page->load_config();
    rtu_rows(3);
    // The empty row goes in below the first selected row in table order (row 0), not below row 2.
    // The rows are then renumbered.
    ASSERT_TRUE(drive->select_rows(PIO_ID_RTU_TABLE, {2, 0}));
    ASSERT_TRUE(page->send_command(RTU_CMD_INSERT));
    EXPECT_EQ(column(RTU_COL_NAME), (names{"ch0", "", "ch1", "ch2"})) << "below the first selected row";
    EXPECT_EQ(column(RTU_COL_NUMBER), (names{"1", "2", "3", "4"}));
    rtu().clearSelection();
    ASSERT_TRUE(page->send_command(RTU_CMD_INSERT));
    EXPECT_EQ(column(RTU_COL_NAME).back(), "") << "at the end without a selection";

    // Storing turns the empty row into a record with no flags set and port index 0. The stored
    // count is 5, for the 3 rows and 2 inserts.
    page->store_config();
    const rtu_channel empty = cfg_rtu_channel(cfg(), 1);
    EXPECT_EQ(empty.flags(), 0) << "not enabled";
    EXPECT_EQ(empty.port(), 0) << "COM1, not a port index past the list";
    EXPECT_EQ(cfg().u16(P + PIO_RTU_COUNT), 5);
}

TEST_F(RtuCommands, DeleteCommandsAndColumnCommands)
{
    page->load_config();
    rtu_rows(5);
    ASSERT_TRUE(drive->select_rows(PIO_ID_RTU_TABLE, {3, 1}));
    // The context-menu delete removes only the first selected row in table order, which is row 1.
    ASSERT_TRUE(page->send_command(RTU_CMD_DELETE));
    EXPECT_EQ(column(RTU_COL_NAME), (names{"ch0", "ch2", "ch3", "ch4"})) << "only the first selected row";
    ASSERT_TRUE(drive->select_rows(PIO_ID_RTU_TABLE, {0, 2}));
    // The delete button removes every selected row, and the rows are renumbered.
    ASSERT_TRUE(drive->click(PIO_ID_RTU_DELETE));
    EXPECT_EQ(column(RTU_COL_NAME), (names{"ch2", "ch4"})) << "every selected row";
    EXPECT_EQ(column(RTU_COL_NUMBER), (names{"1", "2"}));

    struct column_case {
        int command, column;
        const char* text;
    };
    const column_case cases[] = {
        {RTU_CMD_DISABLE_ALL, RTU_COL_ENABLE, "Disable"},     {RTU_CMD_ENABLE_ALL, RTU_COL_ENABLE, "Enable"},
        {RTU_CMD_REALTIME_ON, RTU_COL_REALTIME, "Enable"},    {RTU_CMD_REALTIME_OFF, RTU_COL_REALTIME, "Disable"},
        {RTU_CMD_POLLING_ON, RTU_COL_PN_POLLING, "Enable"},   {RTU_CMD_POLLING_OFF, RTU_COL_PN_POLLING, "Disable"},
    };
    // All three flag columns are set to "?" first. This shows that each command writes only its
    // own column, on every row.
    for (const column_case& c : cases) {
        for (int col : {RTU_COL_ENABLE, RTU_COL_REALTIME, RTU_COL_PN_POLLING})
            for (int r = 0; r < rtu().row_count(); ++r)
                rtu().set_text(r, col, "?");
        ASSERT_TRUE(page->send_command(c.command));
        for (int col : {RTU_COL_ENABLE, RTU_COL_REALTIME, RTU_COL_PN_POLLING})
            EXPECT_EQ(column(col), (names(2, col == c.column ? c.text : "?"))) << c.command << " column " << col;
    }
    ASSERT_TRUE(page->send_command(RTU_CMD_DELETE_ALL));
    EXPECT_EQ(rtu().row_count(), 0);
}

TEST_F(RtuCommands, AddRowStartsFromDefaultsThenCopiesTheLast)
{
    page->load_config();
    // The first added row takes the texts of rtu_first_row, with the number 1.
    ASSERT_TRUE(drive->click(PIO_ID_RTU_ADD));
    ASSERT_EQ(rtu().row_count(), 1);
    rtu_row_texts want = rtu_first_row();
    want[RTU_COL_NUMBER] = "1";
    for (int c = 0; c < RTU_COLUMN_COUNT; ++c)
        EXPECT_EQ(rtu().text(0, c), want[c]) << "column " << c;
    rtu().set_text(0, RTU_COL_STATION, "17");
    // Each later add copies the last row, so the station 17 set in row 0 appears again.
    ASSERT_TRUE(drive->click(PIO_ID_RTU_ADD));
    EXPECT_EQ(column(RTU_COL_STATION), (names{"17", "17"}));
    EXPECT_EQ(column(RTU_COL_NUMBER), (names{"1", "2"}));
}

TEST_F(RtuCommands, ModeCouplingForEachMode)
{
    const char* const modes[] = {"RTU/Master", "RTU/Slave", "MODBUS/TCP", "MODBUS/POLLING", "PN/POLLING"};
    struct side {
        int list, other_list;
        size_t field, other_field;
    };
    const side sides[] = {
        {PIO_ID_COM1_MODE, PIO_ID_COM2_MODE, P + PIO_COM1 + SPS_MODE, P + PIO_COM2 + SPSB_MODE},
        {PIO_ID_COM2_MODE, PIO_ID_COM1_MODE, P + PIO_COM2 + SPSB_MODE, P + PIO_COM1 + SPS_MODE},
    };
    // The config is rebuilt for each port and each of the 5 modes, with the other port set to 1
    // (RTU/Slave). Choosing a mode writes it to the config at once. Modes 2 to 4 are shared and
    // are also written to the other port's field and list; modes 0 and 1 leave the other port at
    // 1.
    for (const side& s : sides)
        for (int mode = 0; mode < 5; ++mode) {
            build_default_config(ws());
            cfg().set_u8(s.other_field, 1); // RTU/Slave on the other port
            page->load_config();
            ASSERT_TRUE(drive->select_combo(s.list, mode));
            const bool shared = mode >= 2;
            EXPECT_EQ(cfg().u8(s.field), mode) << s.list << " " << modes[mode] << ": written at once";
            EXPECT_EQ(cfg().u8(s.other_field), shared ? mode : 1) << s.list << " " << modes[mode];
            EXPECT_EQ(page->text(s.other_list), shared ? modes[mode] : "RTU/Slave") << s.list << " " << modes[mode];
        }

    // The page's own load never couples: an image with different shared
    // modes is shown and stored as it is.
    build_default_config(ws());
    // COM1 gets mode 4 and COM2 mode 0, a pair that would differ under coupling. Loading and
    // storing keep both as they are.
    cfg().set_u8(P + PIO_COM1 + SPS_MODE, 4);
    cfg().set_u8(P + PIO_COM2 + SPSB_MODE, 0);
    page->load_config();
    EXPECT_EQ(page->text(PIO_ID_COM2_MODE), "RTU/Master");
    page->store_config();
    EXPECT_EQ(cfg().u8(P + PIO_COM1 + SPS_MODE), 4);
    EXPECT_EQ(cfg().u8(P + PIO_COM2 + SPSB_MODE), 0);
}

} // namespace
