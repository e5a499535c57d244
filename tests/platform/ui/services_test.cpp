// Modal services: the double records and answers, the real ones come back
// when it goes, and the clipboard round-trips in the offscreen session.
#include "platform/ui/ui.h"
#include "tests/platform/ui/qt_environment.h"

namespace {

TEST(Services, TheDoubleRecordsRequestsAndAnswersFromQueues)
{
    {
        // While it exists, the double is what ui::services() returns. On destruction it puts back
        // whatever was installed before, which the nested case below checks.
        ui::fake_services fake;
        EXPECT_EQ(&ui::services(), &fake);
        // Answers are taken front to back. Once the queue is empty, the calls below get id_no for
        // mb_yes_no, id_ok for a plain box and id_cancel for mb_ok_cancel.
        fake.box_answers = {ui::id_yes};
        EXPECT_EQ(ui::message_box(nullptr, "继续?", "title", ui::mb_yes_no | ui::mb_icon_question), ui::id_yes);
        EXPECT_EQ(ui::message_box(nullptr, "again?", "", ui::mb_yes_no), ui::id_no) << "empty queue: the no answer";
        EXPECT_EQ(ui::message_box(nullptr, "Windows sockets initialization failed."), ui::id_ok);
        EXPECT_EQ(ui::message_box(nullptr, "ok?", "", ui::mb_ok_cancel), ui::id_cancel);
        // Every box is recorded whether or not a queued answer existed, so four calls give four
        // records in call order.
        ASSERT_EQ(fake.boxes.size(), 4u);
        EXPECT_EQ(fake.boxes[0].text, "继续?");
        EXPECT_EQ(fake.boxes[0].type, ui::mb_yes_no | ui::mb_icon_question);
        EXPECT_EQ(fake.boxes[2].text, "Windows sockets initialization failed.");

        std::string path = "unchanged";
        // nullopt plays a cancel: file_dialog returns false and leaves *path as it was. The string
        // answers the second call.
        fake.file_answers = {std::nullopt, std::string("/tmp/a.dev")};
        ui::file_dialog_args a;
        a.open = false;
        a.proposed_name = "dev.dev";
        a.default_ext = "dev";
        a.filter = "Device Configuration File(*.dev)||";
        EXPECT_FALSE(ui::file_dialog(nullptr, a, &path));
        EXPECT_EQ(path, "unchanged") << "a cancel writes nothing";
        EXPECT_TRUE(ui::file_dialog(nullptr, a, &path));
        EXPECT_EQ(path, "/tmp/a.dev");
        ASSERT_EQ(fake.file_requests.size(), 2u);
        EXPECT_FALSE(fake.file_requests[0].open);
        EXPECT_EQ(fake.file_requests[0].filter, "Device Configuration File(*.dev)||");

        std::string folder;
        // folder_answers is still empty here, so the first choose_folder reports a cancel.
        EXPECT_FALSE(ui::choose_folder(nullptr, "patch", &folder));
        fake.folder_answers = {std::string("/tmp/patch")};
        EXPECT_TRUE(ui::choose_folder(nullptr, "patch", &folder));
        EXPECT_EQ(folder, "/tmp/patch");

        // Opening a folder and the clipboard also go to the double: they are recorded in
        // opened_folders and clipboard, and clipboard_text reads the stored value back.
        EXPECT_TRUE(ui::open_folder("/tmp/data/dezavidadeze"));
        EXPECT_EQ(fake.opened_folders, std::vector<std::string>{"/tmp/data/dezavidadeze"});
        ui::set_clipboard_text("log text");
        EXPECT_EQ(fake.clipboard, "log text");
        EXPECT_EQ(ui::clipboard_text(), "log text");

        {
            ui::fake_services inner;
            EXPECT_EQ(&ui::services(), &inner);
        }
        EXPECT_EQ(&ui::services(), &fake) << "a nested double restores the outer one";
    }
    // Once every double is gone, the real services are in place again.
    EXPECT_EQ(&ui::services(), &ui::real_services());
}

TEST(Services, RealClipboardRoundTrips)
{
    // No double is installed here, so non-ASCII text goes through the real clipboard of the test
    // session.
    ui::set_clipboard_text("复制 1.000");
    EXPECT_EQ(ui::clipboard_text(), "复制 1.000");
}

} // namespace
