#include "frontend/pages/rtu_rows.h"

#include <algorithm>

#include "config/option_text.h"
#include "frontend/pages/page_text.h"
#include "frontend/pages/profi_io_tables.h"
#include "platform/text/text.h"
#include "platform/ui/list_view.h"

namespace {

constexpr uint8_t FUNCTION_INDEX_MAX = 7, FUNCTION_INDEX_DEFAULT = 2; // "H03 Read Hold Registers"
constexpr uint8_t PORT_INDEX_MAX = 2;
constexpr size_t NAME_BYTES = RTU_NAME_SIZE - 1;

struct flag_column {
    int column;
    uint8_t bit;
};
constexpr flag_column FLAG_COLUMNS[] = {
    {RTU_COL_ENABLE, RTU_FLAG_ENABLED},
    {RTU_COL_REALTIME, RTU_FLAG_REALTIME_WRITE},
    {RTU_COL_PN_POLLING, RTU_FLAG_PN_POLLING},
};

// The index of `text` in a list, or nothing when the list has no such entry.
int list_position(const char* const* list, const std::string& text)
{
    for (size_t i = 0; i < option_count(list); ++i)
        if (text == list[i])
            return static_cast<int>(i);
    return -1;
}

} // namespace

rtu_row_texts rtu_record_to_row(const rtu_channel& rec)
{
    if (rec.port() > PORT_INDEX_MAX)
        rec.set_port(0);
    if (rec.function() > FUNCTION_INDEX_MAX)
        rec.set_function(FUNCTION_INDEX_DEFAULT);
    rtu_row_texts t;
    for (const flag_column& f : FLAG_COLUMNS)
        t[f.column] = option_text(DISABLE_ENABLE_OPTIONS, (rec.flags() & f.bit) ? 1 : 0);
    t[RTU_COL_PORT] = option_text(RTU_PORT_OPTIONS, rec.port());
    t[RTU_COL_STATION] = c_format("%d", rec.station());
    t[RTU_COL_FUNCTION] = option_text(RTU_FUNCTION_TEXTS, rec.function());
    t[RTU_COL_ADDRESS] = c_format("%d", rec.address());
    t[RTU_COL_COUNT] = c_format("%d", rec.quantity());
    // A field without its terminator is read to its width, whole characters.
    const std::string_view name = rec.name();
    t[RTU_COL_NAME] = std::string(name.substr(0, utf8_cut_length(name, NAME_BYTES)));
    return t;
}

void rtu_row_to_record(const rtu_row_texts& row, const rtu_channel& rec)
{
    rec.fill(0, RTU_CHANNEL_SIZE, 0);
    uint8_t flags = 0;
    for (const flag_column& f : FLAG_COLUMNS)
        if (row[f.column] == DISABLE_ENABLE_OPTIONS[1])
            flags = static_cast<uint8_t>(flags | f.bit);
    rec.set_flags(flags);
    rec.set_port(static_cast<uint8_t>(std::max(0, list_position(RTU_PORT_OPTIONS, row[RTU_COL_PORT]))));
    rec.set_function(static_cast<uint8_t>(std::max(0, list_position(RTU_FUNCTION_TEXTS, row[RTU_COL_FUNCTION]))));
    int v = 0;
    if (scan_int(row[RTU_COL_STATION], &v))
        rec.set_station(static_cast<uint8_t>(v));
    if (scan_int(row[RTU_COL_ADDRESS], &v))
        rec.set_address(static_cast<uint16_t>(v));
    if (scan_int(row[RTU_COL_COUNT], &v))
        rec.set_quantity(static_cast<uint16_t>(v));
    std::string name = row[RTU_COL_NAME];
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == '-'; }, '#');
    rec.set_name(name);
}

rtu_row_texts rtu_first_row()
{
    // Each text is built, then moved in: assigning the literals in place made
    // GCC 12 warn (-Wrestrict) in Release builds of an overlap that cannot happen.
    rtu_row_texts t;
    t[RTU_COL_ENABLE] = std::string("Enable");
    t[RTU_COL_PORT] = std::string("COM1");
    t[RTU_COL_STATION] = std::string("2");
    t[RTU_COL_FUNCTION] = std::string("H03 Read Hold Registers");
    t[RTU_COL_ADDRESS] = std::string("100");
    t[RTU_COL_COUNT] = std::string("2");
    t[RTU_COL_NAME] = std::string("电表电流");
    t[RTU_COL_REALTIME] = std::string("Disable");
    t[RTU_COL_PN_POLLING] = std::string("Disable");
    return t;
}

rtu_row_texts rtu_table_row(const ui::list_view& table, int row)
{
    rtu_row_texts t;
    for (int c = 1; c < RTU_COLUMN_COUNT; ++c)
        t[c] = table.text(row, c);
    return t;
}

void rtu_table_set_row(ui::list_view& table, int row, const rtu_row_texts& texts)
{
    for (int c = 1; c < RTU_COLUMN_COUNT; ++c)
        table.set_text(row, c, texts[c]);
}

void rtu_number_rows(ui::list_view& table)
{
    for (int r = 0; r < table.row_count(); ++r)
        table.set_text(r, RTU_COL_NUMBER, c_format("%d", r + 1));
}
