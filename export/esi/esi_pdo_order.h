// The PDOs of one direction in the one order that the PDO lists, the mapping
// objects and types, the PDO assign lists and the EEPROM image's PDO
// categories share: the device's own record, expansion slots 1..6, RTU
// channel records 0..129, then the fixed records (RTU disable on the output
// side, expansion status and RTU status on the input side).
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "export/model/esi_model.h"

// The three records with fixed PDO numbers, written with their own forms.
enum class esi_pdo_form { general, rtu_disable, mext_status, rtu_status };

template <class Record>
struct basic_pdo_ref {
    uint16_t pdo_index;    // 0x1600.. for outputs, 0x1A00.. for inputs
    uint16_t object_index; // the record object: 0x7000.., 0x6000.., 0x70B0, 0x60B0, 0x60B1
    esi_pdo_form form;
    int rtu_channel; // 0..129 for an RTU channel record, else -1
    Record* record;
};
using esi_pdo_ref = basic_pdo_ref<const esi_pdo_record>;

constexpr uint16_t ESI_RXPDO_BASE = 0x1600, ESI_TXPDO_BASE = 0x1A00;
constexpr uint16_t ESI_PDO_RTU_OFFSET = 0x10;
constexpr uint16_t ESI_RTU_DISABLE_PDO = 0x16A0, ESI_MEXT_STATUS_PDO = 0x1AA0, ESI_RTU_STATUS_PDO = 0x1AA1;

// The dictionary (data types and objects) describes every RTU channel record
// the PDO lists, the sync-manager sizes and the EEPROM image map: a master
// refuses a PDO entry whose object it cannot find. (The EEPROM's size keeps
// the number of mapped entries, and so the dictionary, small.)
constexpr int ESI_DICTIONARY_RTU_CHANNELS = ESI_RTU_CHANNELS;

// Every record of the direction, present or not, in document order. The
// writable form lets the EEPROM image builder set the name indexes.
template <class Model>
auto esi_pdo_records_of(Model& m, esi_direction dir)
{
    using record = std::remove_pointer_t<decltype(&m.esi_base_out)>;
    const bool out = dir == esi_direction::output;
    const uint16_t pdo = out ? ESI_RXPDO_BASE : ESI_TXPDO_BASE;
    std::vector<basic_pdo_ref<record>> v;
    v.reserve(1 + ESI_MEXT_SLOTS + ESI_RTU_CHANNELS + 2);
    v.push_back({pdo, out ? ESI_BASE_OUT_INDEX : ESI_BASE_IN_INDEX, esi_pdo_form::general, -1,
                 out ? &m.esi_base_out : &m.esi_base_in});
    for (size_t s = 0; s < ESI_MEXT_SLOTS; ++s)
        v.push_back({static_cast<uint16_t>(pdo + 1 + s),
                     static_cast<uint16_t>((out ? ESI_MEXT_OUT_INDEX : ESI_MEXT_IN_INDEX) + s), esi_pdo_form::general,
                     -1, out ? &m.esi_mext_out[s] : &m.esi_mext_in[s]});
    for (size_t i = 0; i < ESI_RTU_CHANNELS; ++i)
        v.push_back({static_cast<uint16_t>(pdo + ESI_PDO_RTU_OFFSET + i),
                     static_cast<uint16_t>((out ? ESI_RTU_OUT_INDEX : ESI_RTU_IN_INDEX) + i), esi_pdo_form::general,
                     static_cast<int>(i), out ? &m.esi_rtu_out[i] : &m.esi_rtu_in[i]});
    if (out) {
        v.push_back({ESI_RTU_DISABLE_PDO, ESI_RTU_DISABLE_INDEX, esi_pdo_form::rtu_disable, -1, &m.esi_rtu_disable});
    } else {
        v.push_back({ESI_MEXT_STATUS_PDO, ESI_MEXT_STATUS_INDEX, esi_pdo_form::mext_status, -1, &m.esi_mext_status});
        v.push_back({ESI_RTU_STATUS_PDO, ESI_RTU_STATUS_INDEX, esi_pdo_form::rtu_status, -1, &m.esi_rtu_status});
    }
    return v;
}

inline std::vector<esi_pdo_ref> esi_pdo_records(const esi_model& m, esi_direction dir)
{
    return esi_pdo_records_of(m, dir);
}

// True when the dictionary describes the record: not an RTU channel record,
// or one below the image's channel count.
bool esi_in_dictionary(const esi_pdo_ref& r, int channel_count);

// The PDO assign lists of objects 0x1C12 (RxPDO, outputs) and 0x1C13 (TxPDO,
// inputs): the PDO indexes of the present records, in the order the EEPROM
// image lays them out.
struct esi_pdo_assign {
    std::vector<uint16_t> rx;
    std::vector<uint16_t> tx;
};
