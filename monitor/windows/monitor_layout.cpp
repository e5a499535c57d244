/*
 * Builds the control tables of the main dialog and of the analog and digital pages as vectors of
 * control_spec in dialog units. The page grids come from loops over the id arrays, and each edit's
 * place is computed from its index, so a table and its ids cannot drift apart. Label texts live in
 * function-local static arrays, so the c_str() pointers stored in the specs stay valid after a
 * builder returns. The main dialog's table also carries the reference rows A-D and their buttons,
 * each flagged hidden.
 */
#include "monitor/windows/monitor_layout.h"

#include <array>
#include <cstdio>
#include <string>

#include "ops/decode/monitor_ids.h"

namespace {

using ui::control_spec;
using ui::kind;
namespace st = ui::style;

// Label texts the tables point at ("CH01".., "DI01".., "Q01".., "PI1"..):
// static arrays, so they outlive every table built from them.
const std::array<std::string, 32>& ch_labels()
{
    // The lambda runs once, on the first call, and every later call returns the same array: index
    // 0 holds "CH01" and index 31 holds "CH32".
    static const std::array<std::string, 32> t = [] {
        std::array<std::string, 32> a;
        for (int i = 0; i < 32; ++i) {
            char buf[8];
            // %02d pads to two digits, so i = 0 gives "CH01" and i = 9 gives "CH10"; 8 bytes hold
            // "CH", two digits and the terminator.
            std::snprintf(buf, sizeof buf, "CH%02d", i + 1);
            a[static_cast<size_t>(i)] = buf;
        }
        return a;
    }();
    return t;
}

// The labels come back by value, so each caller keeps them in its own static array before storing
// c_str() pointers. Numbering starts at 1: "DI%02d" with N = 64 gives a[0] "DI01" and a[63]
// "DI64".
template <size_t N>
std::array<std::string, N> numbered_labels(const char* fmt)
{
    std::array<std::string, N> a;
    for (size_t i = 0; i < N; ++i) {
        // snprintf stops at 16 bytes, so a label that would be longer is cut short instead of
        // overrunning buf.
        char buf[16];
        std::snprintf(buf, sizeof buf, fmt, static_cast<int>(i) + 1);
        a[i] = buf;
    }
    return a;
}

// One grid of 32 channels in four groups of eight: label, value, min, max.
// min_label/max_label: the ids of each group's two column labels.
constexpr int GROUP_W = 146, LABEL_W = 22, EDIT_W = 38, ROW_H = 12, EDIT_H = 11;

// Group g starts at x = 4 + 146g. Its header row holds the value title and the two column labels,
// whose ids are col_labels[2g] and col_labels[2g+1]. Eight rows follow, ROW_H apart, starting 11
// units below top, and channel c = 8g + r. Worked example, g = 1 and r = 2: x = 150, y = top + 35,
// c = 10 (label "CH11"). The value, min and max edits then sit at x + 22, x + 62 and x + 102.
void add_grid(std::vector<control_spec>& out, int top, const char* value_title, const std::array<int, 32>& values,
              const std::array<int, 32>& mins, const std::array<int, 32>& maxs, const std::array<int, 8>& col_labels)
{
    const auto& ch = ch_labels();
    for (int g = 0; g < 4; ++g) {
        const int x = 4 + g * GROUP_W;
        out.push_back({-1, kind::static_text, x + LABEL_W, top, EDIT_W, 10, value_title, st::align_center});
        out.push_back({col_labels[static_cast<size_t>(2 * g)], kind::static_text, x + LABEL_W + EDIT_W + 2, top,
                       EDIT_W, 10, "小值", st::align_center});
        out.push_back({col_labels[static_cast<size_t>(2 * g + 1)], kind::static_text, x + LABEL_W + 2 * (EDIT_W + 2),
                       top, EDIT_W, 10, "大值", st::align_center});
        for (int r = 0; r < 8; ++r) {
            const size_t c = static_cast<size_t>(g * 8 + r);
            const int y = top + 11 + r * ROW_H;
            // The label is one unit lower than its edits and LABEL_W - 2 wide, which leaves a
            // two-unit gap before the value edit.
            out.push_back({-1, kind::static_text, x, y + 1, LABEL_W - 2, 10, ch[c].c_str()});
            out.push_back({values[c], kind::edit, x + LABEL_W, y, EDIT_W, EDIT_H});
            out.push_back({mins[c], kind::edit, x + LABEL_W + EDIT_W + 2, y, EDIT_W, EDIT_H});
            out.push_back({maxs[c], kind::edit, x + LABEL_W + 2 * (EDIT_W + 2), y, EDIT_W, EDIT_H});
        }
    }
}

} // namespace

