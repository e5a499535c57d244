/*
 * Maps the PROFINET-IO parameter grid to the configuration image through one table of row
 * descriptions. Each row gives a kind, a field and, for drop-down rows, an option list and a clamp
 * limit. row_text turns image bytes into a cell text by kind, and grid_store turns each cell text
 * back by looking up the image rule at the row's absolute offset. grid_build_rows must run first
 * so that grid row indices equal table indices. grid_load then clamps drop-down values in the
 * image, applies the device type's I/O defaults and shows every row. Network module rows read
 * their own entry in the module array, not the PROFINET-IO section.
 */
#include "frontend/pages/profi_io_grid.h"

#include "frontend/pages/c_int_scan.h"
#include "frontend/controls/edit_list_ctrl.h"
#include "config/config_records.h"
#include "config/image_fields.h"
#include "config/option_text.h"
#include "frontend/pages/page_text.h"
#include "frontend/pages/profi_io_tables.h"
#include "platform/text/text.h"

// Used both as the title of separator rows and as their column-1 text, so a separator shows the
// same line in both columns.
const char* const GRID_SEPARATOR = "------------------------------------------------------------";

// Row order is part of the contract: the GRID_ROW_* constants and GRID_COUNT_ROWS in the header
// index this array, so inserting or moving a row shifts what they point at. Each expansion
// module's filter offsets are 16 bytes past the previous module's, the size of one sixteen-channel
// filter list. Network rows carry the module index 0..7 in field, and each module's four rows end
// with a separator.
const profi_io_grid_row profi_io_grid_rows[PROFI_IO_GRID_ROWS] = {
    {"允许", grid_kind::list, PIO_FIELDBUS_ENABLE, 1, DISABLE_ENABLE_OPTIONS, 1}, // 0
    {"设备类型", grid_kind::list, PIO_DEVICE_TYPE, 1, device_type_table, 71}, // 1
    {"Profinet模式///网口扩展模式", grid_kind::list, PIO_NET_MODE, 1, NET_MODE_OPTIONS, 1}, // 2
    {"断网关闭实时数据流", grid_kind::list, PIO_STREAM_CLOSE, 1, DISABLE_ENABLE_OPTIONS, 1}, // 3
    {"IO端口更新间隔(MS)", grid_kind::number, PIO_IO_UPDATE_MS, 2, nullptr, -1}, // 4
    {"IO端口采样间隔(MS)", grid_kind::number, PIO_IO_SAMPLE_MS, 2, nullptr, -1}, // 5
    {"数字输入数量", grid_kind::number, PIO_DI_COUNT, 1, nullptr, -1}, // 6
    {"数字输出数量", grid_kind::number, PIO_DO_COUNT, 1, nullptr, -1}, // 7
    {"模拟输入数量", grid_kind::number, PIO_AI_COUNT, 1, nullptr, -1}, // 8
    {"模拟输入通道滤波系数", grid_kind::filter, PIO_AI_FILTER, 0, nullptr, -1}, // 9
    {"模拟输出数量", grid_kind::number, PIO_AO_COUNT, 1, nullptr, -1}, // 10
    {"模拟输出类型", grid_kind::list, PIO_AO_TYPE, 1, AO_TYPE_OPTIONS, 4}, // 11
    {"温度输入数量", grid_kind::number, PIO_TI_COUNT, 1, nullptr, -1}, // 12
    {"脉冲输入数量", grid_kind::number, PIO_PULSE_COUNT, 1, nullptr, -1}, // 13
    {"称重输入数量", grid_kind::number, PIO_WEIGH_COUNT, 1, nullptr, -1}, // 14
    {"热电偶类型", grid_kind::list, PIO_TC_TYPE, 1, TC_TYPE_OPTIONS, 8}, // 15
    {"RTU超时时间(毫秒)", grid_kind::number, PIO_RTU_TIMEOUT_MS, 2, nullptr, -1}, // 16
    {"称重重量和采集值输出切换", grid_kind::list, PIO_WEIGH_OUTPUT, 1, WEIGH_OUTPUT_OPTIONS, 2}, // 17
    {"数字输入滤波0~250毫秒", grid_kind::number, PIO_DI_FILTER_MS, 1, nullptr, -1}, // 18
    {"温度输入通道滤波系数", grid_kind::filter, PIO_TI_FILTER, 0, nullptr, -1}, // 19
    {"PLC停机/断网关闭输出", grid_kind::list, PIO_OUTPUT_CLOSE, 1, DISABLE_ENABLE_OPTIONS, 1}, // 20
    {"允许MODBUS-TCP控制", grid_kind::list, PIO_MBTCP_ENABLE, 1, DISABLE_ENABLE_OPTIONS, 1}, // 21
    {"MODBUS-TCP端口", grid_kind::number, PIO_MBTCP_PORT, 2, nullptr, -1}, // 22
    {"MODBUS-TCP地址", grid_kind::number, PIO_MBTCP_UNIT, 1, nullptr, -1}, // 23
    {"扩展模块1", grid_kind::list, PIO_MEXT_TYPES + 0, 1, mext_type_table, 31}, // 24
    {"扩展模块2", grid_kind::list, PIO_MEXT_TYPES + 1, 1, mext_type_table, 31}, // 25
    {"扩展模块3", grid_kind::list, PIO_MEXT_TYPES + 2, 1, mext_type_table, 31}, // 26
    {"扩展模块4", grid_kind::list, PIO_MEXT_TYPES + 3, 1, mext_type_table, 31}, // 27
    {"扩展模块5", grid_kind::list, PIO_MEXT_TYPES + 4, 1, mext_type_table, 31}, // 28
    {"扩展模块6", grid_kind::list, PIO_MEXT_TYPES + 5, 1, mext_type_table, 31}, // 29
    {"扩展模块1模拟滤波系数", grid_kind::filter, PIO_MEXT_AI_FILTER + 0, 0, nullptr, -1}, // 30
    {"扩展模块1温度滤波系数", grid_kind::filter, PIO_MEXT_TI_FILTER + 0, 0, nullptr, -1}, // 31
    {"扩展模块2模拟滤波系数", grid_kind::filter, PIO_MEXT_AI_FILTER + 16, 0, nullptr, -1}, // 32
    {"扩展模块2温度滤波系数", grid_kind::filter, PIO_MEXT_TI_FILTER + 16, 0, nullptr, -1}, // 33
    {"扩展模块3模拟滤波系数", grid_kind::filter, PIO_MEXT_AI_FILTER + 32, 0, nullptr, -1}, // 34
    {"扩展模块3温度滤波系数", grid_kind::filter, PIO_MEXT_TI_FILTER + 32, 0, nullptr, -1}, // 35
    {"扩展模块4模拟滤波系数", grid_kind::filter, PIO_MEXT_AI_FILTER + 48, 0, nullptr, -1}, // 36
    {"扩展模块4温度滤波系数", grid_kind::filter, PIO_MEXT_TI_FILTER + 48, 0, nullptr, -1}, // 37
    {"扩展模块5模拟滤波系数", grid_kind::filter, PIO_MEXT_AI_FILTER + 64, 0, nullptr, -1}, // 38
    {"扩展模块5温度滤波系数", grid_kind::filter, PIO_MEXT_TI_FILTER + 64, 0, nullptr, -1}, // 39
    {"扩展模块6模拟滤波系数", grid_kind::filter, PIO_MEXT_AI_FILTER + 80, 0, nullptr, -1}, // 40
    {"扩展模块6温度滤波系数", grid_kind::filter, PIO_MEXT_TI_FILTER + 80, 0, nullptr, -1}, // 41
    {"网口扩展模块<1>类型", grid_kind::net_type, 0, 2, netx_type_table, 63}, // 42
    {"网口扩展模块<1>名称", grid_kind::net_name, 0, 0, nullptr, -1}, // 43
    {"网口扩展模块<1>IP", grid_kind::net_addr, 0, 0, nullptr, -1}, // 44
    {"网口扩展模块<1>掩码", grid_kind::net_mask, 0, 0, nullptr, -1}, // 45
    {GRID_SEPARATOR, grid_kind::separator, 0, 0, nullptr, -1}, // 46
    {"网口扩展模块<2>类型", grid_kind::net_type, 1, 2, netx_type_table, 63}, // 47
    {"网口扩展模块<2>名称", grid_kind::net_name, 1, 0, nullptr, -1}, // 48
    {"网口扩展模块<2>IP", grid_kind::net_addr, 1, 0, nullptr, -1}, // 49
    {"网口扩展模块<2>掩码", grid_kind::net_mask, 1, 0, nullptr, -1}, // 50
    {GRID_SEPARATOR, grid_kind::separator, 0, 0, nullptr, -1}, // 51
    {"网口扩展模块<3>类型", grid_kind::net_type, 2, 2, netx_type_table, 63}, // 52
    {"网口扩展模块<3>名称", grid_kind::net_name, 2, 0, nullptr, -1}, // 53
    {"网口扩展模块<3>IP", grid_kind::net_addr, 2, 0, nullptr, -1}, // 54
    {"网口扩展模块<3>掩码", grid_kind::net_mask, 2, 0, nullptr, -1}, // 55
    {GRID_SEPARATOR, grid_kind::separator, 0, 0, nullptr, -1}, // 56
    {"网口扩展模块<4>类型", grid_kind::net_type, 3, 2, netx_type_table, 63}, // 57
    {"网口扩展模块<4>名称", grid_kind::net_name, 3, 0, nullptr, -1}, // 58
    {"网口扩展模块<4>IP", grid_kind::net_addr, 3, 0, nullptr, -1}, // 59
    {"网口扩展模块<4>掩码", grid_kind::net_mask, 3, 0, nullptr, -1}, // 60
    {GRID_SEPARATOR, grid_kind::separator, 0, 0, nullptr, -1}, // 61
    {"网口扩展模块<5>类型", grid_kind::net_type, 4, 2, netx_type_table, 63}, // 62
    {"网口扩展模块<5>名称", grid_kind::net_name, 4, 0, nullptr, -1}, // 63
    {"网口扩展模块<5>IP", grid_kind::net_addr, 4, 0, nullptr, -1}, // 64
    {"网口扩展模块<5>掩码", grid_kind::net_mask, 4, 0, nullptr, -1}, // 65
    {GRID_SEPARATOR, grid_kind::separator, 0, 0, nullptr, -1}, // 66
    {"网口扩展模块<6>类型", grid_kind::net_type, 5, 2, netx_type_table, 63}, // 67
    {"网口扩展模块<6>名称", grid_kind::net_name, 5, 0, nullptr, -1}, // 68
    {"网口扩展模块<6>IP", grid_kind::net_addr, 5, 0, nullptr, -1}, // 69
    {"网口扩展模块<6>掩码", grid_kind::net_mask, 5, 0, nullptr, -1}, // 70
    {GRID_SEPARATOR, grid_kind::separator, 0, 0, nullptr, -1}, // 71
    {"网口扩展模块<7>类型", grid_kind::net_type, 6, 2, netx_type_table, 63}, // 72
    {"网口扩展模块<7>名称", grid_kind::net_name, 6, 0, nullptr, -1}, // 73
    {"网口扩展模块<7>IP", grid_kind::net_addr, 6, 0, nullptr, -1}, // 74
    {"网口扩展模块<7>掩码", grid_kind::net_mask, 6, 0, nullptr, -1}, // 75
    {GRID_SEPARATOR, grid_kind::separator, 0, 0, nullptr, -1}, // 76
    {"网口扩展模块<8>类型", grid_kind::net_type, 7, 2, netx_type_table, 63}, // 77
    {"网口扩展模块<8>名称", grid_kind::net_name, 7, 0, nullptr, -1}, // 78
    {"网口扩展模块<8>IP", grid_kind::net_addr, 7, 0, nullptr, -1}, // 79
    {"网口扩展模块<8>掩码", grid_kind::net_mask, 7, 0, nullptr, -1}, // 80
    {GRID_SEPARATOR, grid_kind::separator, 0, 0, nullptr, -1}, // 81
};

