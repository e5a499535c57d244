/*
 * Decides, for each table type, which editor a double click on a cell opens, using fixed tables of
 * row or column ranges; it also supplies the drop-down's starting entry and turns an owner's text
 * array into an option list. edit_list_editor_for first checks the range of its inputs, then asks
 * gate_open whether the type allows that column at all, and only then picks the slot and the index
 * the range tables are searched with. The tables are constant and indexed by table type, so there
 * is no shared mutable state and no required call order.
 */
#include "frontend/controls/edit_list_rules.h"

#include <span>

namespace {

// An inclusive range of indices: {2, 3} covers 2 and 3.
struct span_ {
    int lo, hi;
};

// One table type: whether its slots (and the table below) go by row or by
// column, and the rows/columns that open a drop-down or an edit box; every
// other index opens nothing. Type 0 is a row-wise list whose editor is
// chosen by column.
struct type_rule {
    // slot_by_column picks what the returned slot names, and kind_by_column picks which index the
    // drop and edit ranges are matched against.
    bool slot_by_column;
    bool kind_by_column;
    // The drop ranges are searched first, so an index in both lists would open a drop-down.
    std::span<const span_> drop;
    std::span<const span_> edit;
};

constexpr span_ t0_edit[] = {{1, 1}};
constexpr span_ t1_drop[] = {{1, 1}};
constexpr span_ t1_edit[] = {{0, 0}};
constexpr span_ t2_drop[] = {{0, 0}, {4, 4}, {7, 7}};
constexpr span_ t2_edit[] = {{1, 3}, {5, 6}, {8, 9}};
constexpr span_ t3_drop[] = {{0, 1}, {4, 7}, {13, 14}};
constexpr span_ t3_edit[] = {{2, 3}, {8, 12}, {15, 19}};
constexpr span_ t4_drop[] = {{0, 1}};
constexpr span_ t4_edit[] = {{2, 6}};
constexpr span_ t5_drop[] = {{0, 1}, {4, 5}, {8, 8}, {10, 10}};
constexpr span_ t5_edit[] = {{2, 3}, {6, 7}, {9, 9}, {11, 11}};
constexpr span_ t6_drop[] = {{0, 10}, {16, 16}, {18, 19}, {23, 23}};
constexpr span_ t6_edit[] = {{11, 15}, {17, 17}, {20, 22}, {24, 25}};
constexpr span_ t7_drop[] = {{0, 1}, {3, 3}, {5, 7}};
constexpr span_ t7_edit[] = {{2, 2}, {4, 4}, {8, 9}};
constexpr span_ t8_drop[] = {{0, 1}, {4, 4}, {6, 6}};
constexpr span_ t8_edit[] = {{2, 3}, {5, 5}, {7, 8}};
constexpr span_ t9_drop[] = {{0, 2}, {7, 7}, {9, 9}, {12, 12}};
constexpr span_ t9_edit[] = {{3, 6}, {8, 8}, {10, 11}, {13, 15}};
constexpr span_ t10_drop[] = {{0, 1}};
constexpr span_ t10_edit[] = {{2, 4}};
constexpr span_ t11_drop[] = {{0, 0}, {2, 3}, {5, 5}};
constexpr span_ t11_edit[] = {{1, 1}, {4, 4}, {6, 8}};
// The PROFINET-IO grid: rows 46, 51, .. 76 are separator lines, 81 the last.
constexpr span_ t12_drop[] = {{1, 3},   {11, 11}, {15, 15}, {17, 17}, {20, 21}, {24, 29}, {42, 42},
                              {47, 47}, {52, 52}, {57, 57}, {62, 62}, {67, 67}, {72, 72}, {77, 77}};
// Rows 46, 51 and so on, and the last row 81, are in neither list, so they open nothing.
constexpr span_ t12_edit[] = {{4, 10},  {12, 14}, {16, 16}, {18, 19}, {22, 23}, {30, 41}, {43, 45},
                              {48, 50}, {53, 55}, {58, 60}, {63, 65}, {68, 70}, {73, 75}, {78, 80}};
// The RTU channel table and its kin.
constexpr span_ t13_drop[] = {{1, 2}, {4, 4}, {8, 9}};
constexpr span_ t13_edit[] = {{3, 3}, {5, 7}};
constexpr span_ t15_drop[] = {{0, 6}};
constexpr span_ t15_edit[] = {{7, 8}};
constexpr span_ t17_edit[] = {{1, 1}};
constexpr span_ t18_edit[] = {{1, 2}};
constexpr span_ t19_drop[] = {{3, 3}, {5, 5}};
constexpr span_ t19_edit[] = {{0, 2}, {4, 4}};
constexpr span_ t21_drop[] = {{1, 1}, {8, 9}, {12, 12}};
constexpr span_ t21_edit[] = {{2, 7}, {10, 11}, {13, 16}};

// Indexed by table type; edit_list_editor_for refuses any type outside 0..21 before indexing. An
// empty drop list, as for types 0, 17 and 18, means no cell opens a drop-down.
constexpr type_rule rules[22] = {
    /* 0 */ {false, true, {}, t0_edit},
    /* 1 */ {false, false, t1_drop, t1_edit},
    /* 2 */ {false, false, t2_drop, t2_edit},
    /* 3 */ {false, false, t3_drop, t3_edit},
    /* 4 */ {false, false, t4_drop, t4_edit},
    /* 5 */ {false, false, t5_drop, t5_edit},
    /* 6 */ {false, false, t6_drop, t6_edit},
    /* 7 */ {false, false, t7_drop, t7_edit},
    /* 8 */ {false, false, t8_drop, t8_edit},
    /* 9 */ {false, false, t9_drop, t9_edit},
    /* 10 */ {true, true, t10_drop, t10_edit},
    /* 11 */ {false, false, t11_drop, t11_edit},
    /* 12 */ {false, false, t12_drop, t12_edit},
    /* 13 */ {true, true, t13_drop, t13_edit},
    /* 14 */ {true, true, t13_drop, t13_edit},
    /* 15 */ {true, true, t15_drop, t15_edit},
    /* 16 */ {true, true, t13_drop, t13_edit},
    /* 17 */ {true, true, {}, t17_edit},
    /* 18 */ {true, true, {}, t18_edit},
    /* 19 */ {true, true, t19_drop, t19_edit},
    /* 20 */ {true, true, t13_drop, t13_edit},
    /* 21 */ {true, true, t21_drop, t21_edit},
};

// A linear scan with both ends included; an empty span never matches.
bool in(std::span<const span_> spans, int v)
{
    for (const span_& s : spans)
        if (v >= s.lo && v <= s.hi)
            return true;
    return false;
}

// Whether the type lets the cell be edited at all.
bool gate_open(int type, int column, bool row_editable)
{
    // Only the default branch uses row_editable, so a locked row blocks editing only for types
    // 1..9, 11, 12 and 17.
    switch (type) {
    case 0: return column == 1;
    case 10:
    case 13:
    case 14:
    case 16:
    case 20: return true;
    case 15:
    case 19:
    case 21: return column != 0;
    case 18: return column == 1 || column == 2;
    default: return column == 1 && row_editable;
    }
}

} // namespace