// Each grid is 11 + 8 * 12 = 107 units tall, so the input grid at top 2 ends at 109 and the output
// grid starts at 112.
std::vector<control_spec> aiq_dialog_134()
{
    std::vector<control_spec> c;
    c.reserve(260);
    // The same sixteen column-label ids appear in HIDDEN_LABELS in quar_aiq_info.cpp, where
    // on_init hides them along with the min and max edits.
    add_grid(c, 2, "实时值", aiq_value_ids, aiq_min_ids, aiq_max_ids, {1049, 1050, 1053, 1054, 1051, 1052, 1055, 1056});
    add_grid(c, 112, "输出值", aiq_out_ids, aiq_out_min_ids, aiq_out_max_ids,
             {1030, 1031, 1034, 1035, 1033, 1036, 1037, 1038});
    // KV row: the label, then sixteen channel labels over their edits.
    static const std::array<std::string, 16> kv_names = numbered_labels<16>("CH%02d");
    // Channel label i gets id 2041 + i at x = 24 + 35i, so the sixteenth pair (i = 15) sits at x =
    // 549; quar_aiq_info's on_init hides ids 2041-2056.
    c.push_back({AIQ_ID_KV_LABEL, kind::static_text, 4, 236, 18, 10, "KV"});
    for (size_t i = 0; i < kv_ids.size(); ++i) {
        const int x = 24 + static_cast<int>(i) * 35;
        c.push_back({2041 + static_cast<int>(i), kind::static_text, x, 224, 33, 10, kv_names[i].c_str(),
                     st::align_center});
        c.push_back({kv_ids[i], kind::edit, x, 235, 33, EDIT_H});
    }
    // Buttons: outputs and the thermocouple selector (shown), sampling,
    // calibration and the table switch (hidden at start).
    constexpr int B1 = 254, B2 = 272;
    // Row B1 holds the fill, output and thermocouple controls, and row B2, 18 units lower, holds
    // the sampling and calibration buttons that the page's on_init hides.
    c.push_back({AIQ_ID_FILL_MIN, kind::button, 4, B1, 56, 14, "设置 MIN"});
    c.push_back({AIQ_ID_FILL_2, kind::button, 64, B1, 56, 14, "设置2.000"});
    c.push_back({AIQ_ID_FILL_18, kind::button, 124, B1, 56, 14, "设置18.000"});
    c.push_back({AIQ_ID_FILL_MAX, kind::button, 184, B1, 56, 14, "设置MAX"});
    c.push_back({AIQ_ID_ANALOG_OUT, kind::button, 244, B1, 56, 14, "模拟输出"});
    c.push_back({AIQ_ID_TC_TYPE, kind::drop_list, 320, B1 + 1, 40, 120});
    c.push_back({AIQ_ID_TC_SET, kind::button, 364, B1, 50, 14, "写K类型"});
    c.push_back({AIQ_ID_TC_GET, kind::button, 418, B1, 50, 14, "读K类型"});
    c.push_back({AIQ_ID_SAMPLE_MIN, kind::button, 4, B2, 56, 14, "采样小值"});
    c.push_back({AIQ_ID_SAMPLE_MAX, kind::button, 64, B2, 56, 14, "采样大值"});
    c.push_back({AIQ_ID_TWO_POINT_INPUT, kind::button, 124, B2, 56, 14, "两点矫正"});
    c.push_back({AIQ_ID_ADC_RESET, kind::button, 184, B2, 56, 14, "矫正恢复"});
    c.push_back({AIQ_ID_AMPLIFIER, kind::button, 244, B2, 56, 14, "矫正DPT"});
    c.push_back({AIQ_ID_TWO_POINT_OUTPUT, kind::button, 304, B2, 56, 14, "输出矫正"});
    c.push_back({AIQ_ID_OUTPUT_CAL_RESET, kind::button, 364, B2, 56, 14, "矫正恢复"});
    c.push_back({AIQ_ID_KV_TABLE, kind::button, 424, B2, 80, 14, "Type=K/J/E/N/T"});
    return c;
}

