// The editable list on a page: opening editors, every commit path, the
// change notification, rows changing under an open editor, long lists and
// the row colours.
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>

#include "frontend/controls/edit_list_ctrl.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"
#include "tests/test_support.h"
#include "tests/platform/ui/qt_environment.h"

namespace {

// The page holds the list under id 1004 and a default button under 1006, which the Enter test
// expects the list to leave unpressed.
constexpr ui::control_spec page[] = {
    {1004, ui::kind::list_view, 4, 4, 300, 120, "", 0, ui::make<CEditListCtrl>},
    {1006, ui::kind::button, 4, 130, 50, 14, "新加", ui::style::default_button},
};

// Builds the page from the spec above; changes collects each WM_LIST_CELL_CHANGED message the page
// receives, and presses counts commands from the button.
struct EditListTest : testing::Test {
    ui::dialog d{{.resource_id = 152, .caption = "page", .w = 320, .h = 150, .controls = page}};
    ui::test_driver t{d};
    CEditListCtrl* list = nullptr;
    std::vector<ui::msg> changes;
    int presses = 0;

    void SetUp() override
    {
        list = d.control_as<CEditListCtrl>(1004);
        ASSERT_NE(list, nullptr);
        // The handlers and the list's owner are set before d.create(), so the list's cell-change
        // messages reach this dialog's handler.
        d.on(ui::event_kind::message, WM_LIST_CELL_CHANGED, [this](const ui::msg& m) { changes.push_back(m); });
        d.on(ui::event_kind::command, 1006, [this] { ++presses; });
        list->set_owner(d.ref());
        d.create();
    }

