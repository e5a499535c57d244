// The DataTypes of the EtherCAT description's dictionary: the fixed record
// types of the communication objects, the PDO mapping types, the types of the
// process-data records, the PDO assign types and the module profile list.
// Writer convention of esi_writer.h; every type starts at indentation 28.
#pragma once

#include <cstdint>
#include <string_view>

#include "export/model/esi_model.h"
#include "export/esi/esi_pdo_order.h"

int32_t esi_write_dt1018(int32_t room, char* out);
int32_t esi_write_dt1c00_array(int32_t room, char* out);
int32_t esi_write_dt1c00(int32_t room, char* out);
int32_t esi_write_dt10f1(int32_t room, char* out);
int32_t esi_write_dt1c32(int32_t room, char* out);
int32_t esi_write_dt1c33(int32_t room, char* out);
int32_t esi_write_dt1802(int32_t room, char* out);
int32_t esi_write_dtf000(int32_t room, char* out);

// The general form (DT1600, DT16xx, DT1A00, DT1Axx) writes its header even
// for an empty record.
int32_t esi_write_mapping_type(int32_t room, char* out, std::string_view type_name, const esi_pdo_record& rec);
// The fixed forms DT16A0, DT1AA0 and DT1AA1 write nothing for an empty record.
int32_t esi_write_mapping_type(int32_t room, char* out, esi_pdo_form form, const esi_pdo_record& rec);

// `mapping` is 'R' for an output record, 'T' for an input record.
int32_t esi_write_record_type(int32_t room, char* out, std::string_view type_name, const esi_pdo_record& rec,
                              char mapping);
// DT60B0 (expansion status), DT60B1 (RTU status) or DT70B0 (RTU disable, the
// one output among them), named after the index of the record's first entry;
// nothing for an empty record.
int32_t esi_write_status_type(int32_t room, char* out, const esi_pdo_record& rec);

// DT1C12ARR / DT1C12 for the RxPDO list, DT1C13ARR / DT1C13 for the TxPDO
// list, of `count` PDO indexes.
int32_t esi_write_assign_array_type(int32_t room, char* out, esi_direction dir, uint32_t count);
int32_t esi_write_assign_type(int32_t room, char* out, esi_direction dir, uint32_t count);

// The module profile list of `modules` channel kinds (0..4).
int32_t esi_write_dtf010_array(int32_t room, char* out, uint32_t modules);
int32_t esi_write_dtf010(int32_t room, char* out, uint32_t modules);

// S = 16 + the bit lengths of all entries (gaps included), rounded up to a
// multiple of 8: the BitSize of a record's data type and of its object.
uint32_t esi_record_bit_size(const esi_pdo_record& rec);
