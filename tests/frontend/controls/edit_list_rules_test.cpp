// Which editor a double click opens, per table type, at the boundaries of
// each type's table and gate; which drop-down entry a cell text selects.
#include <gtest/gtest.h>

#include "frontend/controls/edit_list_rules.h"

namespace {

// Short aliases keep each case on one line of the table. A case expecting N has its slot left
// unchecked, so the 0 written there is never compared.
constexpr int N = EDITOR_NONE, E = EDITOR_EDIT, D = EDITOR_DROP;

// One double click to test: the table type, the row and column clicked, and whether the grid
// allows edits. It pairs these with the editor kind expected and, when that kind is not N, the
// slot the editor must report.
struct editor_case {
    int type, row, column;
    bool editable;
    int kind, slot; // slot checked when kind is not N
};

// clang-format off
const editor_case editor_cases[] = {
    // 0: device list, row-wise slots, only column 1, no read-only rows.
    {0, 0, 0, true, N, 0}, {0, 0, 1, true, E, 0}, {0, 5, 1, false, E, 5}, {0, 5, 2, true, N, 0},
    {0, 3, 3, true, N, 0}, {0, 170, 1, true, E, 170},
    // 1: basic grid; row 2 has a list but no editor.
    {1, 0, 1, true, E, 0}, {1, 1, 1, true, D, 1}, {1, 2, 1, true, N, 0}, {1, 0, 0, true, N, 0},
    {1, 0, 2, true, N, 0}, {1, 1, 1, false, N, 0}, {1, 0, 1, false, N, 0},
    // 2: IP grid.
    {2, 0, 1, true, D, 0}, {2, 1, 1, true, E, 1}, {2, 3, 1, true, E, 3}, {2, 4, 1, true, D, 4},
    {2, 5, 1, true, E, 5}, {2, 6, 1, true, E, 6}, {2, 7, 1, true, D, 7}, {2, 8, 1, true, E, 8},
    {2, 9, 1, true, E, 9}, {2, 10, 1, true, N, 0}, {2, 3, 1, false, N, 0}, {2, 0, 0, true, N, 0},
    {2, 0, 2, true, N, 0},
    // Row-wise types 3..9 and 11 at the ends of their tables.
    {3, 1, 1, true, D, 1}, {3, 2, 1, true, E, 2}, {3, 14, 1, true, D, 14}, {3, 19, 1, true, E, 19}, {3, 20, 1, true, N, 0},
    {4, 1, 1, true, D, 1}, {4, 6, 1, true, E, 6}, {4, 7, 1, true, N, 0},
    {5, 10, 1, true, D, 10}, {5, 11, 1, true, E, 11}, {5, 12, 1, true, N, 0},
    {6, 10, 1, true, D, 10}, {6, 11, 1, true, E, 11}, {6, 23, 1, true, D, 23}, {6, 25, 1, true, E, 25}, {6, 26, 1, true, N, 0},
    {7, 7, 1, true, D, 7}, {7, 9, 1, true, E, 9}, {7, 10, 1, true, N, 0},
    {8, 6, 1, true, D, 6}, {8, 8, 1, true, E, 8}, {8, 9, 1, true, N, 0},
    {9, 12, 1, true, D, 12}, {9, 15, 1, true, E, 15}, {9, 16, 1, true, N, 0}, {9, 3, 1, false, N, 0},
    {11, 5, 1, true, D, 5}, {11, 8, 1, true, E, 8}, {11, 9, 1, true, N, 0},
    // 10: column-wise, any column.
    {10, 4, 0, false, D, 0}, {10, 4, 1, true, D, 1}, {10, 4, 2, true, E, 2}, {10, 4, 4, true, E, 4}, {10, 4, 5, true, N, 0},
    // 12: PROFINET-IO grid, separators every fifth row from 46, nothing after 80.
    {12, 0, 1, true, N, 0}, {12, 1, 1, true, D, 1}, {12, 3, 1, true, D, 3}, {12, 4, 1, true, E, 4},
    {12, 10, 1, true, E, 10}, {12, 11, 1, true, D, 11}, {12, 12, 1, true, E, 12}, {12, 15, 1, true, D, 15},
    {12, 16, 1, true, E, 16}, {12, 17, 1, true, D, 17}, {12, 19, 1, true, E, 19}, {12, 20, 1, true, D, 20},
    {12, 21, 1, true, D, 21}, {12, 23, 1, true, E, 23}, {12, 24, 1, true, D, 24}, {12, 29, 1, true, D, 29},
    {12, 30, 1, true, E, 30}, {12, 41, 1, true, E, 41}, {12, 42, 1, true, D, 42}, {12, 45, 1, true, E, 45},
    {12, 46, 1, true, N, 0}, {12, 47, 1, true, D, 47}, {12, 51, 1, true, N, 0}, {12, 52, 1, true, D, 52},
    {12, 76, 1, true, N, 0}, {12, 77, 1, true, D, 77}, {12, 78, 1, true, E, 78}, {12, 80, 1, true, E, 80},
    {12, 81, 1, true, N, 0}, {12, 4, 0, true, N, 0}, {12, 4, 2, true, N, 0}, {12, 4, 1, false, N, 0},
    // 13 (and 14, 16, 20): RTU channel table, column-wise, any row.
    {13, 0, 0, true, N, 0}, {13, 0, 1, false, D, 1}, {13, 2, 2, true, D, 2}, {13, 2, 3, true, E, 3},
    {13, 2, 4, true, D, 4}, {13, 2, 5, true, E, 5}, {13, 2, 7, true, E, 7}, {13, 2, 8, true, D, 8},
    {13, 2, 9, true, D, 9}, {13, 2, 10, true, N, 0}, {13, 170, 7, true, E, 7},
    {14, 1, 9, true, D, 9}, {16, 1, 3, true, E, 3}, {20, 1, 0, true, N, 0}, {20, 1, 10, true, N, 0},
    // 15, 19, 21: column 0 is closed by the gate even where the table lists it.
    {15, 0, 0, true, N, 0}, {15, 0, 1, true, D, 1}, {15, 0, 6, true, D, 6}, {15, 0, 7, true, E, 7},
    {15, 0, 8, true, E, 8}, {15, 0, 9, true, N, 0},
    {19, 0, 0, true, N, 0}, {19, 0, 1, true, E, 1}, {19, 0, 3, true, D, 3}, {19, 0, 4, true, E, 4},
    {19, 0, 5, true, D, 5}, {19, 0, 6, true, N, 0},
    {21, 0, 0, true, N, 0}, {21, 0, 1, true, D, 1}, {21, 0, 2, true, E, 2}, {21, 0, 8, true, D, 8},
    {21, 0, 12, true, D, 12}, {21, 0, 16, true, E, 16}, {21, 0, 17, true, N, 0},
    // 17: MAC filter table, column 1 of editable rows; 18: bandwidth, columns 1 and 2.
    {17, 3, 1, true, E, 1}, {17, 3, 0, true, N, 0}, {17, 3, 2, true, N, 0}, {17, 3, 1, false, N, 0},
    {18, 1, 1, false, E, 1}, {18, 1, 2, true, E, 2}, {18, 1, 0, true, N, 0}, {18, 1, 3, true, N, 0},
    // Outside the types and the table.
    {22, 0, 1, true, N, 0}, {-1, 0, 1, true, N, 0}, {2, -1, 1, true, N, 0}, {13, 0, -1, true, N, 0},
};
// clang-format on

TEST(EditListRules, EditorForEveryTableTypeAndGate)
{
    // Every case in the table runs through the same call, so adding a boundary means adding a row
    // to editor_cases and nothing else.
    for (const auto& c : editor_cases) {
        // The editable flag acts as a gate. Types 0, 10, 13 and 18 still expect an editor with
        // editable false, while types 1, 2, 9, 12 and 17 expect N.
        const edit_list_choice got = edit_list_editor_for(c.type, c.row, c.column, c.editable);
        // The message names type, row, column and the read-only flag so that a failure points at
        // one row of the table.
        EXPECT_EQ(got.kind, c.kind) << "type " << c.type << " row " << c.row << " column " << c.column
                                    << (c.editable ? "" : " read-only");
        // The slot is compared only where an editor is expected, so whatever slot comes back with
        // N never fails a case.
        if (c.kind != N) {
            EXPECT_EQ(got.slot, c.slot) << "type " << c.type << " row " << c.row << " column " << c.column;
        }
    }
}

// Matching is exact and case-sensitive: "enable" and "J" match nothing. When nothing matches, the
// result is 0. With repeated entries, the last match wins: "NULL" sits at 0, 2 and 4 and gives 4.
TEST(EditListRules, DropDownEntryForACellText)
{
    const std::vector<std::string> de = {"Disable", "Enable"};
    // The leading space is part of each entry, so a cell text must carry it to select anything
    // other than entry 0.
    const std::vector<std::string> tc = {" K", " J", " T", " S", " N", " E", " B", " R", " C"};
    // The repeated "NULL" entries show which of several equal entries is chosen.
    const std::vector<std::string> dup = {"NULL", "RK7304", "NULL", "RK7307", "NULL"};
    // Each case holds a pointer to its list so the three lists can be shared without copying them.
    struct row {
        const std::vector<std::string>* list;
        const char* text;
        int pick;
    } cases[] = {
        {&de, "Enable", 1}, {&de, "Disable", 0}, {&de, "enable", 0}, {&de, "", 0},
        {&tc, " J", 1},     {&tc, "J", 0},       {&tc, " C", 8},     {&dup, "NULL", 4},
        {&dup, "RK7307", 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(edit_list_pick_entry(*c.list, c.text), c.pick) << '"' << c.text << '"';
    // An empty list gives -1, not 0, so "no entries at all" can be told apart from "no match".
    EXPECT_EQ(edit_list_pick_entry({}, "x"), -1);
}

// The options are read from a C array of texts up to the first empty text or null pointer. Nothing
// after that point is read.
TEST(EditListRules, OptionListsEndAtTheEmptyText)
{
    // The entry placed after the empty text proves that reading stops at the terminator.
    const char* const three[] = {"COM1", "COM2", "COM3", "", "after the end"};
    EXPECT_EQ(edit_list_options(three), (std::vector<std::string>{"COM1", "COM2", "COM3"}));
    // A first entry that is empty gives an empty list.
    const char* const empty[] = {""};
    EXPECT_TRUE(edit_list_options(empty).empty());
    // A null pointer ends the list just as an empty text does.
    const char* const unterminated_by_text[] = {"a", nullptr};
    EXPECT_EQ(edit_list_options(unterminated_by_text), std::vector<std::string>{"a"});
    // A null array gives an empty list instead of being read.
    EXPECT_TRUE(edit_list_options(nullptr).empty());
}

} // namespace
