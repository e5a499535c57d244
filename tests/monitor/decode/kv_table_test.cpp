// Thermocouple tables: which file and factor each state uses, and how a
// table file fills the KV row.
#include <gtest/gtest.h>

#include <string>

#include "monitor/decode/kv_table.h"

namespace {

// A row filled with kv_initial_value, so each case can check which entries the parse left
// untouched.
std::array<double, kv_entries> initial_row()
{
    std::array<double, kv_entries> v;
    v.fill(kv_initial_value);
    return v;
}

TEST(KvTable, ButtonCyclesThroughTheFourTables)
{
    // Five presses from the start: 81, 140 (R/S), 140 (B), 41, 81.
    struct step {
        const char* file;
        double factor;
        const char* caption;
    };
    // The 140 file serves two states with different factors, so only the factor tells R/S from B.
    const step want[] = {
        {"kvcfg-81.txt", 80.68, "Type=C"},
        {"kvcfg-140.txt", 138.22, "Type=R/S"},
        {"kvcfg-140.txt", 177.43, "Type=B"},
        {"kvcfg-41.txt", 41.3226, "Type=K/J/E/N/T"},
        {"kvcfg-81.txt", 80.68, "Type=C"},
    };
    // Starting from K, the first press gives the C table and the fifth comes back to it, so the
    // cycle has length four.
    char state = kv_table_for('K').state;
    for (const step& s : want) {
        const kv_table_kind& t = kv_table_after(state);
        EXPECT_STREQ(t.file, s.file);
        // Exact equality: the factor must be the very constant in the table, not a computed value.
        EXPECT_EQ(t.factor, s.factor);
        EXPECT_STREQ(t.caption, s.caption);
        state = t.state;
    }
    EXPECT_EQ(kv_table_after('?').state, 'K'); // anything else moves on to K
    EXPECT_EQ(kv_table_for('?').state, 'K');
}

struct parse_case {
    const char* what;
    std::string text;
    std::vector<double> want; // the first entries; the rest keep the initial value
};

TEST(KvTable, ParsesOneNumberALine)
{
    // Each expected entry is the line's number times this factor, e.g. "3" gives 3 x 41.3226 =
    // 123.9678; 1e308 times it is past the largest double, so that line becomes infinite and stops
    // the load.
    const double f = 41.3226;
    const parse_case cases[] = {
        {"two lines", "1\n2\n", {1 * f, 2 * f}},
        {"no final line feed", "1\n2", {1 * f, 2 * f}},
        {"crlf and blanks", " 3\r\n\t4 \r\n", {3 * f, 4 * f}},
        {"blank line takes no entry", "1\n\n2\n", {1 * f, 2 * f}},
        {"line without a number ends the load", "1\nx\n3\n", {1 * f}},
        {"number then text", "5abc\n6\n", {5 * f, 6 * f}},
        {"infinite product ends the load", "1\n1e308\n3\n", {1 * f}},
        {"nul ends the text", std::string("1\n\0" "2\n", 5), {1 * f}},
        {"only the first 16 lines",
         "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n17\n",
         {1 * f, 2 * f, 3 * f, 4 * f, 5 * f, 6 * f, 7 * f, 8 * f, 9 * f, 10 * f, 11 * f, 12 * f, 13 * f, 14 * f,
          15 * f, 16 * f}},
    };
    for (const parse_case& c : cases) {
        SCOPED_TRACE(c.what);
        auto row = initial_row();
        // kv_parse writes the products into row from entry 0 and returns in loaded how many it
        // wrote; entries past that keep whatever they held.
        const kv_load_result r = kv_parse(c.text, f, row);
        EXPECT_EQ(r.loaded, c.want.size());
        for (size_t i = 0; i < kv_entries; ++i)
            EXPECT_DOUBLE_EQ(row[i], i < c.want.size() ? c.want[i] : kv_initial_value) << "entry " << i;
    }
}

TEST(KvTable, ReadsOnlyFilesOf1To1023Bytes)
{
    const double f = 80.68;
    std::string at_limit = "7\n";
    // Pads "7\n" with spaces to exactly 1023 bytes; `over` is one byte more.
    at_limit.resize(1023, ' ');
    std::string over = at_limit + " ";
    auto row = initial_row();
    EXPECT_EQ(kv_parse("", f, row).loaded, 0u);
    EXPECT_EQ(kv_parse(over, f, row).loaded, 0u);
    // Empty and oversized text are refused before any entry is written, so the row still equals
    // the initial one.
    EXPECT_EQ(row, initial_row());
    EXPECT_EQ(kv_parse(at_limit, f, row).loaded, 1u);
    EXPECT_DOUBLE_EQ(row[0], 7 * f);
}

} // namespace