    // A parameter grid: titles in column 0, values in column 1.
    void grid(int type, int rows)
    {
        // The three columns are 200 + 200 + 580 = 980 wide, far past the 300-wide list, which
        // gives the horizontal scroll range the sideways-scroll test needs.
        list->set_table_type(type);
        list->insert_column(0, "参数名称", 200);
        list->insert_column(1, "参数数据", 200);
        list->insert_column(2, "说明", 580);
        for (int r = 0; r < rows; ++r)
            list->append_row(c_format("row %d", r));
    }
    // A record table: one record per row, column 0 its name.
    void records(int type, int rows, int cols)
    {
        list->set_table_type(type);
        for (int c = 0; c < cols; ++c)
            list->insert_column(c, c_format("c%d", c), 60);
        // Each cell past column 0 reads "row.column", so row 2 column 5 holds "2.5", the text the
        // double-click test expects to see in the editor.
        for (int r = 0; r < rows; ++r) {
            list->append_row(c_format("r%d", r));
            for (int c = 1; c < cols; ++c)
                list->set_text(r, c, c_format("%d.%d", r, c));
        }
    }
    // Both helpers cast the one open editor, so each is null when no editor is open or the open
    // one is of the other kind.
    QLineEdit* edit_box() const { return qobject_cast<QLineEdit*>(list->open_editor_widget()); }
    QComboBox* drop_down() const { return qobject_cast<QComboBox*>(list->open_editor_widget()); }
    // The user picks entry i in the open drop-down.
    void pick(int i)
    {
        QComboBox* box = drop_down();
        ASSERT_NE(box, nullptr);
        // setCurrentIndex alone does not emit activated, so the signal is emitted by hand to act
        // as a user's pick.
        box->setCurrentIndex(i);
        emit box->activated(i);
    }
    void type_and_enter(const char* text)
    {
        ASSERT_NE(edit_box(), nullptr);
        edit_box()->setText(QString::fromUtf8(text));
        // Return is sent to the box itself; this is the key path that commits and closes it.
        t.key(Qt::Key_Return, edit_box());
    }
    int row_with(int col, const std::string& text) const
    {
        // Returns the first row whose cell matches, or -1; tests use it to follow a row by its
        // name after rows move.
        for (int r = 0; r < list->row_count(); ++r)
            if (list->text(r, col) == text)
                return r;
        return -1;
    }
};

TEST_F(EditListTest, GateColumnZeroAndReadOnlyRowsOpenNothing)
{
    grid(2, 10);
    list->set_option_list(0, std::vector<std::string>{"DHCP", "StaticIP"});
    // Row 0 has a drop-down list, yet column 0 of a parameter grid opens no editor at all.
    ASSERT_TRUE(t.double_click_cell(1004, 1, 0));
    EXPECT_EQ(list->open_editor_widget(), nullptr) << "column 0 of a parameter grid";
    list->set_row_editable(3, false);
    ASSERT_TRUE(t.double_click_cell(1004, 3, 1));
    EXPECT_EQ(list->open_editor_widget(), nullptr) << "a read-only row";
    EXPECT_EQ(list->current_row(), 3) << "the cell is still remembered";

    list->set_text(1, 1, "192.168.1.122");
    ASSERT_TRUE(t.double_click_cell(1004, 1, 1));
    ASSERT_NE(edit_box(), nullptr);
    EXPECT_EQ(edit_box()->accessibleDescription(), QString::number(EDIT_LIST_EDIT_ID));
    EXPECT_EQ(edit_box()->text().toStdString(), "192.168.1.122");
    EXPECT_EQ(edit_box()->selectedText(), edit_box()->text()) << "the text is selected";
    const QRect cell = list->cell_rect(1, 1);
    // The box sits at the cell's top-left corner and is one pixel narrower and one pixel shorter
    // than the cell.
    EXPECT_EQ(edit_box()->geometry(), QRect(cell.topLeft(), QSize(cell.width() - 1, cell.height() - 1)));

    ASSERT_TRUE(t.double_click_cell(1004, 0, 1));
    ASSERT_NE(drop_down(), nullptr);
    EXPECT_EQ(drop_down()->accessibleDescription(), QString::number(EDIT_LIST_DROP_ID));
    EXPECT_EQ(drop_down()->count(), 2);
    // Entry data is the entry's position, so entry 1 carries 1.
    EXPECT_EQ(drop_down()->itemData(1).toInt(), 1) << "each entry carries its index";

    list->set_table_type(4); // no presets: row 1 is a drop-down row without a list
    ASSERT_TRUE(t.double_click_cell(1004, 1, 1));
    EXPECT_EQ(list->open_editor_widget(), nullptr);
}

TEST_F(EditListTest, DropDownOpensOnTheEntryOfTheCellText)
{
    grid(2, 10);
    // "A" appears twice; the cell text "A" opens on entry 2, the last match, while unmatched and
    // empty text open on entry 0.
    list->set_option_list(0, std::vector<std::string>{"A", "B", "A", "C"});
    struct row {
        const char* cell;
        int opens_on;
    } cases[] = {{"B", 1}, {"A", 2}, {"C", 3}, {"not in the list", 0}, {"", 0}};
    for (const auto& c : cases) {
        list->set_text(0, 1, c.cell);
        list->open_editor(0, 1);
        ASSERT_NE(drop_down(), nullptr);
        EXPECT_EQ(drop_down()->currentIndex(), c.opens_on) << c.cell;
        // Closes each drop-down so the next case opens a fresh one.
        list->commit();
    }
}

TEST_F(EditListTest, AChangedPickWritesTheCellAndNotifiesOnceWithTheCell)
{
    grid(2, 10);
    list->set_option_list(7, std::vector<std::string>{"Disable", "Enable"});
    list->set_text(7, 1, "Disable");
    ASSERT_TRUE(t.double_click_cell(1004, 7, 1));
    pick(1);
    EXPECT_EQ(list->text(7, 1), "Enable") << "the pick ends the edit at once";
    EXPECT_EQ(list->open_editor_widget(), nullptr);
    // The cell changes at once, but the notification arrives only when the loop is pumped.
    EXPECT_TRUE(changes.empty()) << "posted, not sent";

    // The notification holds its own copy of the cell: what happens to the
    // list before it is handled does not change it.
    list->set_table_type(13);
    // The table type and the open cell change before the pump, yet the one message still names row
    // 7, column 1.
    list->open_editor(2, 3);
    list->commit();
    t.pump();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].row, 7);
    EXPECT_EQ(changes[0].column, 1);
    EXPECT_EQ(changes[0].wparam, 2);
}

TEST_F(EditListTest, UnchangedPicksEditsAndStoresSendNoNotification)
{
    grid(2, 10);
    list->set_option_list(0, std::vector<std::string>{"DHCP", "StaticIP"});
    list->set_text(0, 1, "StaticIP");

    list->open_editor(0, 1);
    // Picking the entry the cell already shows leaves the text as it is and adds no notification.
    pick(1); // the same entry again
    EXPECT_EQ(list->text(0, 1), "StaticIP");

    list->open_editor(0, 1);
    ASSERT_TRUE(t.click_cell(1004, 5, 2)); // opened and left by a click
    EXPECT_EQ(list->open_editor_widget(), nullptr);

    list->open_editor(0, 1);
    // A store during an open drop-down closes it after the pump, and nothing is posted for it.
    list->commit_edits(); // a store while the drop-down is open
    t.pump();
    EXPECT_EQ(list->open_editor_widget(), nullptr);

    list->open_editor(1, 1);
    type_and_enter("10.0.0.1"); // an edit-box commit
    EXPECT_EQ(list->text(1, 1), "10.0.0.1");
    t.pump();
    EXPECT_TRUE(changes.empty());
}

