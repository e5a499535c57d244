// The analog log file: its name from the local time of the start, one line
// of displayed values per logged frame ending in CR LF, nothing after the
// stop, and a second start that ends the first file.
#include "tests/monitor/page_fixture.h"

#include <ctime>

#include "monitor/session/monitor_session.h"
#include "platform/files/files.h"
#include "platform/text/calendar.h"
#include "platform/text/text.h"

namespace montest {
namespace {

using sim::bytes;

std::string name_at(std::time_t when)
{
    std::tm t{};
    local_time(when, &t);
    return c_format("AI-TMP-%04d-%02d-%02d-%02d-%02d-%02d.csv", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                    t.tm_hour, t.tm_min, t.tm_sec);
}

class AiLog : public page_test {
protected:
    // Starts the log and checks that its name is the local time of the
    // start: one of the seconds around the click.
    std::string start()
    {
        const std::time_t before = std::time(nullptr);
        EXPECT_TRUE(drv().click(MON_ID_LOG_START));
        const std::time_t after = std::time(nullptr);
        const std::string path = aiq_page().log_path();
        const std::string name = std::filesystem::path(path).filename().string();
        bool matched = false;
        for (std::time_t t = before; t <= after; ++t)
            matched = matched || name == name_at(t);
        EXPECT_TRUE(matched) << name;
        EXPECT_EQ(std::filesystem::path(path).parent_path(), data_.path());
        EXPECT_EQ(status(), "AI SAVE Open OK");
        return path;
    }
    std::string file(const std::string& path)
    {
        std::string content;
        EXPECT_TRUE(read_file_bytes(path, &content)) << path;
        return content;
    }
    bytes ai(std::initializer_list<int16_t> values) { return sim::mon_values16(sim::mon::PUSH_AI, 0, values); }
};

TEST_F(AiLog, LinesOfDisplayedValuesEndInCrLf)
{
    ASSERT_TRUE(connect_as(0, 12));
    const std::string path = start();
    ASSERT_TRUE(push_and_show(ai({150, -75})));
    ASSERT_TRUE(push_and_show(ai({}))); // a frame without values still ends a line
    ASSERT_TRUE(drv().click(MON_ID_LOG_STOP));
    ASSERT_TRUE(push_and_show(ai({1000})));
    EXPECT_EQ(file(path), "0.150,-0.075,\r\n\r\n");
    EXPECT_FALSE(aiq_page().logging());
}

TEST_F(AiLog, EachLineIsOnDiskWhileTheLogRuns)
{
    ASSERT_TRUE(connect_as(0, 12));
    const std::string path = start();
    ASSERT_TRUE(push_and_show(ai({150, -75})));
    EXPECT_EQ(file(path), "0.150,-0.075,\r\n");
    ASSERT_TRUE(push_and_show(ai({1})));
    EXPECT_EQ(file(path), "0.150,-0.075,\r\n0.001,\r\n");
    EXPECT_TRUE(aiq_page().logging());
}

TEST_F(AiLog, SecondStartEndsTheFirstFile)
{
    ASSERT_TRUE(connect_as(0, 12));
    const std::string first = start();
    ASSERT_TRUE(push_and_show(ai({1})));
    // The next start falls in a later second, so it names a file of its own.
    const std::time_t opened = std::time(nullptr);
    ASSERT_TRUE(pump_until([&] { return std::time(nullptr) != opened; }, std::chrono::milliseconds(1500)));
    const std::string second = start();
    ASSERT_NE(first, second);
    ASSERT_TRUE(push_and_show(ai({2})));
    ASSERT_TRUE(drv().click(MON_ID_LOG_STOP));
    EXPECT_EQ(file(first), "0.001,\r\n");
    EXPECT_EQ(file(second), "0.002,\r\n");
}

TEST_F(AiLog, AStartInTheSameSecondStartsTheFileAfresh)
{
    ASSERT_TRUE(connect_as(0, 12));
    // Retried when the two clicks straddle a second.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::string first = start();
        ASSERT_TRUE(push_and_show(ai({1})));
        const std::string again = start();
        if (again != first)
            continue;
        ASSERT_TRUE(push_and_show(ai({3})));
        ASSERT_TRUE(drv().click(MON_ID_LOG_STOP));
        EXPECT_EQ(file(first), "0.003,\r\n");
        return;
    }
    FAIL() << "no two starts in one second";
}

} // namespace
} // namespace montest
