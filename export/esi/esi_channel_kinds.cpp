#include "export/esi/esi_channel_kinds.h"

#include <initializer_list>

#include "export/esi/esi_header.h"
#include "export/model/esi_model.h"
#include "config/config_records.h"
#include "config/device_config_layout.h"

namespace {

constexpr uint8_t DI = 1, DQ = 2, AI = 4, AQ = 8;

struct kind_row {
    std::initializer_list<uint8_t> codes;
    uint8_t kinds;
};

// Device type codes (image P+13) and the kinds their own I/O brings.
const kind_row DEVICE_KINDS[] = {
    {{37}, DI | DQ},
    {{38}, DQ},
    {{39}, DI},
    {{40, 53}, DI | DQ | AI | AQ},
    {{42, 49, 54, 55, 70, 71}, AI | AQ},
    {{45}, AQ},
    {{35, 36, 41, 43, 44, 46, 47, 48, 62, 63}, AI},
};

// Local expansion module type codes.
const kind_row MEXT_KINDS[] = {
    {{17}, DI | DQ},
    {{18}, DQ},
    {{19}, DI},
    {{21, 28}, AI | AQ},
    {{24}, AQ},
    {{20, 22, 23, 25, 26, 27, 29, 30}, AI},
};

template <size_t N>
uint8_t kinds_of(const kind_row (&table)[N], uint8_t code)
{
    for (const auto& row : table)
        for (uint8_t c : row.codes)
            if (c == code)
                return row.kinds;
    return 0;
}

void add(esi_channel_kinds& k, uint8_t kinds)
{
    constexpr uint32_t CODES[4] = {ESI_KIND_DI, ESI_KIND_DQ, ESI_KIND_AI, ESI_KIND_AQ};
    for (size_t i = 0; i < 4; ++i) {
        if ((kinds & (1u << i)) && k.flags[i] == 0) {
            k.flags[i] = 1;
            k.order.push_back(CODES[i]);
        }
    }
}

// The kind of an RTU channel's record, by the direction rule of the model:
// a channel on a slave port (mode 1) feeds an output record with what it
// reads and an input record with what it writes; every other mode the other
// way round. COM2 for port index 1, COM1 for any other.
uint8_t rtu_kind(const device_config& cfg, const const_rtu_channel& ch)
{
    const uint8_t fn = ch.function();
    if (fn > 7)
        return 0;
    const uint8_t mode = ch.port() == 1 ? cfg_com2(cfg).mode() : cfg_com1(cfg).mode();
    const bool reads = fn <= 3;
    const bool input = mode == 1 ? !reads : reads;
    const bool bits = fn == 0 || fn == 1 || fn == 4 || fn == 6;
    return input ? (bits ? DI : AI) : (bits ? DQ : AQ);
}

} // namespace

esi_channel_kinds esi_find_channel_kinds(const device_config& cfg)
{
    esi_channel_kinds k;
    const auto pio = cfg_profi_io(cfg);
    add(k, kinds_of(DEVICE_KINDS, pio.u8(PIO_DEVICE_TYPE)));
    for (size_t s = 0; s < MEXT_SLOTS; ++s)
        add(k, kinds_of(MEXT_KINDS, pio.u8(PIO_MEXT_TYPES + s)));
    const int channels = esi_rtu_channel_count(cfg);
    for (int i = 0; i < channels; ++i)
        add(k, rtu_kind(cfg, cfg_rtu_channel(cfg, static_cast<size_t>(i))));
    return k;
}
