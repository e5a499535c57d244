// One RTU channel as a row of the PROFINET-IO page's RTU table (list 1089,
// table type 13) and back. Columns: 0 the 1-based row number, 1 enabled,
// 2 port, 3 station, 4 Modbus function, 5 register address, 6 count,
// 7 name, 8 real-time write, 9 PROFINET online polling. The load, the
// store, the copy buffer, paste and the CSV files all convert through here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/config_records.h"

namespace ui {
class list_view;
}

constexpr int RTU_COLUMN_COUNT = 10;
constexpr int RTU_COL_NUMBER = 0, RTU_COL_ENABLE = 1, RTU_COL_PORT = 2, RTU_COL_STATION = 3;
constexpr int RTU_COL_FUNCTION = 4, RTU_COL_ADDRESS = 5, RTU_COL_COUNT = 6, RTU_COL_NAME = 7;
constexpr int RTU_COL_REALTIME = 8, RTU_COL_PN_POLLING = 9;
constexpr int RTU_ROWS_MAX = 130;

// The 34 bytes of one channel outside the image (copy buffer, CSV import).
using rtu_record = std::array<uint8_t, RTU_CHANNEL_SIZE>;
inline rtu_channel rtu_view(rtu_record& r) { return rtu_channel(r.data()); }

// The texts of columns 1..9 (index 0 is left empty: the row number).
using rtu_row_texts = std::array<std::string, RTU_COLUMN_COUNT>;

// A record as the load shows it. A port index above 2 shows "COM1" and a
// function index above 7 "H03 Read Hold Registers"; both are written back
// into the record so.
rtu_row_texts rtu_record_to_row(const rtu_channel& rec);
// A row as the store writes it: the record is cleared to 34 zero bytes and
// filled. Only "Enable" sets a flag bit; a port or function text that
// matches no entry stores 0; "%d" fields that do not parse stay 0; in the
// name tab, LF, CR and '-' become '#', then at most 23 bytes (whole
// characters) and a zero byte.
void rtu_row_to_record(const rtu_row_texts& row, const rtu_channel& rec);

// The row the add button puts into an empty table.
rtu_row_texts rtu_first_row();

// Table access: reading and writing columns 1..9 of one row, and numbering
// column 0 from 1.
rtu_row_texts rtu_table_row(const ui::list_view& table, int row);
void rtu_table_set_row(ui::list_view& table, int row, const rtu_row_texts& texts);
void rtu_number_rows(ui::list_view& table);