// The grid lambda places index i in column i / 8 and row i % 8. For example, i = 19 goes to column
// 2, row 3: x = 92, y = top + 47. Eight 44-unit columns end at x = 352, which leaves room for the
// PI and counter columns at 372 and 452.
std::vector<control_spec> diq_dialog_135()
{
    // Static, so the label pointers the specs hold outlive this call; they are built once and
    // reused by later calls.
    static const std::array<std::string, 64> di = numbered_labels<64>("DI%02d");
    static const std::array<std::string, 64> dq = numbered_labels<64>("Q%02d");
    static const std::array<std::string, 8> pi = numbered_labels<8>("PI%d");
    static const std::array<std::string, 8> cn = numbered_labels<8>("CH%02d");
    std::vector<control_spec> c;
    c.reserve(320);
    constexpr int COL_W = 44, LBL = 18, EW = 22;
    // The lambda appends to c by reference: one title, then a label and an edit for each id, in id
    // order.
    auto grid = [&](int top, const char* title, const std::array<int, 64>& ids, const std::array<std::string, 64>& names) {
        c.push_back({-1, kind::static_text, 4, top, 60, 10, title});
        for (size_t i = 0; i < ids.size(); ++i) {
            const int col = static_cast<int>(i) / 8, row = static_cast<int>(i) % 8;
            const int x = 4 + col * COL_W, y = top + 11 + row * ROW_H;
            c.push_back({-1, kind::static_text, x, y + 1, LBL, 10, names[i].c_str()});
            c.push_back({ids[i], kind::edit, x + LBL, y, EW, EDIT_H});
        }
    };
    grid(2, "DI", diq_di_ids, di);
    grid(112, "DQ", diq_dq_ids, dq);
    c.push_back({-1, kind::static_text, 372, 2, 60, 10, "PI"});
    c.push_back({-1, kind::static_text, 452, 2, 60, 10, "计数"});
    for (size_t i = 0; i < 8; ++i) {
        // Rows start at y = 13, level with the grids' first row (top 2 + 11), and keep the grids'
        // ROW_H spacing.
        const int y = 13 + static_cast<int>(i) * ROW_H;
        c.push_back({-1, kind::static_text, 372, y + 1, 20, 10, pi[i].c_str()});
        c.push_back({diq_pi_ids[i], kind::edit, 394, y, EW, EDIT_H});
        c.push_back({-1, kind::static_text, 452, y + 1, 22, 10, cn[i].c_str()});
        c.push_back({diq_counter_ids[i], kind::edit, 476, y, 60, EDIT_H});
    }
    constexpr int B = 222;
    c.push_back({DIQ_ID_ALL_ON, kind::button, 4, B, 56, 14, "设置1"});
    c.push_back({DIQ_ID_ALL_OFF, kind::button, 64, B, 56, 14, "设置0"});
    c.push_back({DIQ_ID_ALTERNATE, kind::button, 124, B, 56, 14, "设置0/1"});
    c.push_back({DIQ_ID_OUTPUT, kind::button, 184, B, 56, 14, "输出"});
    return c;
}

