#include "frontend/pages/rtu_rows.h"

#include <algorithm>

#include "config/image_fields.h"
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

// The record field each column stores into.
struct rtu_column_field {
    int column;
    rtu_member member;
};
constexpr rtu_column_field RTU_COLUMN_FIELDS[] = {
    {RTU_COL_ENABLE, RTU_F_ENABLED},     {RTU_COL_PORT, RTU_F_PORT},         {RTU_COL_STATION, RTU_F_STATION},
    {RTU_COL_FUNCTION, RTU_F_FUNCTION},  {RTU_COL_ADDRESS, RTU_F_ADDRESS},   {RTU_COL_COUNT, RTU_F_COUNT},
    {RTU_COL_NAME, RTU_F_NAME},          {RTU_COL_REALTIME, RTU_F_REALTIME}, {RTU_COL_PN_POLLING, RTU_F_PN_POLLING},
};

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
    // From 34 zero bytes, each column by its field's rule: only "Enable"
    // sets a flag, a list text without an entry stores 0, a number that does
    // not parse stays 0, the name has '#' for tabs, line breaks and '-'.
    rec.fill(0, RTU_CHANNEL_SIZE, 0);
    for (const rtu_column_field& c : RTU_COLUMN_FIELDS) {
        const record_field& f = rtu_channel_fields[c.member];
        field_store(f.rule, row[c.column], rec.data() + f.offset);
    }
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