namespace {

// Every value read or written by this file goes through this column.
constexpr int COL_VALUE = 1; // column 0 holds the row titles
// One byte less than the name field, so a shown name is at most 31 bytes.
constexpr size_t NET_NAME_BYTES = NETM_NAME_SIZE - 1;

// The placeholders a network module row shows while no module is set; they
// reach the image only through the next store.
std::string net_default_name(size_t k) { return c_format("Name%zu", k + 1); }
std::array<uint8_t, 4> net_default_addr(size_t k) { return {192, 10, 10, static_cast<uint8_t>(100 + k + 1)}; }
constexpr std::array<uint8_t, 4> NET_DEFAULT_MASK = {255, 255, 255, 0};

std::string dotted(const std::array<uint8_t, 4>& a) { return c_format("%d.%d.%d.%d", a[0], a[1], a[2], a[3]); }

// A width of 2 reads a u16 and any other width reads a u8. Filter rows have width 0 but never come
// here.
unsigned field_value(const const_profi_io_section& p, const profi_io_grid_row& r)
{
    return r.width == 2 ? p.u16(r.field) : p.u8(r.field);
}

// The value is truncated to the field width, so 300 stored into a one-byte field keeps only its
// low byte, 44.
void set_field_value(const profi_io_section& p, const profi_io_grid_row& r, unsigned v)
{
    if (r.width == 2)
        p.set_u16(r.field, static_cast<uint16_t>(v));
    else
        p.set_u8(r.field, static_cast<uint8_t>(v));
}

// A module is set when its type names one. Codes 57 and 58 show "NULL" as 0
// does, and a store can only read that text back as 0, so they are no module
// either: their rows show the placeholders the store then writes. Otherwise
// the first store would keep the old name and address under type 0 and only
// the next one would write the placeholders.
bool net_module_in_use(const const_net_module_entry& m)
{
    // Type 0 fails the first test and codes at or above NETX_TYPE_COUNT fail the bound. The round
    // trip through the option text catches codes whose text maps back to another index.
    return m.type() >= 1 && m.type() < NETX_TYPE_COUNT &&
           option_index(netx_type_table, option_text(netx_type_table, m.type())) == m.type();
}

// The first switch handles the rows whose field lies in the PROFINET-IO section. Every network
// kind falls through to the module lookup, where r.field is the module index.
std::string row_text(const device_config& cfg, const profi_io_grid_row& r)
{
    const const_profi_io_section p = cfg_profi_io(cfg);
    switch (r.kind) {
    case grid_kind::list: return option_text(r.options, field_value(p, r));
    case grid_kind::number: return c_format("%u", field_value(p, r));
    case grid_kind::filter: return filter_text(p.data() + r.field);
    case grid_kind::separator: return GRID_SEPARATOR;
    default: break;
    }
    const const_net_module_entry m = cfg_net_module(cfg, r.field);
    const bool used = net_module_in_use(m);
    switch (r.kind) {
    // The type row always shows the stored code, even when the other rows of that module show
    // placeholders.
    case grid_kind::net_type: return option_text(r.options, m.type());
    case grid_kind::net_name: {
        // The field may lack its terminator: at most 31 bytes, whole characters.
        const std::string_view name = m.name();
        // utf8_cut_length keeps only whole UTF-8 characters, so a multi-byte character that would
        // cross the 31-byte limit is dropped entirely.
        return used ? std::string(name.substr(0, utf8_cut_length(name, NET_NAME_BYTES))) : net_default_name(r.field);
    }
    case grid_kind::net_addr: return dotted(used ? m.addr() : net_default_addr(r.field));
    case grid_kind::net_mask: return dotted(used ? m.mask() : NET_DEFAULT_MASK);
    default: return {};
    }
}

} // namespace

