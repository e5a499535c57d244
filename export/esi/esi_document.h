// The EtherCAT description document (EtherCATInfo), written in its 32 steps
// into a buffer of its own that grows as the document needs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "export/model/esi_model.h"
#include "export/esi/esi_pdo_order.h"

struct config_workspace;

// A fully configured device needs some tens of MiB; past this the document
// is given up rather than the memory.
constexpr size_t ESI_DOCUMENT_MAX_BYTES = size_t{256} << 20;

// Writes the UTF-8 byte-order mark and the whole document into `out`, from
// the built model `m` (name indexes and assign lists of its EEPROM image)
// and the description name (UTF-8, at most 30 bytes). False when the
// document would pass `max_bytes`: `out` is then cleared, never cut.
bool esi_write_document(const config_workspace& ws, const esi_model& m, const esi_pdo_assign& assign,
                        std::string_view description, std::string& out,
                        size_t max_bytes = ESI_DOCUMENT_MAX_BYTES);
