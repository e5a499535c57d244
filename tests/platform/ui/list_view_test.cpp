// The report list: cells, item data, selection, sorting by a comparison,
// and the click, double-click and column-click notifications by id.
#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include "platform/text/text.h"
#include "platform/ui/ui.h"
#include "tests/platform/ui/qt_environment.h"

namespace {

// Exercises ui::list_view through two list controls in one dialog, the second with single
// selection. The fixture adds three columns to 1140 and maps its click, double-click and
// column-click messages into got, and only then creates the dialog; add appends a row and fills
// its second column. Tests cover cells and out-of-range access, 64-bit item data, sorting through
// a comparison over item data, selection, the row and column carried by mouse messages, cell
// geometry and extended styles.
constexpr ui::control_spec list_dialog[] = {
    {1140, ui::kind::list_view, 4, 4, 250, 120, "", ui::style::show_sel_always},
    {1141, ui::kind::list_view, 4, 130, 250, 40, "", ui::style::single_sel},
};

struct ListTest : testing::Test {
    ui::dialog d{{.resource_id = 102, .caption = "list", .w = 260, .h = 175, .controls = list_dialog}};
    ui::test_driver t{d};
    ui::list_view* lv = nullptr;
    std::vector<ui::msg> got;

    void SetUp() override
    {
        lv = d.list(1140);
        ASSERT_NE(lv, nullptr);
        lv->insert_column(0, "名称", 100);
        lv->insert_column(1, "IP地址", 120);
        lv->insert_column(2, "MAC地址", 140);
        for (auto k : {ui::event_kind::click, ui::event_kind::dbl_click, ui::event_kind::column_click})
            d.on(k, 1140, [this](const ui::msg& m) { got.push_back(m); });
        d.create();
    }
    void add(const char* name, const char* ip)
    {
        const int r = lv->append_row(name);
        lv->set_text(r, 1, ip);
    }
};

TEST_F(ListTest, CellsItemDataAndColumns)
{
    EXPECT_EQ(lv->column_count(), 3);
    EXPECT_EQ(lv->column_width(1), 120);
    lv->set_column_width(1, 90);
    EXPECT_EQ(lv->column_width(1), 90);

    add("RK5XXX", "192.168.1.200");
    EXPECT_EQ(lv->insert_row(0, "first"), 0);
    // 99 is past the end, so the row is appended at index 2, after first and RK5XXX.
    EXPECT_EQ(lv->insert_row(99, "last"), 2) << "past the end appends";
    EXPECT_EQ(lv->row_count(), 3);
    EXPECT_EQ(lv->text(1, 0), "RK5XXX");
    EXPECT_EQ(lv->text(1, 1), "192.168.1.200");
    EXPECT_EQ(lv->text(1, 2), "");
    EXPECT_EQ(lv->text(7, 0), "") << "outside the table";
    EXPECT_EQ(lv->text(-1, 0), "");
    // Writing outside the table is ignored and adds no rows.
    lv->set_text(7, 0, "ignored");
    EXPECT_EQ(lv->row_count(), 3);

    // Item data holds 64 bits, sign included; a row given no data reads 0.
    lv->set_item_data(2, -123456789012LL);
    EXPECT_EQ(lv->item_data(2), -123456789012LL);
    EXPECT_EQ(lv->item_data(0), 0);

    EXPECT_TRUE(lv->delete_row(0));
    // Deleting out of range returns false. Row 0 was first, so RK5XXX moves up to 0.
    EXPECT_FALSE(lv->delete_row(5));
    EXPECT_EQ(lv->text(0, 0), "RK5XXX");
    lv->delete_all_rows();
    EXPECT_EQ(lv->row_count(), 0);
}

TEST_F(ListTest, SortByAComparisonThatReadsRowsByTheirItemData)
{
    const char* names[] = {"delta", "Alpha", "charlie", "bravo", "alpha"};
    for (const char* n : names)
        add(n, "x");
    lv->select_row(1); // "Alpha"
    // Each row's data is its starting index, because the comparison gets item data rather than
    // rows and turns it back into a row to read.
    for (int r = 0; r < lv->row_count(); ++r)
        lv->set_item_data(r, r);
    // Case-blind text order, read by row number as the device list does.
    auto lower = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    lv->sort_items([&](int64_t a, int64_t b) {
        const std::string x = lower(lv->text(static_cast<int>(a), 0)), y = lower(lv->text(static_cast<int>(b), 0));
        // Returns -1, 0 or 1, so Alpha and alpha tie, and the stable sort keeps Alpha, which
        // started at row 1, ahead of alpha from row 4.
        return x < y ? -1 : x > y ? 1 : 0;
    });
    std::vector<std::string> order;
    for (int r = 0; r < lv->row_count(); ++r)
        order.push_back(lv->text(r, 0));
    EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "alpha", "bravo", "charlie", "delta"})) << "stable";
    EXPECT_EQ(lv->selected_rows(), std::vector<int>{0}) << "the selection moved with its row";
    // Data 1 at row 0 confirms that Alpha's whole row moved, its data included.
    EXPECT_EQ(lv->item_data(0), 1);
    EXPECT_EQ(lv->text(0, 1), "x") << "whole rows move";
}

