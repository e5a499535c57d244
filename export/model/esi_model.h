// The EtherCAT process-data model: the PDO records the device exchanges with
// the master, built from the settings image, plus the configuration code, the
// model name and the product code. The GSDML export uses two routines of it
// (the RTU byte totals and the poll-port test).
//
// Everything here is a pure function of a settings snapshot: the model is a
// value the caller owns, not a process-wide instance. The PDO assign lists,
// the sync-manager numbers and the EEPROM image are kept by the EEPROM image
// builder, which also sets the sii_name_index fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/device_config.h"
#include "platform/text/printf_format.h"

struct config_workspace;

// Entry kinds. Consumers only tell a gap from data.
constexpr uint8_t ESI_ENTRY_DI = 0; // digital input bit
constexpr uint8_t ESI_ENTRY_AI = 1; // analog input word
constexpr uint8_t ESI_ENTRY_TI = 2; // temperature input word
constexpr uint8_t ESI_ENTRY_DQ = 3; // digital output bit
constexpr uint8_t ESI_ENTRY_AQ = 4; // analog output word
constexpr uint8_t ESI_ENTRY_GAP = 18;

// Names are at most 39 bytes (the descriptions and the EEPROM string table
// hold them in 40-byte fields); longer ones are cut at a character boundary.
constexpr size_t ESI_NAME_MAX = 39;

constexpr int ESI_MEXT_SLOTS = 6;
constexpr int ESI_RTU_CHANNELS = 130;
constexpr int ESI_RTU_REGISTERS_MAX = 120;

constexpr uint16_t ESI_BASE_OUT_INDEX = 0x7000, ESI_BASE_IN_INDEX = 0x6000;
constexpr uint16_t ESI_MEXT_OUT_INDEX = 0x7010, ESI_MEXT_IN_INDEX = 0x6010; // + slot - 1
constexpr uint16_t ESI_RTU_OUT_INDEX = 0x7020, ESI_RTU_IN_INDEX = 0x6020;   // + channel
constexpr uint16_t ESI_RTU_DISABLE_INDEX = 0x70B0;
constexpr uint16_t ESI_MEXT_STATUS_INDEX = 0x60B0, ESI_RTU_STATUS_INDEX = 0x60B1;

// One mapped entry. Gap entries carry the object index of their record.
struct esi_pdo_entry {
    uint16_t index = 0;
    uint8_t subindex = 0;   // position in the record plus 1, gaps counted
    uint8_t bit_length = 0; // 1..8 or 16
    bool operator==(const esi_pdo_entry&) const = default;
};

struct esi_entry_info {
    std::string name;
    uint8_t kind = 0;
    uint8_t sii_name_index = 0; // set by the EEPROM image builder
    bool operator==(const esi_entry_info&) const = default;
};

// One PDO. `entries` and `entry_infos` run in parallel, in mapping order; a
// record without entries is absent from every output. Records grow as needed,
// so the 120 or 130 data entries of the largest records keep their gaps too.
struct esi_pdo_record {
    std::string name;
    uint8_t sii_name_index = 0;
    std::vector<esi_pdo_entry> entries;
    std::vector<esi_entry_info> entry_infos;

    uint8_t entry_count() const { return static_cast<uint8_t>(entries.size()); }
    // Appends an entry at the next subindex (its position plus 1).
    void add(uint16_t index, uint8_t bit_length, uint8_t kind, std::string entry_name);
    void clear() { *this = {}; }
    bool present() const { return !entries.empty(); }
    // The sum of the entries' bit lengths over 8, gaps included.
    uint32_t byte_size() const;
    bool operator==(const esi_pdo_record&) const = default;
};

// The two running byte counts the builders pass on, output first.
struct esi_byte_counts {
    uint32_t out = 0;
    uint32_t in = 0;
    bool operator==(const esi_byte_counts&) const = default;
};

enum class esi_direction { input, output };

// printf-style name, cut to ESI_NAME_MAX bytes at a character boundary.
std::string esi_format_name(const char* fmt, ...) PRINTF_LIKE(1, 2);

struct esi_model {
    esi_pdo_record esi_base_out, esi_base_in;
    std::array<esi_pdo_record, ESI_MEXT_SLOTS> esi_mext_out, esi_mext_in; // slot s at [s - 1]
    std::array<esi_pdo_record, ESI_RTU_CHANNELS> esi_rtu_out, esi_rtu_in; // channel i at [i]
    esi_pdo_record esi_rtu_disable;
    esi_pdo_record esi_mext_status;
    esi_pdo_record esi_rtu_status;

    // Final process-data sizes: outputs for sync manager 2, inputs for 3.
    esi_byte_counts counts;

    uint16_t esi_config_crc = 0;
    std::string esi_model_name; // at most 31 characters
    uint32_t esi_product_code = 0;
};

// --- builders, in the order the model is built --------------------------
// Each continues the counts of the one before and returns them advanced by
// what it added; the base builder starts them.
esi_byte_counts esi_build_base_pdos(const device_config& cfg, esi_model& m);
esi_byte_counts esi_build_mext_pdos(const device_config& cfg, esi_model& m, esi_byte_counts c);
esi_byte_counts esi_build_rtu_pdos(const device_config& cfg, esi_model& m, esi_byte_counts c);
esi_byte_counts esi_build_status_pdos(const device_config& cfg, esi_model& m, esi_byte_counts c);
esi_byte_counts esi_build_rtu_disable_pdo(const device_config& cfg, esi_model& m, esi_byte_counts c);

struct esi_product_id {
    uint16_t esi_config_crc = 0;
    std::string esi_model_name;
    uint32_t esi_product_code = 0;
};
// The configuration code (CRC-16/MODBUS, bytes swapped, over the expansion
// types and each channel's function and register count), the model name and
// the product code.
esi_product_id esi_make_product_code(const device_config& cfg);

// Gives every data entry of `r` a name no other data entry of it carries:
// each record is one data type, whose sub-item names must be unique. A name
// that repeats one before it gets "-" and its subindex (the channel number in
// the RTU status and disable records), then "-2", "-3"... until it is free,
// cut so the suffix stays within ESI_NAME_MAX. Gap names are no sub-items and
// stay as they are.
void esi_unique_entry_names(esi_pdo_record& r);

// All builders in order, then the unique entry names and the product code:
// the whole model of `cfg`.
esi_model esi_build_process_data(const device_config& cfg);

// -1 when the next channel after `channel` (below `channel_count`) that feeds
// `dir` carries bits, 1 when it carries words or when none follows.
int rtu_next_is_word_channel(const device_config& cfg, int channel, int channel_count, esi_direction dir);

// The number of RTU channels the image declares, clamped to 130.
int esi_rtu_channel_count(const device_config& cfg);

// --- routines the GSDML export uses ---------------------------------------
// The RTU process-data totals, summed in 32 bits (a caller that needs them in
// 16 bits must check they fit).
struct rtu_io_totals {
    uint32_t g_rtu_in_bytes = 0;
    uint32_t g_rtu_out_bytes = 0;
    bool operator==(const rtu_io_totals&) const = default;
};
rtu_io_totals sum_rtu_io_bytes(const config_workspace& ws);

// 1 when any serial port COM1..COM11 is in mode 4 ("PN/POLLING"), else -1.
int has_pn_polling_port(const config_workspace& ws);
