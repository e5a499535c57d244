// Device list 1140's rows as the main dialog shows the records that
// discovery and the server report: which row a record takes, and the texts
// of its cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/main/device_rows.h"
#include "tests/link/fake_search_view.h"
#include "tests/link/test_identity.h"

namespace {

std::string mac_of(uint8_t tag)
{
    return mac_text(test_mac(tag));
}

TEST(ShowDeviceRow, MatchesByMacAndMode)
{
    fake_search_view v;
    v.rows = {
        {"a", "1.1.1.1", "C2:80:00:00:30:01", "Local"},
        {"b", "1.1.1.2", "C2:80:00:00:30:02", "Remote"},
        {"c", "1.1.1.3", "not a mac", "Local"},
        {"d", "1.1.1.4", "c2:80:0:0:30:4", "remote"}, // not exactly "Remote": a Local row
    };
    device_record rec;
    rec.info.set_ipv4(0x0A000001);

    struct row {
        uint8_t tag;
        int32_t mode;
        size_t expect_row;
    } rows[] = {
        {1, DEVICE_MODE_LOCAL, 0},  // same MAC, Local row: updated
        {1, DEVICE_MODE_REMOTE, 4}, // same MAC, no Remote row: appended
        {2, DEVICE_MODE_REMOTE, 1},
        {2, DEVICE_MODE_LOCAL, 5},
        {4, DEVICE_MODE_LOCAL, 3},  // read back from "%02X" fields
        {4, DEVICE_MODE_REMOTE, 6},
    };
    for (const row& r : rows) {
        rec.info.set_mac({0xC2, 0x80, 0, 0, 0x30, r.tag});
        rec.info.set_name("n" + std::to_string(r.tag));
        rec.mode = r.mode;
        EXPECT_EQ(show_device_row(v, rec), 1);
        ASSERT_GT(v.rows.size(), r.expect_row);
        const auto& cells = v.rows[r.expect_row];
        EXPECT_EQ(cells, (std::vector<std::string>{"n" + std::to_string(r.tag), "10.0.0.1", mac_of(r.tag),
                                                   r.mode == DEVICE_MODE_REMOTE ? "Remote" : "Local"}));
    }
    EXPECT_EQ(v.rows.size(), 7u);
}

TEST(ShowDeviceRow, NameShowsAtMost31Characters)
{
    fake_search_view v;
    device_record rec;
    sim::bytes field(32, 'A'); // a name without terminator
    std::copy(field.begin(), field.end(), rec.info.bytes.begin() + device_info::NAME_OFFSET);
    show_device_row(v, rec);
    EXPECT_EQ(v.rows[0][VIEW_COL_NAME], std::string(31, 'A'));
}

TEST(ShowDeviceRows, BatchShowsRowsAsOneByOneWould)
{
    // Existing rows are updated in place, new ones appended in order, a
    // Remote row of the same MAC stays apart, a repeated record one row.
    fake_search_view one, many;
    for (fake_search_view* v : {&one, &many}) {
        v->rows.push_back({"remote", "1.1.1.1", mac_text(test_mac(1)), "Remote"});
        v->rows.push_back({"old", "1.1.1.2", mac_text(test_mac(2)), "Local"});
        v->rows.push_back({"junk", "", "not a mac", ""});
    }
    std::vector<device_record> recs;
    for (uint8_t tag : {1, 2, 3, 2, 4}) {
        device_record r;
        r.info = device_info{};
        r.info.set_mac(test_mac(tag));
        r.info.set_ipv4(0x0A000000u | tag);
        // Appended piece by piece: a literal + temporary made GCC 12 warn
        // (-Wrestrict) of an overlap that cannot happen.
        std::string name = "n";
        name += std::to_string(tag);
        if (recs.size() == 3)
            name += "-again";
        r.info.set_name(name);
        r.mode = DEVICE_MODE_LOCAL;
        recs.push_back(r);
    }
    for (const device_record& r : recs)
        show_device_row(one, r);
    show_device_rows(many, recs);
    EXPECT_EQ(many.rows, one.rows);
    ASSERT_EQ(many.rows.size(), 6u);
    EXPECT_EQ(many.rows[0][VIEW_COL_NAME], "remote");
    EXPECT_EQ(many.rows[1][VIEW_COL_NAME], "n2-again");
    EXPECT_EQ(many.rows[3][VIEW_COL_MAC], mac_text(test_mac(1)));
    EXPECT_EQ(many.rows[3][VIEW_COL_MODE], "Local");
}

} // namespace