TEST_F(ListTest, MultiAndSingleSelection)
{
    for (int i = 0; i < 5; ++i)
        add("r", "x");
    EXPECT_EQ(lv->first_selected(), -1);
    EXPECT_TRUE(t.select_rows(1140, {3, 1}));
    // Rows chosen as 3 then 1 are reported in ascending order.
    EXPECT_EQ(lv->selected_rows(), (std::vector<int>{1, 3}));
    EXPECT_EQ(lv->first_selected(), 1);

    ui::list_view* single = d.list(1141);
    single->insert_column(0, "c", 50);
    for (int i = 0; i < 3; ++i)
        single->append_row("s");
    // The single_sel style in the table turns into Qt's single selection mode.
    EXPECT_EQ(single->selectionMode(), QAbstractItemView::SingleSelection);
}

TEST_F(ListTest, ClicksAndDoubleClicksNameTheirCell)
{
    add("a", "1.2.3.4");
    add("b", "5.6.7.8");
    ASSERT_TRUE(t.double_click_cell(1140, 1, 1));
    ASSERT_FALSE(got.empty());
    const auto dbl = std::find_if(got.begin(), got.end(), [](const ui::msg& m) { return m.kind == ui::event_kind::dbl_click; });
    ASSERT_NE(dbl, got.end());
    EXPECT_EQ(dbl->row, 1);
    EXPECT_EQ(dbl->column, 1);
    EXPECT_EQ(got.front().kind, ui::event_kind::click) << "the first press of a double click is a click";

    got.clear();
    // A header click sends exactly one column_click carrying the column index.
    EXPECT_TRUE(t.click_column(1140, 2));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, ui::event_kind::column_click);
    EXPECT_EQ(got[0].column, 2);

    // Below the last row: the row is -1.
    got.clear();
    // A point 30 px below the last row's first cell, in viewport coordinates.
    const QPoint below(lv->cell_rect(1, 0).center().x(), lv->cell_rect(1, 0).bottom() + 30);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(below), QPointF(lv->viewport()->mapToGlobal(below)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(lv->viewport(), &press);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].row, -1);
}

TEST_F(ListTest, CellRectsFollowColumnsAndRows)
{
    add("a", "b");
    add("c", "d");
    const QRect c00 = lv->cell_rect(0, 0), c11 = lv->cell_rect(1, 1);
    // Column 0 is 100 wide and column 1 was given 120 in SetUp, so cell (1,1) starts 100 px to the
    // right of cell (0,0) and one row height lower.
    EXPECT_EQ(c11.left(), c00.left() + lv->column_width(0));
    EXPECT_EQ(c11.top(), c00.top() + lv->row_height());
    EXPECT_EQ(c11.width(), 120);
    // Row 2 does not exist, so its rect is null.
    EXPECT_TRUE(lv->cell_rect(2, 0).isNull());
}

TEST_F(ListTest, GridLinesAndExtendedStyles)
{
    EXPECT_FALSE(lv->showGrid());
    lv->add_extended_style(ui::lvx_grid_lines | ui::lvx_subitem_images | ui::lvx_full_row_select);
    EXPECT_TRUE(lv->showGrid());
    EXPECT_EQ(lv->extended_style(), 0x23u);
    lv->show_scroll_bars(true, false);
    // Of show_scroll_bars(true, false), only the horizontal bar being always on is checked.
    EXPECT_EQ(lv->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

} // namespace