TEST_F(EditListTest, EnterCommitsTheEditBoxAndLeavesTheDefaultButtonAlone)
{
    grid(2, 10);
    ASSERT_TRUE(t.double_click_cell(1004, 2, 1));
    type_and_enter("255.255.0.0");
    EXPECT_EQ(list->text(2, 1), "255.255.0.0");
    EXPECT_EQ(list->open_editor_widget(), nullptr) << "the box closed";
    // Enter on the list, with no editor open, must not reach the page's default button.
    t.key(Qt::Key_Return, list); // Enter on the list itself
    t.pump();
    EXPECT_EQ(presses, 0);
    // Enter elsewhere in the page still presses it.
    t.key(Qt::Key_Return, d.control(1006));
    EXPECT_EQ(presses, 1);
}

TEST_F(EditListTest, CommitEditsLetsAStoreReadTheTextBeforeTheEditorCloses)
{
    grid(2, 10);
    list->set_text(5, 1, "8.8.8.8");
    list->open_editor(5, 1);
    edit_box()->setText("1.1.1.1");
    // commit_edits writes the box's text into the cell at once but leaves the box open; the close
    // waits for the pump.
    list->commit_edits();
    EXPECT_EQ(list->text(5, 1), "1.1.1.1") << "what the store reads";
    EXPECT_NE(list->open_editor_widget(), nullptr) << "still open until its posted commit";
    t.pump();
    EXPECT_EQ(list->open_editor_widget(), nullptr);
    EXPECT_EQ(list->text(5, 1), "1.1.1.1");

    // A 300-character text is cut to 255 characters, as the box holds.
    list->open_editor(5, 1);
    edit_box()->setText(QString(300, QLatin1Char('x')));
    list->commit();
    // 300 typed characters leave 255 in the cell.
    EXPECT_EQ(list->text(5, 1).size(), 255u);
}

TEST_F(EditListTest, RowsChangingUnderAnOpenEditorKeepTheTextInItsRow)
{
    // Six records of ten columns, named r0 to r5 in column 0.
    records(13, 6, 10);
    struct step {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"delete a row above", [&] { list->delete_row(1); }},
        {"insert a row above", [&] { list->insert_row(0, "new"); }},
        {"sort descending", [&] {
             // Each row's item data is set to its row number, so the comparator can turn data back
             // into a row; negating compare sorts names descending.
             for (int r = 0; r < list->row_count(); ++r)
                 list->set_item_data(r, r);
             list->sort_items([&](int64_t a, int64_t b) {
                 return -list->text(static_cast<int>(a), 0).compare(list->text(static_cast<int>(b), 0));
             });
         }},
    };
    for (const auto& s : steps) {
        // r3 is looked up again on every step, because the step before may have moved it.
        const int r3 = row_with(0, "r3");
        ASSERT_GE(r3, 0);
        list->open_editor(r3, 7);
        ASSERT_NE(edit_box(), nullptr);
        const std::string typed = std::string("typed before: ") + s.what;
        edit_box()->setText(QString::fromStdString(typed));
        // Changing the rows closes the editor, and the typed text lands in r3's row wherever it
        // has moved, not at the row number it was opened on.
        s.change();
        EXPECT_EQ(list->open_editor_widget(), nullptr) << s.what;
        EXPECT_EQ(list->text(row_with(0, "r3"), 7), typed) << s.what;
        // Exactly one cell in column 7 may hold the text: it must not also land in the row that
        // took r3's old position.
        int holders = 0;
        for (int r = 0; r < list->row_count(); ++r)
            holders += list->text(r, 7) == typed;
        EXPECT_EQ(holders, 1) << s.what;
    }
    list->open_editor(0, 3);
    // Deleting every row under an open editor closes it and leaves the list empty.
    list->delete_all_rows();
    EXPECT_EQ(list->open_editor_widget(), nullptr);
    EXPECT_EQ(list->row_count(), 0);
    // Runs whatever work is still posted after the rows are gone.
    t.pump();
}