// Rows are appended in table order, so the grid's row r is profi_io_grid_rows[r]. Separator rows
// also get their line in column 1 here, because load and store never write them.
void grid_build_rows(CEditListCtrl& grid)
{
    for (int r = 0; r < PROFI_IO_GRID_ROWS; ++r) {
        grid.append_row(profi_io_grid_rows[r].title);
        if (profi_io_grid_rows[r].kind == grid_kind::separator)
            grid.set_text(r, COL_VALUE, GRID_SEPARATOR);
    }
}

void grid_show_row(CEditListCtrl& grid, const device_config& cfg, int row)
{
    // A row index outside the table is ignored, so callers need not check it.
    if (row < 0 || row >= PROFI_IO_GRID_ROWS)
        return;
    grid.set_text(row, COL_VALUE, row_text(cfg, profi_io_grid_rows[row]));
}

// Unlike grid_show_row, this changes the image itself: clamped choices and the device type's
// counts are written back before anything is shown.
void grid_load(CEditListCtrl& grid, device_config& cfg)
{
    const profi_io_section p = cfg_profi_io(cfg);
    // Out-of-range choices go back to 0 in the image itself, then the device
    // type sets its counts, so the rows show what the image now holds.
    for (const profi_io_grid_row& r : profi_io_grid_rows) {
        // The kind is checked first, so the -1 limit of non-list rows never applies. For example,
        // a device type byte of 80 is above its limit of 71 and becomes 0.
        if (r.kind == grid_kind::list && static_cast<int>(field_value(p, r)) > r.clamp_above)
            set_field_value(p, r, 0);
        // Network type rows are clamped in their module entry, against the same kind of per-row
        // limit.
        if (r.kind == grid_kind::net_type) {
            const net_module_entry m = cfg_net_module(cfg, r.field);
            if (m.type() > r.clamp_above)
                m.set_type(0);
        }
    }
    // This runs after the clamp, so the counts come from the type the grid will show. The show
    // loop below then displays those counts.
    apply_device_type_io_defaults(p, p.u8(PIO_DEVICE_TYPE));
    for (int r = 0; r < PROFI_IO_GRID_ROWS; ++r)
        grid_show_row(grid, cfg, r);
}

