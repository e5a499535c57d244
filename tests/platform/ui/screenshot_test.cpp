// A small dialog from a layout table, driven by id like a user, then saved
// as a PNG that must show the dialog (not a blank picture).
#include <set>

#include <QImage>

#include "platform/text/text.h"
#include "platform/ui/ui.h"
#include "tests/test_support.h"
#include "tests/platform/ui/qt_environment.h"

namespace {

// Each row places one control: id, kind, position, size, then optional text and style. The label's
// id is -1, so nothing in the tests addresses it by id.
constexpr ui::control_spec login[] = {
    {-1, ui::kind::static_text, 7, 9, 40, 8, "密码:"},
    {1001, ui::kind::edit, 50, 7, 100, 13, "", ui::style::password},
    {1002, ui::kind::static_text, 7, 26, 143, 10, ""},
    {1003, ui::kind::check_box, 7, 40, 80, 10, "记住"},
    {1242, ui::kind::progress, 7, 54, 143, 8},
    {ui::id_ok, ui::kind::button, 46, 68, 50, 14, "确定", ui::style::default_button},
    {ui::id_cancel, ui::kind::button, 100, 68, 50, 14, "取消"},
};

class password_dialog : public ui::dialog {
public:
    password_dialog() : ui::dialog({.resource_id = 146, .caption = "设备密码", .w = 157, .h = 88, .controls = login})
    {
        // Each change to edit 1001 rewrites label 1002 with the byte length of the edit's text, so
        // typing "abc123" shows "6".
        set_message_map({
            {ui::event_kind::edit_change, 1001, [this] { set_text(1002, c_format("%zu", text(1001).size())); }},
            {ui::event_kind::command, ui::id_ok, [this] {
                 // The text is stored before end_dialog hides the dialog, so the test can still
                 // read it afterwards.
                 accepted = text(1001);
                 end_dialog(ui::id_ok);
             }},
        });
    }
    std::string accepted;

protected:
    void on_init() override
    {
        // A range of 0 to 6 at position 3 draws a half-filled bar, one of the colour sources the
        // pixel count below relies on.
        progress_set_range(1242, 0, 6);
        progress_set_pos(1242, 3);
    }
};

TEST(Screenshot, ADialogDrivenByIdSavesANonBlankPicture)
{
    password_dialog d;
    d.create();
    ui::test_driver t(d);
    ASSERT_TRUE(t.set_text(1001, "abc123"));
    EXPECT_EQ(t.text(1002), "6");
    ASSERT_TRUE(t.click(1003));
    EXPECT_EQ(t.checked(1003), 1);
    t.pump();

    const std::string png = (testsupport::output_dir("ui") / "password_dialog.png").string();
    ASSERT_TRUE(t.save_png(png));
    QImage img(QString::fromStdString(png));
    ASSERT_FALSE(img.isNull());
    // The saved picture must match the dialog's own size in pixels.
    EXPECT_EQ(img.size(), d.size());
    std::set<QRgb> colours;
    int dark = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            colours.insert(p);
            // A pixel counts as dark when its gray level is below 100; the label text is what
            // produces dark pixels.
            dark += qGray(p) < 100;
        }
    EXPECT_GT(colours.size(), 8u) << "frames, text and the progress bar";
    EXPECT_GT(dark, 50) << "label glyphs are drawn";

    ASSERT_TRUE(t.click(ui::id_ok));
    EXPECT_EQ(d.accepted, "abc123");
    EXPECT_FALSE(d.isVisible());
}

TEST(Screenshot, EnterPressesTheDefaultButton)
{
    password_dialog d;
    d.create();
    ui::test_driver t(d);
    t.set_text(1001, "pw");
    // Return is pressed while the edit has focus, so it reaches the default button id_ok, and that
    // button's handler stores the text.
    t.key(Qt::Key_Return, d.control(1001));
    EXPECT_EQ(d.accepted, "pw");
}

} // namespace
