/*
 * Says whether the dictionary describes a record: non-RTU records always, RTU channels only below
 * the smaller limit.
 */
#include "export/esi/esi_pdo_order.h"

bool esi_in_dictionary(const esi_pdo_ref& r, int channel_count)
{
    if (r.rtu_channel < 0)
        return true;
    int limit = channel_count < ESI_DICTIONARY_RTU_CHANNELS ? channel_count : ESI_DICTIONARY_RTU_CHANNELS;
    return r.rtu_channel < limit;
}