// Each row's text is parsed by the image rule found at its absolute offset, so the rule, not this
// code, decides the width and range. The caller must commit open editors beforehand, or their
// texts are missed.
void grid_store(const CEditListCtrl& grid, device_config& cfg)
{
    for (int row = 0; row < PROFI_IO_GRID_ROWS; ++row) {
        const profi_io_grid_row& r = profi_io_grid_rows[row];
        const std::string t = grid.text(row, COL_VALUE);
        // Each row stores by its field's rule: a list text without an entry
        // stores 0, an unparsable number or filter list leaves the field (a
        // number keeps its low bits), an unparsable address stores 0.0.0.0
        // and a mask 255.255.255.255.
        size_t at = 0;
        switch (r.kind) {
        case grid_kind::list:
        case grid_kind::number:
        // The row offsets are relative to the PROFI-IO section, so the section's base is added to
        // get the image offset.
        case grid_kind::filter: at = PROFI_IO_SECTION + r.field; break;
        // Network fields are located as module base, plus index times entry size, plus member
        // offset. For example, module 2's address is at CFG_NET_MODULES + 2 *
        // NET_MODULE_ENTRY_SIZE + NETM_ADDR.
        case grid_kind::net_type: at = CFG_NET_MODULES + r.field * NET_MODULE_ENTRY_SIZE + NETM_TYPE; break;
        case grid_kind::net_name: at = CFG_NET_MODULES + r.field * NET_MODULE_ENTRY_SIZE + NETM_NAME; break;
        case grid_kind::net_addr: at = CFG_NET_MODULES + r.field * NET_MODULE_ENTRY_SIZE + NETM_ADDR; break;
        case grid_kind::net_mask: at = CFG_NET_MODULES + r.field * NET_MODULE_ENTRY_SIZE + NETM_MASK; break;
        // The continue applies to the for loop, so separators reach no field_store.
        case grid_kind::separator: continue;
        }
        field_store(image_rule_at(at), t, cfg.data() + at);
    }
}