// The top bar holds the endpoint edits, the connect buttons, the module list, the info and status
// edits and the log buttons. The tab control is MONITOR_DLG_H - 48 = 336 units tall, which places
// its bottom edge at y = 380.
std::vector<control_spec> monitor_dialog_102()
{
    std::vector<control_spec> c = {
        {-1, kind::static_text, 6, 8, 14, 10, "IP:"},
        {MON_ID_ADDRESS, kind::edit, 22, 6, 70, 12},
        {-1, kind::static_text, 96, 8, 20, 10, "Port:"},
        {MON_ID_PORT, kind::edit, 118, 6, 34, 12},
        {MON_ID_CONNECT, kind::button, 158, 5, 40, 14, "连接"},
        {MON_ID_DISCONNECT, kind::button, 202, 5, 40, 14, "断开"},
        {MON_ID_HW_VERSION, kind::button, 246, 5, 46, 14, "硬件版本"},
        {MON_ID_MODULE, kind::drop_edit, 296, 6, 40, 100},
        {MON_ID_INFO, kind::edit, 340, 6, 254, 12, "", st::read_only},
        {MON_ID_STATUS, kind::edit, 6, 24, 450, 14, "", st::read_only},
        {MON_ID_LOG_START, kind::button, 462, 24, 64, 14, "保存AI和温度"},
        {MON_ID_LOG_STOP, kind::button, 530, 24, 64, 14, "停止保存"},
        {MON_ID_TABS, kind::tab, 4, 44, 592, MONITOR_DLG_H - 48},
    };
    // The hidden test and reference rows (never shown; their handlers work
    // all the same). They sit under the page area.
    struct row {
        int address, port, status, label;
        const char* label_text;
        int y;
    };
    // The rows are 16 units apart, and the buttons table below reuses each row's y so that buttons
    // line up with their row.
    constexpr row rows[] = {
        {MON_ID_A_ADDRESS, MON_ID_A_PORT, MON_ID_A_STATUS, MON_ID_A_LABEL, "V", 300},
        {MON_ID_B_ADDRESS, MON_ID_B_PORT, MON_ID_B_STATUS, MON_ID_B_LABEL, "I", 316},
        {MON_ID_C_ADDRESS, MON_ID_C_PORT, MON_ID_C_STATUS, MON_ID_C_LABEL, "V", 332},
        {MON_ID_D_ADDRESS, MON_ID_D_PORT, MON_ID_D_STATUS, MON_ID_D_LABEL, "I", 348},
    };
    // Each row adds address, port and status edits and a label two units lower. Every one is
    // hidden, and the status edit is also read-only, through OR-ed style flags.
    for (const row& r : rows) {
        c.push_back({r.address, kind::edit, 8, r.y, 70, 12, "", st::hidden});
        c.push_back({r.port, kind::edit, 82, r.y, 34, 12, "", st::hidden});
        c.push_back({r.status, kind::edit, 120, r.y, 80, 12, "", st::hidden | st::read_only});
        c.push_back({r.label, kind::static_text, 204, r.y + 2, 10, 10, r.label_text, st::hidden});
    }
    struct button {
        int id, x, y;
        const char* text;
    };
    // The buttons are 42 units wide and start 44 units apart from x = 218. The bare numeric ids
    // are the fill buttons that the main dialog binds through FILL_BUTTONS.
    constexpr button buttons[] = {
        {MON_ID_A_TEST_OUT, 218, 300, "测试输出"}, {1078, 262, 300, "测试0.000"}, {1059, 306, 300, "测试1.000"},
        {1066, 350, 300, "测试2.000"},             {1077, 394, 300, "测试4.999"}, {1067, 438, 300, "测试18.000"},
        {MON_ID_B_TEST_OUT, 218, 316, "测试输出"}, {MON_ID_B_TEST_OUT32, 262, 316, "测试输出32B"},
        {MON_ID_B_INCREMENT, 306, 316, "递增"},    {1076, 350, 316, "测试9.999"}, {1060, 394, 316, "测试19.999"},
        {MON_ID_C_GET_MIN, 218, 332, "获取小值"},  {MON_ID_C_GET_MAX, 262, 332, "获取大值"},
        {MON_ID_D_GET_MIN, 218, 348, "获取小值"},  {MON_ID_D_GET_MAX, 262, 348, "获取大值"},
    };
    for (const button& b : buttons)
        c.push_back({b.id, kind::button, b.x, b.y, 42, 14, b.text, st::hidden});
    return c;
}
