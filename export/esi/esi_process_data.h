// The process-data part of the EtherCAT description's device element: the
// output and input sync managers with their sizes, the RxPdo and TxPdo lists
// and the distributed-clock element. Writer convention of esi_writer.h; all
// start at indentation 16.
#pragma once

#include <cstdint>

#include "export/model/esi_model.h"

constexpr int ESI_SM_OUTPUTS = 2, ESI_SM_INPUTS = 3;

int32_t esi_write_sm_outputs(int32_t room, char* out, const esi_model& m);
int32_t esi_write_sm_inputs(int32_t room, char* out, const esi_model& m);
// One element per present record, PDO indexes as in esi_pdo_order.h.
int32_t esi_write_rxpdo_list(int32_t room, char* out, const esi_model& m, int sm);
int32_t esi_write_txpdo_list(int32_t room, char* out, const esi_model& m, int sm);
int32_t esi_write_dc(int32_t room, char* out);

// The bits of every entry of every record of the direction, gaps included.
uint32_t esi_direction_bits(const esi_model& m, esi_direction dir);
