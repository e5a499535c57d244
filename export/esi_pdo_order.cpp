/*
 * Decides which PDO records the dictionary carries and builds the assign lists, rx from outputs
 * and tx from inputs, present records only.
 */
#include "export/esi_pdo_order.h"

bool esi_in_dictionary(const esi_pdo_ref& r, int channel_count)
{
    // Records without a channel (negative) always count; the others count only below the smaller
    // of both limits.
    if (r.rtu_channel < 0)
        return true;
    int limit = channel_count < ESI_DICTIONARY_RTU_CHANNELS ? channel_count : ESI_DICTIONARY_RTU_CHANNELS;
    return r.rtu_channel < limit;
}

esi_pdo_assign esi_make_pdo_assign(const esi_model& m)
{
    esi_pdo_assign a;
    for (const auto& r : esi_pdo_records(m, esi_direction::output))
        if (r.record->present())
            a.rx.push_back(r.pdo_index);
    for (const auto& r : esi_pdo_records(m, esi_direction::input))
        if (r.record->present())
            a.tx.push_back(r.pdo_index);
    return a;
}
