// The Objects of the EtherCAT description's dictionary: communication
// objects, PDO mapping and assign objects, process-data record objects and
// the modular device profile. Writer convention of esi_writer.h; every object
// starts at indentation 28.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "export/model/esi_model.h"
#include "export/esi/esi_pdo_order.h"

// 0x1000, 0x1001, 0x1009 or 0x100A; any other index writes nothing.
int32_t esi_write_fixed_object(int32_t room, char* out, uint16_t index);
// 0x1008 with the description name (UTF-8, at most 30 bytes).
int32_t esi_write_device_name_object(int32_t room, char* out, std::string_view description);
int32_t esi_write_identity_object(int32_t room, char* out, uint32_t product_code);
int32_t esi_write_sm_type_object(int32_t room, char* out);
// 0x1C32 for outputs, 0x1C33 for inputs.
int32_t esi_write_sm_parameter_object(int32_t room, char* out, esi_direction dir);
// General form: 0x1600.., 0x1A00.. with the mapping type of the same number.
int32_t esi_write_mapping_object(int32_t room, char* out, uint16_t pdo_index, std::string_view type_name,
                                 const esi_pdo_record& rec);
// Fixed forms 0x16A0, 0x1AA0, 0x1AA1: nothing for an empty record.
int32_t esi_write_mapping_object(int32_t room, char* out, esi_pdo_form form, const esi_pdo_record& rec);
int32_t esi_write_txpdo_parameter_object(int32_t room, char* out);
// 0x1C12 (RxPDO assign, dir output) or 0x1C13 (TxPDO assign, dir input).
int32_t esi_write_assign_object(int32_t room, char* out, esi_direction dir, const std::vector<uint16_t>& pdos);
int32_t esi_write_record_object(int32_t room, char* out, uint16_t index, std::string_view type_name,
                                const esi_pdo_record& rec, esi_direction dir);
// 0x60B0, 0x60B1 or 0x70B0 after the record's first entry; nothing for an empty record.
int32_t esi_write_status_object(int32_t room, char* out, const esi_pdo_record& rec);
int32_t esi_write_module_profile_object(int32_t room, char* out);
// Flags of the channel kinds 100, 200, 300, 400, each 0 or 1.
int32_t esi_write_module_list_object(int32_t room, char* out, const std::array<int, 4>& kinds);

// The 32-bit mapping word of a PDO entry: index, subindex and bit length, or
// the bit length alone for a gap.
uint32_t esi_mapping_word(const esi_pdo_entry& e, const esi_entry_info& info);
