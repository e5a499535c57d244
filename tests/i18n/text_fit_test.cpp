// A translation longer than the box its layout table gives it: in English
// the control widens to fit, what stands right of it in its rows moves right
// as far, a group box around it widens with it, the dialog grows, and what
// stands below it stays. In Chinese every control keeps the table's geometry.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>

#include "platform/ui/layout.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_test_driver.h"
#include "tests/i18n/window_texts.h"

namespace i18ntest {
namespace {

constexpr int ID_LABEL = 1001, ID_BUTTON = 1002, ID_GROUP = 1003, ID_BELOW = 1004, ID_SET_LATER = 1005;

// "硬件版本" is "Hardware version" in English: four characters' room is
// far too little for it.
constexpr ui::control_spec controls[] = {
    {ID_GROUP, ui::kind::group_box, 4, 2, 120, 40, "box"},
    {ID_LABEL, ui::kind::static_text, 10, 14, 24, 10, "硬件版本"},
    {ID_BUTTON, ui::kind::button, 40, 12, 40, 14, "press"},
    {ID_BELOW, ui::kind::button, 10, 50, 40, 14, "below"},
    {ID_SET_LATER, ui::kind::static_text, 10, 70, 24, 10, ""},
};

ui::dialog_spec spec() { return {.resource_id = 7, .caption = "fit", .w = 140, .h = 90, .controls = controls}; }

struct geometry {
    QRect label, button, group, below, later;
    QSize client;
};

geometry open(const char* lang)
{
    use_language(lang, "quar_RWQ_monitor");
    ui::dialog d(spec());
    d.set_text(ID_SET_LATER, "硬件版本");
    auto* later = qobject_cast<QLabel*>(d.control(ID_SET_LATER));
    EXPECT_TRUE(later);
    geometry g{d.control_rect(ID_LABEL), d.control_rect(ID_BUTTON), d.control_rect(ID_GROUP),
               d.control_rect(ID_BELOW), d.control_rect(ID_SET_LATER), d.client()->size()};
    if (std::string(lang) == "en")
        for (const std::string& c : clipped_texts(&d))
            ADD_FAILURE() << c;
    return g;
}

TEST(TextFit, ALongTranslationWidensItsControlAndMovesWhatStandsRightOfIt)
{
    ui::ensure_application();
    const geometry zh = open("zh");
    const geometry en = open("en");
    use_language("zh", "quar_RWQ_monitor");

    // Chinese: the table's geometry, exactly.
    ui::dialog plain(spec());
    const ui::dlu_base b = ui::dlu_base_of(plain.font());
    EXPECT_EQ(zh.label, ui::dlu_to_px(b, 10, 14, 24, 10));
    EXPECT_EQ(zh.button, ui::dlu_to_px(b, 40, 12, 40, 14));
    EXPECT_EQ(zh.group, ui::dlu_to_px(b, 4, 2, 120, 40));
    EXPECT_EQ(zh.later, ui::dlu_to_px(b, 10, 70, 24, 10));
    EXPECT_EQ(zh.client, QSize(ui::dlu_to_px_x(b, 140), ui::dlu_to_px_y(b, 90)));

    // English: the label fits "Hardware version" and grew by `grow`.
    const int need = QFontMetrics(plain.font()).horizontalAdvance("Hardware version");
    EXPECT_GE(en.label.width(), need);
    const int grow = en.label.width() - zh.label.width();
    EXPECT_GT(grow, 0);
    EXPECT_EQ(en.label.topLeft(), zh.label.topLeft());
    EXPECT_EQ(en.button, zh.button.translated(grow, 0)) << "the button right of it moves as far";
    EXPECT_EQ(en.group, zh.group.adjusted(0, 0, grow, 0)) << "the group box around it widens";
    EXPECT_EQ(en.below, zh.below) << "a control below it stays";
    EXPECT_GE(en.later.width(), need) << "a text set later is fitted too";
    EXPECT_GE(en.client.width(), zh.client.width() + grow) << "the dialog grows";
    EXPECT_EQ(en.client.height(), zh.client.height());
}

// A column title: "观测值" is "Observed" in English, far wider than the
// 40 pixels its column is given; "通道" ("Channel") fits its 200.
constexpr int ID_TABLE = 1006;
constexpr ui::control_spec table_controls[] = {{ID_TABLE, ui::kind::list_view, 4, 4, 130, 80, ""}};

std::vector<int> column_widths(const char* lang, std::vector<std::string>* clipped, std::vector<std::string>* narrowed)
{
    use_language(lang, "quar_RWQ_monitor");
    const ui::dialog_spec table{.resource_id = 8, .caption = "table", .w = 140, .h = 90, .controls = table_controls};
    ui::dialog d(table);
    ui::list_view* l = d.list(ID_TABLE);
    EXPECT_TRUE(l);
    if (!l)
        return {};
    l->insert_column(0, "观测值", 40);
    l->insert_column(1, "通道", 200);
    *clipped = clipped_texts(&d);
    const std::vector<int> widths{l->column_width(0), l->column_width(1)};
    l->set_column_width(0, 40); // as the Chinese column stands
    *narrowed = clipped_texts(&d);
    return widths;
}

TEST(TextFit, ALongColumnTitleWidensItsColumnInEnglishOnly)
{
    ui::ensure_application();
    std::vector<std::string> zh_clipped, zh_narrowed, en_clipped, en_narrowed;
    const std::vector<int> zh = column_widths("zh", &zh_clipped, &zh_narrowed);
    const std::vector<int> en = column_widths("en", &en_clipped, &en_narrowed);
    use_language("zh", "quar_RWQ_monitor");
    EXPECT_EQ(zh, (std::vector<int>{40, 200})) << "Chinese: the widths as given";
    ASSERT_EQ(en.size(), 2u);
    EXPECT_GT(en[0], 40);
    EXPECT_EQ(en[1], 200) << "a title that fits keeps its width";
    for (const std::string& c : en_clipped)
        ADD_FAILURE() << c;
    ASSERT_EQ(en_narrowed.size(), 1u) << "the check sees a title that does not fit";
    EXPECT_NE(en_narrowed[0].find("column 0 \"Observed\""), std::string::npos) << en_narrowed[0];
}

} // namespace
} // namespace i18ntest