edit_list_choice edit_list_editor_for(int table_type, int row, int column, bool row_editable)
{
    if (table_type < 0 || table_type >= static_cast<int>(std::size(rules)) || row < 0 || column < 0)
        return {};
    if (!gate_open(table_type, column, row_editable))
        return {};
    const type_rule& r = rules[table_type];
    // Example: type 2, row 4, column 1 on an editable row passes the gate; slot and index are both
    // 4, which is in t2_drop, so the result is {EDITOR_DROP, 4}. Row 2 would instead give
    // {EDITOR_EDIT, 2}.
    const int slot = r.slot_by_column ? column : row;
    // Type 0 mixes the two: slot = row and index = column, so column 1 of any row opens an edit
    // box in that row's slot.
    const int index = r.kind_by_column ? column : row;
    if (in(r.drop, index))
        return {EDITOR_DROP, slot};
    if (in(r.edit, index))
        return {EDITOR_EDIT, slot};
    return {};
}

int edit_list_pick_entry(const std::vector<std::string>& entries, std::string_view cell_text)
{
    if (entries.empty())
        return -1;
    // No break after a match, so later duplicates win: for {"A", "B", "A"} and "A" the result is
    // 2.
    int pick = 0;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i] == cell_text)
            pick = static_cast<int>(i);
    return pick;
}

std::vector<std::string> edit_list_options(const char* const* texts)
{
    std::vector<std::string> out;
    // The null test comes first, so a null list gives an empty vector without being dereferenced.
    for (; texts && *texts && **texts; ++texts)
        out.emplace_back(*texts);
    return out;
}