TEST_F(EditListTest, LongListsEditFarBelowTheFirstRows)
{
    // A device list of 200 rows (row-wise slots) edited at row 170.
    list->set_table_type(0);
    list->insert_column(0, "名称", 100);
    list->insert_column(1, "IP地址", 120);
    // Rows dev0 to dev199; edits at 170 and 199 reach rows far below the first screen.
    for (int r = 0; r < 200; ++r)
        list->append_row(c_format("dev%d", r));
    ASSERT_TRUE(t.double_click_cell(1004, 170, 1));
    type_and_enter("192.168.1.170");
    EXPECT_EQ(list->text(170, 1), "192.168.1.170");
    ASSERT_TRUE(t.double_click_cell(1004, 199, 1));
    type_and_enter("192.168.1.199");
    EXPECT_EQ(list->text(199, 1), "192.168.1.199");
    EXPECT_EQ(row_with(1, "192.168.1.170"), 170);
    // Per-row settings reach row 180 without spilling onto its neighbour, 181.
    list->set_row_editable(180, false);
    EXPECT_FALSE(list->row_editable(180));
    EXPECT_TRUE(list->row_editable(181));
    list->set_editor_kind(190, EDITOR_EDIT);
    EXPECT_EQ(list->editor_kind(190), EDITOR_EDIT);
    t.pump();
}

TEST_F(EditListTest, ScrollingSidewaysCommitsScrollingDownHidesTheEditor)
{
    // 82 rows and 980 pixels of columns give the view both a vertical and a horizontal scroll
    // range.
    grid(12, 82);
    t.pump(); // lets the view lay out its scroll ranges
    list->open_editor(4, 1);
    ASSERT_NE(edit_box(), nullptr);
    // Down: the row goes up under the header, its editor is put out of sight.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    // With the view at its bottom, row 4 lies above the viewport's top edge.
    ASSERT_LT(list->cell_rect(4, 1).top(), 0);
    ASSERT_NE(edit_box(), nullptr);
    // The editor is kept open but squeezed to zero height, so it cannot be seen over the header.
    EXPECT_EQ(edit_box()->height(), 0);
    // Back: it moves with its cell again.
    list->verticalScrollBar()->setValue(0);
    EXPECT_EQ(edit_box()->geometry().topLeft(), list->cell_rect(4, 1).topLeft());
    EXPECT_GT(edit_box()->height(), 0);

    edit_box()->setText("500");
    ASSERT_GT(list->horizontalScrollBar()->maximum(), 0);
    // A sideways scroll commits "500" into row 4 and closes the box, unlike the vertical scroll
    // above.
    list->horizontalScrollBar()->setValue(40);
    EXPECT_EQ(list->open_editor_widget(), nullptr);
    EXPECT_EQ(list->text(4, 1), "500");
}

TEST_F(EditListTest, ADoubleClickElsewhereCommitsFirst)
{
    records(13, 4, 10);
    ASSERT_TRUE(t.double_click_cell(1004, 1, 3));
    edit_box()->setText("7");
    // The second double-click first commits "7" into (1,3), then opens a box on (2,5), which shows
    // that cell's "2.5".
    ASSERT_TRUE(t.double_click_cell(1004, 2, 5));
    EXPECT_EQ(list->text(1, 3), "7");
    ASSERT_NE(edit_box(), nullptr);
    EXPECT_EQ(edit_box()->text().toStdString(), "2.5");
    list->open_editor(-1, 0); // below the rows: only the commit
    EXPECT_EQ(list->open_editor_widget(), nullptr);
    t.pump();
}

