// The PROFINET-IO page's 82-row parameter grid (list 1088, table type 12):
// one parameter per row, its title in column 0 and its value in column 1.
// The rows are data: each names its image field and how the cell shows it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/cell_text.h"

class CEditListCtrl;
struct device_config;

enum class grid_kind : uint8_t {
    list,      // a drop-down: the field is the entry's index
    number,    // "%d", the field 1 or 2 bytes wide
    filter,    // sixteen "<%d>", sixteen bytes
    net_type,  // network expansion module: type (u16), list
    net_name,  // its name, UTF-8 in 32 bytes
    net_addr,  // its IPv4 address
    net_mask,  // its mask
    separator, // a line of '-' in columns 0 and 1, no field
};

struct profi_io_grid_row {
    const char* title;
    grid_kind kind;
    size_t field;  // offset in `profi_io_section`; the module index 0..7 for net rows
    uint8_t width; // bytes of a number or list field
    const char* const* options;
    int clamp_above; // list rows: the load puts a larger value back to 0 in the image
};

constexpr int PROFI_IO_GRID_ROWS = 82;
extern const profi_io_grid_row profi_io_grid_rows[PROFI_IO_GRID_ROWS];
extern const char* const GRID_SEPARATOR;

// Grid rows the device-type change rewrites.
constexpr int GRID_ROW_DEVICE_TYPE = 1;
constexpr int GRID_ROW_AI_FILTER = 9;
constexpr int GRID_ROW_RTU_TIMEOUT = 16;
constexpr int GRID_ROW_DI_FILTER = 18;
constexpr int GRID_ROW_TI_FILTER = 19;
constexpr int GRID_ROW_MEXT_FILTERS_FIRST = 30, GRID_ROW_MEXT_FILTERS_LAST = 41;
// The count rows shown again after a device-type change: DI, DO, AI, AO, TI,
// pulse and weighing inputs.
constexpr std::array<int, 7> GRID_COUNT_ROWS = {6, 7, 8, 10, 12, 13, 14};

// Titles in column 0 and the separator lines (the page's initialisation).
void grid_build_rows(CEditListCtrl& grid);
// The load: clamps the list fields and sets the device type's counts in the
// image, then shows every row.
void grid_load(CEditListCtrl& grid, device_config& cfg);
// The store of every row with a field (the caller commits open editors).
void grid_store(const CEditListCtrl& grid, device_config& cfg);
// Shows the value of one row from the image as the load does (no clamping).
void grid_show_row(CEditListCtrl& grid, const device_config& cfg, int row);
