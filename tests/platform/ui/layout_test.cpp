// Dialogs from layout tables: dialog units to pixels, what each entry
// becomes, ids as accessible descriptions, top-level windows and pages.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "platform/ui/ui.h"
#include "tests/platform/ui/qt_environment.h"

namespace {

// Checks how ui::dialog builds windows from control_spec tables. Dialog units become pixels by
// rounding half away from zero, from a base that grows with the font, and rectangles convert their
// edges rather than their sizes. Each entry becomes a widget of its kind at its converted
// rectangle, tagged with its id as accessible description, while -1 entries get no lookup. A
// child-window dialog sits in its owner's client area and is placed at a tab control's page rect.
TEST(DialogUnits, ConvertWithMulDivRounding)
{
    // The classic 8-point dialog font: 6 x 13 pixel base units.
    const ui::dlu_base b{6, 13};
    struct row {
        int du, px_x, px_y;
    } cases[] = {
        {0, 0, 0},       {4, 6, 7},          // 6.5 rounds up
        {7, 11, 11},     {231, 347, 375},    // 10.5 -> 11, 346.5 -> 347, 375.4 -> 375
        {289, 434, 470}, {-7, -11, -11},     // away from zero
        {1, 2, 2},
    };
    // The figures fit x = du * 6 / 4 and y = du * 13 / 8, rounded: 1 gives 1.5 and 1.625, and both
    // round to 2.
    for (const auto& c : cases) {
        EXPECT_EQ(ui::dlu_to_px_x(b, c.du), c.px_x) << c.du;
        EXPECT_EQ(ui::dlu_to_px_y(b, c.du), c.px_y) << c.du;
    }
    // Rectangles convert their edges, so neighbours in the table stay neighbours.
    const QRect left = ui::dlu_to_px(b, 7, 0, 1, 1), right = ui::dlu_to_px(b, 8, 0, 1, 1);
    // Unit 7 starts at 11 px and its right edge, unit 8, lies at 12 px, where the right cell
    // begins. The left cell is therefore 1 px wide, not the 2 px that a converted width of 1 would
    // give.
    EXPECT_EQ(left.left() + left.width(), right.left());
    // Edges 8 and 229 across give 12 and 344, a width of 332; edges 16 and 227 down give 26 and
    // 369, a height of 343.
    EXPECT_EQ(ui::dlu_to_px(b, 8, 16, 221, 211), QRect(12, 26, 332, 343));
}

TEST(DialogUnits, BaseFollowsTheFont)
{
    QFont small = QApplication::font();
    small.setPixelSize(10);
    QFont big = small;
    big.setPixelSize(30);
    const ui::dlu_base s = ui::dlu_base_of(small), l = ui::dlu_base_of(big);
    EXPECT_GT(s.x, 0);
    // Tripling the pixel size must more than double both base sizes.
    EXPECT_GT(l.x, 2 * s.x);
    EXPECT_GT(l.y, 2 * s.y);
}

// One entry of each kind, with the styles the test looks for, plus two unnamed labels with id -1.
constexpr ui::control_spec sample[] = {
    {1010, ui::kind::frame, 7, 0, 224, 100},
    {1107, ui::kind::static_text, 10, 3, 216, 10, "设备名称"},
    {1106, ui::kind::edit, 8, 20, 100, 13, "status", ui::style::read_only},
    {1200, ui::kind::edit, 8, 36, 100, 13, "", ui::style::password},
    {1300, ui::kind::multiline_edit, 120, 20, 100, 40, "line1\nline2"},
    {1182, ui::kind::drop_list, 8, 52, 164, 30},
    {1023, ui::kind::drop_edit, 8, 68, 100, 60},
    {1000, ui::kind::button, 174, 52, 55, 14, "搜索", ui::style::default_button},
    {1144, ui::kind::check_box, 174, 70, 55, 10, "check", ui::style::hidden},
    {1242, ui::kind::progress, 8, 84, 220, 13, "", ui::style::disabled},
    {-1, ui::kind::static_text, 0, 90, 20, 8, "unnamed"},
    {-1, ui::kind::static_text, 30, 90, 20, 8, "unnamed too"},
};

TEST(LayoutTable, EveryEntryBecomesItsControlWhereTheTableSays)
{
    ui::dialog d({.resource_id = 102, .caption = "PROFINET/IO配置软件", .w = 240, .h = 110, .controls = sample});
    const ui::dlu_base b = d.dialog_units();
    EXPECT_GT(b.x, 0);

    EXPECT_TRUE(d.isWindow());
    EXPECT_EQ(d.windowTitle().toStdString(), "PROFINET/IO配置软件");
    // The resource id is published as text in the accessible description, as each control's id is
    // below.
    EXPECT_EQ(d.accessibleDescription(), "102");
    // The client area, not the whole window, has the table's 240 by 110 units.
    EXPECT_EQ(d.client()->size(), QSize(ui::dlu_to_px_x(b, 240), ui::dlu_to_px_y(b, 110)));

    for (const auto& c : sample) {
        if (c.id == -1)
            continue;
        QWidget* w = d.control(c.id);
        ASSERT_NE(w, nullptr) << c.id;
        EXPECT_EQ(w->accessibleDescription(), QString::number(c.id));
        const QRect want = ui::dlu_to_px(b, c.x, c.y, c.w, c.h);
        EXPECT_EQ(w->geometry().topLeft(), want.topLeft()) << c.id;
        EXPECT_EQ(w->width(), want.width()) << c.id;
        if (c.k == ui::kind::drop_list || c.k == ui::kind::drop_edit)
            EXPECT_LT(w->height(), want.height()) << "a combo's table height is its dropped list's";
        else
            EXPECT_EQ(w->height(), want.height()) << c.id;
    }
    EXPECT_NE(d.control_as<QLabel>(1107), nullptr);
    EXPECT_TRUE(d.control_as<QLineEdit>(1106)->isReadOnly());
    EXPECT_EQ(d.control_as<QLineEdit>(1200)->echoMode(), QLineEdit::Password);
    EXPECT_NE(d.control_as<QPlainTextEdit>(1300), nullptr);
    EXPECT_FALSE(d.control_as<QComboBox>(1182)->isEditable());
    EXPECT_TRUE(d.control_as<QComboBox>(1023)->isEditable());
    EXPECT_TRUE(d.control_as<QPushButton>(1000)->isDefault());
    EXPECT_FALSE(d.is_shown(1144));
    EXPECT_TRUE(d.is_shown(1000));
    EXPECT_FALSE(d.is_enabled(1242));
    // The disabled progress bar also shows no percentage text.
    EXPECT_FALSE(d.control_as<QProgressBar>(1242)->isTextVisible());
    EXPECT_EQ(d.control(-1), nullptr) << "labels without an id are not addressable";
    EXPECT_EQ(d.control(4242), nullptr);
    EXPECT_EQ(d.text(1300), "line1\nline2");
    EXPECT_EQ(d.text(1107), "设备名称");
}

TEST(LayoutTable, APageLivesInsideItsDialogAtThePageRect)
{
    constexpr ui::control_spec main_ctls[] = {{1049, ui::kind::tab, 10, 5, 200, 120}};
    constexpr ui::control_spec page_ctls[] = {{1004, ui::kind::edit, 5, 5, 50, 12}};
    ui::dialog main({.resource_id = 102, .caption = "main", .w = 220, .h = 130, .controls = main_ctls});
    ui::tab_control* tab = main.tab(1049);
    ASSERT_NE(tab, nullptr);
    // insert_tab returns the index the tab got.
    EXPECT_EQ(tab->insert_tab(0, "基本配置"), 0);
    EXPECT_EQ(tab->insert_tab(1, "PROFINET/IO"), 1);

    ui::dialog page({.resource_id = 151, .w = 200, .h = 100, .controls = page_ctls}, &main, ui::dialog::window::child);
    EXPECT_FALSE(page.isWindow());
    // A child-window dialog is parented to the owner's client widget, not to the owner itself.
    EXPECT_EQ(page.parentWidget(), main.client());
    EXPECT_EQ(page.accessibleDescription(), "151");
    page.create();
    // The page is placed before the owner is created, and its geometry must survive main.create.
    page.move_into(tab->page_rect());
    main.create();
    EXPECT_EQ(page.geometry(), tab->page_rect());
    EXPECT_GT(tab->page_rect().top(), main.control_rect(1049).top()) << "the tabs stay visible above the page";
    EXPECT_TRUE(page.isVisible());
    // Controls are reached within their own dialog: ids repeat across dialogs.
    EXPECT_NE(page.control(1004), nullptr);
    // 1004 exists only in the page's table, so the owner finds nothing for it.
    EXPECT_EQ(main.control(1004), nullptr);
}

} // namespace
