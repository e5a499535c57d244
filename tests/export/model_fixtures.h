// Workspace builders shared by the process-data model and backup block tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/config_records.h"
#include "config/config_workspace.h"

namespace modeltest {

// Returned by value, so each test or generated configuration owns a separate workspace that the
// setters below then change.
inline config_workspace defaults()
{
    config_workspace ws;
    build_default_config(ws);
    return ws;
}

inline profi_io_section pio(config_workspace& ws) { return cfg_profi_io(ws.config); }

// A spec left at its defaults is function 3 with quantity 1 on port 0, which the RTU tests read as
// one 16-bit input register.
struct channel_spec {
    uint8_t function = 3;
    uint16_t quantity = 1;
    uint8_t port = 0;
    uint16_t address = 0;
    uint8_t station = 1;
    uint8_t flags = 1;
    std::string name = "ch";
};

// Writes channel k and raises the channel count to cover it.
inline void set_channel(config_workspace& ws, size_t k, const channel_spec& s)
{
    const rtu_channel ch = cfg_rtu_channel(ws.config, k);
    ch.set_function(s.function);
    ch.set_quantity(s.quantity);
    ch.set_port(s.port);
    ch.set_address(s.address);
    ch.set_station(s.station);
    ch.set_flags(s.flags);
    ch.set_name(s.name);
    // The count is only ever raised. Writing channel 3 on a count of 0 gives 4, and channels 0 to
    // 2 keep their default contents.
    if (pio(ws).u16(PIO_RTU_COUNT) < k + 1)
        pio(ws).set_u16(PIO_RTU_COUNT, static_cast<uint16_t>(k + 1));
}

inline void set_com1_mode(config_workspace& ws, uint8_t mode) { pio(ws).set_u8(PIO_COM1 + SPS_MODE, mode); }
// COM2's mode is written through SPSB_MODE, not SPS_MODE as for COM1.
inline void set_com2_mode(config_workspace& ws, uint8_t mode) { pio(ws).set_u8(PIO_COM2 + SPSB_MODE, mode); }

} // namespace modeltest