TEST_F(EditListTest, PresetsOfTheTableTypes)
{
    // Each preset array ends with an empty string, which is left out of the list, so devices gives
    // two entries.
    static const char* const devices[] = {"RK7304    16DI/14DQ/4AI", "RK7307    35DI", ""};
    static const char* const mext[] = {"NULL", "RK4100     20DI/20DQ", ""};
    static const char* const netx[] = {"NULL", "RK7304", "RK7307", ""};
    static const char* const functions[] = {"H01", "H02", "H03 Read Hold Registers", ""};
    list->set_table_type(12, {devices, mext, netx, functions});
    EXPECT_EQ(list->table_type(), 12);
    ASSERT_NE(list->option_list(1), nullptr);
    EXPECT_EQ(list->option_list(1)->size(), 2u);
    EXPECT_EQ(*list->option_list(15), (std::vector<std::string>{" K", " J", " T", " S", " N", " E", " B", " R", " C"}));
    EXPECT_EQ(*list->option_list(2), (std::vector<std::string>{"Profinet模式", "网口扩展模式"}));
    for (int r : {0, 3, 20, 21})
        EXPECT_EQ(*list->option_list(r), (std::vector<std::string>{"Disable", "Enable"})) << r;
    // Rows 24 to 29 share a list whose entry 1 is the second mext text.
    for (int r = 24; r <= 29; ++r)
        EXPECT_EQ(list->option_list(r)->at(1), "RK4100     20DI/20DQ") << r;
    // Rows 42, 47, … 77 get a list of three entries each; row 43, between them, has none.
    for (int r = 42; r <= 77; r += 5)
        EXPECT_EQ(list->option_list(r)->size(), 3u) << r;
    EXPECT_EQ(list->option_list(43), nullptr);

    // Controls made without a page get the same presets, which depend only on the type and the
    // texts passed.
    CEditListCtrl rtu;
    rtu.set_table_type(13, {.rtu_function_texts = functions});
    EXPECT_EQ(*rtu.option_list(2), (std::vector<std::string>{"COM1", "COM2", "COM3"}));
    EXPECT_EQ(rtu.option_list(4)->at(2), "H03 Read Hold Registers");
    EXPECT_EQ(*rtu.option_list(9), (std::vector<std::string>{"Disable", "Enable"}));
    CEditListCtrl ip;
    ip.set_table_type(2);
    EXPECT_EQ(*ip.option_list(4), (std::vector<std::string>{"Auto", "Static"}));
    CEditListCtrl other;
    other.set_table_type(17);
    // Type 17 gets no lists; a fresh control has no current row and sorts on column 0.
    EXPECT_EQ(other.option_list(1), nullptr) << "other types get no lists";
    EXPECT_EQ(other.current_row(), -1);
    EXPECT_EQ(other.sort_column(), 0);
}

TEST_F(EditListTest, ColouredColumnsTakeTheRowColourOthersStayWhite)
{
    // The red byte is the low byte, so 0x0000FF is pure red.
    constexpr uint32_t grey = 0xA8A8A8, red = 0x0000FF; // COLORREF: 0x00BBGGRR
    grid(2, 70);
    // Rows 0 to 63 each colour column 1 only.
    for (int r = 0; r < 64; ++r)
        list->set_coloured_columns(r, {1});
    // Row 10 colours columns 0 and 2; the 1 after -1 is never read.
    list->set_coloured_columns(10, {0, 2, -1, 1}); // the negative entry ends the list
    list->set_row_colour(3, grey);
    list->set_row_colour(10, red);
    // Row 66 has no list of its own, so row 0's list applies: column 1 red, column 2 white.
    list->set_row_colour(66, red);
    struct row {
        int r, c;
        uint32_t colour;
    } cases[] = {
        {3, 1, grey},      {3, 0, 0xFFFFFF}, {3, 2, 0xFFFFFF}, {4, 1, 0xFFFFFF}, // no colour set
        {10, 0, red},      {10, 2, red},     {10, 1, 0xFFFFFF},                  // after the end marker
        {66, 1, red},      {66, 2, 0xFFFFFF},                                    // row 0's list
    };
    for (const auto& c : cases)
        EXPECT_EQ(list->cell_colour(c.r, c.c), c.colour) << c.r << "," << c.c;

    // And on the screen: the grey cell and its white neighbour, saved with the page.
    list->clearSelection();
    t.pump();
    const std::string png = (testsupport::output_dir("controls") / "edit_list_colours.png").string();
    ASSERT_TRUE(t.save_png(png));
    const QImage shot = list->viewport()->grab().toImage();
    const QRect grey_cell = list->cell_rect(3, 1), white_cell = list->cell_rect(3, 2);
    // Samples sit 6 pixels inside each cell at mid-height: near the grey cell's right end and the
    // white cell's left end, away from the shared border.
    const QPoint gp = grey_cell.topLeft() + QPoint(grey_cell.width() - 6, grey_cell.height() / 2);
    const QPoint wp = white_cell.topLeft() + QPoint(6, white_cell.height() / 2);
    EXPECT_EQ(QColor(shot.pixel(gp)), QColor(0xA8, 0xA8, 0xA8));
    EXPECT_EQ(QColor(shot.pixel(wp)), QColor(Qt::white));
    // The saved screenshot must load back as an image.
    const QImage saved(QString::fromStdString(png));
    EXPECT_FALSE(saved.isNull());
}

} // namespace
