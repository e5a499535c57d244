// The KV row of the analog page: the table file read at start-up and the
// table button's cycle through the files of the data folder.
#include "tests/monitor/page_fixture.h"

#include <fstream>

#include "monitor/session/monitor_session.h"
#include "platform/text/text.h"
#include "tests/test_support.h"

namespace montest {
namespace {

using testsupport::write_file;

// The table files exist before the page opens.
class KvRow : public page_test {
protected:
    void SetUp() override
    {
        write_file(data_.path() / "kvcfg-41.txt", "1\n2\n");
        page_test::SetUp();
    }
};

TEST_F(KvRow, StartUpLoadsTheKTable)
{
    EXPECT_EQ(aiq_page().text(kv_ids[0]), "41.3");
    EXPECT_EQ(aiq_page().text(kv_ids[1]), "82.6");
    EXPECT_DOUBLE_EQ(session().kv_values[0], 41.3226);
    EXPECT_DOUBLE_EQ(session().kv_values[1], 2 * 41.3226);
    for (size_t i = 2; i < session().kv_values.size(); ++i)
        EXPECT_DOUBLE_EQ(session().kv_values[i], 2768.472) << i;
    EXPECT_EQ(aiq_page().text(AIQ_ID_KV_TABLE), "Type=K/J/E/N/T");
    EXPECT_FALSE(aiq().shown(AIQ_ID_KV_TABLE));
    EXPECT_FALSE(aiq().shown(kv_ids[0]));
}

TEST_F(KvRow, FivePressesLoadTheFilesInTurn)
{
    write_file(data_.path() / "kvcfg-81.txt", "1\n");
    write_file(data_.path() / "kvcfg-140.txt", "1\n");
    struct step {
        double value;
        const char* caption;
    };
    const step steps[] = {
        {80.68, "Type=C"}, {138.22, "Type=R/S"}, {177.43, "Type=B"}, {41.3226, "Type=K/J/E/N/T"}, {80.68, "Type=C"},
    };
    for (const step& s : steps) {
        SCOPED_TRACE(s.caption);
        press(aiq_page(), AIQ_ID_KV_TABLE);
        EXPECT_EQ(aiq_page().text(AIQ_ID_KV_TABLE), s.caption);
        EXPECT_DOUBLE_EQ(session().kv_values[0], s.value);
        EXPECT_DOUBLE_EQ(session().kv_factor, s.value);
        EXPECT_EQ(aiq_page().text(kv_ids[0]), c_format("%.1f", s.value));
    }
    // kvcfg-41.txt has two lines: its second entry was loaded again with K.
    EXPECT_DOUBLE_EQ(session().kv_values[1], 2 * 41.3226);
}

TEST_F(KvRow, OnlyFilesOf1To1023BytesAreRead)
{
    const std::string before = aiq_page().text(kv_ids[0]);
    std::string text = "5\n";
    for (size_t size : {size_t{0}, size_t{1024}}) {
        SCOPED_TRACE(size);
        std::string padded = text;
        padded.resize(size, ' ');
        write_file(data_.path() / "kvcfg-41.txt", padded);
        aiq_page().init_kv_table();
        EXPECT_EQ(aiq_page().text(kv_ids[0]), before);
        EXPECT_DOUBLE_EQ(session().kv_values[0], 41.3226);
    }
    text.resize(1023, ' ');
    write_file(data_.path() / "kvcfg-41.txt", text);
    aiq_page().init_kv_table();
    EXPECT_EQ(aiq_page().text(kv_ids[0]), "206.6");
    std::filesystem::remove(data_.path() / "kvcfg-41.txt");
    aiq_page().init_kv_table(); // a missing file changes nothing
    EXPECT_EQ(aiq_page().text(kv_ids[0]), "206.6");
}

} // namespace
} // namespace montest
