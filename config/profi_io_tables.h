// The display tables and option lists of the PROFINET-IO page: the device,
// local expansion and network expansion module types, the I/O counts each
// device type brings, and the lists of the grid, the serial ports and the
// RTU channel table. Every list ends with an empty text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "config/config_records.h"

// Texts of device type codes 0..71 (grid row 1).
extern const char* const device_type_table[];
// Local expansion module types 0..30 (grid rows 24..29).
extern const char* const mext_type_table[];
// Network expansion module types 0..63 (the module type rows 42, 47, .. 77).
extern const char* const netx_type_table[];

constexpr size_t DEVICE_TYPE_COUNT = 72;
constexpr size_t MEXT_TYPE_COUNT = 31;
constexpr size_t NETX_TYPE_COUNT = 64;

// The channel counts a device type brings, in the image's order of fields:
// DI P+4474, DO P+4475, AI P+4476, AO P+4477, TI P+4478, weighing inputs
// P+4460, pulse inputs P+4469.
struct device_type_io_counts {
    uint8_t di, dout, ai, ao, ti, weigh, pulse;
    bool operator==(const device_type_io_counts&) const = default;
};
// One line of the defaults: the counts and the codes that share them (-1
// fills the unused places).
struct device_type_io_row {
    device_type_io_counts counts;
    std::array<int16_t, 5> codes;
};
extern const device_type_io_row device_type_io_defaults[];
extern const size_t device_type_io_defaults_count;

// The counts of a device type code; null for codes 64..69 and above 71,
// which leave the counts as they are.
const device_type_io_counts* device_type_io_for(unsigned code);
// Writes the counts of `code` into the section (nothing for a code without
// defaults).
void apply_device_type_io_defaults(const profi_io_section& p, unsigned code);

// Option lists of the grid.
extern const char* const DISABLE_ENABLE_OPTIONS[];
extern const char* const NET_MODE_OPTIONS[];
extern const char* const AO_TYPE_OPTIONS[];
extern const char* const TC_TYPE_OPTIONS[];
extern const char* const WEIGH_OUTPUT_OPTIONS[];

// Serial port lists: interface, parity and mode are chosen by index; baud
// rate, data bits and stop bits are editable lists read back as numbers.
extern const char* const SERIAL_INTERFACE_OPTIONS[];
extern const char* const SERIAL_BAUD_OPTIONS[];
extern const char* const SERIAL_DATA_BITS_OPTIONS[];
extern const char* const SERIAL_STOP_BITS_OPTIONS[];
extern const char* const SERIAL_PARITY_OPTIONS[];
extern const char* const SERIAL_MODE_OPTIONS[];

// RTU channel table: the Modbus function of a channel by its function index
// (codes in RTU_FUNCTION_CODES), and the ports.
extern const char* const RTU_FUNCTION_TEXTS[];
extern const char* const RTU_PORT_OPTIONS[];
