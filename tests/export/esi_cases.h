// The configurations the EtherCAT export tests run: each a workspace built
// from the factory defaults, the page's name field and a fixed date.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "export/esi/esi_export.h"

#include "config/config_records.h"
#include "config/config_workspace.h"
#include "config/device_config_layout.h"
#include "config/le_bytes.h"
#include "tests/test_support.h"

namespace esi_cases {

// The date every export test stamps its files with.
inline const esi_date TEST_DATE{2026, 12, 15};

struct channel {
    uint8_t port; // 0 COM1, 1 COM2
    uint8_t function;
    uint16_t address;
    uint16_t count;
    std::string name;
};

struct export_case {
    const char* id; // file stem of the golden files
    const char* name; // the page's name field, also the image's device name
    uint8_t device_type;
    std::vector<uint8_t> mext; // type codes of slots 1..6
    uint8_t com1_mode;
    uint8_t com2_mode;
    std::vector<channel> channels;
};

inline config_workspace make_workspace(const export_case& c)
{
    config_workspace ws;
    build_default_config(ws);
    write_text_field(ws.config.data() + CFG_NAME, CFG_NAME_SIZE, c.name);
    auto pio = cfg_profi_io(ws.config);
    pio.set_u8(PIO_DEVICE_TYPE, c.device_type);
    for (size_t s = 0; s < c.mext.size(); ++s)
        pio.set_u8(PIO_MEXT_TYPES + s, c.mext[s]);
    auto com1 = cfg_com1(ws.config).get();
    com1.mode = c.com1_mode;
    cfg_com1(ws.config).set(com1);
    auto com2 = cfg_com2(ws.config).get();
    com2.mode = c.com2_mode;
    cfg_com2(ws.config).set(com2);
    pio.set_u16(PIO_RTU_COUNT, static_cast<uint16_t>(c.channels.size()));
    for (size_t i = 0; i < c.channels.size(); ++i) {
        const auto& ch = c.channels[i];
        auto rec = cfg_rtu_channel(ws.config, i);
        rec.set_station(1);
        rec.set_function(ch.function);
        rec.set_address(ch.address);
        rec.set_quantity(ch.count);
        rec.set_flags(1);
        rec.set_port(ch.port);
        rec.set_name(ch.name);
    }
    return ws;
}

// Function indexes: 0 read coils, 1 read status, 2 read holding registers,
// 3 read input registers, 4 write coil, 5 write register, 6 write coils,
// 7 write registers.
inline std::vector<channel> rtu_mix()
{
    return {
        {0, 0, 0, 5, "pump&fan"},  // 5 input bits, next input channel carries bits: no even-byte gap
        {0, 1, 8, 0, "spare<2"},   // no bits at all: only the even-byte gap before the words
        {0, 3, 100, 2, "t<1"},     // two input words
        {1, 1, 16, 3, "valve&"},   // slave port: what it reads is an output
        {1, 5, 200, 1, "w&r"},     // slave port: a written register is an input
        {1, 2, 300, 1, "h<"},      // slave port: a read register is an output word
    };
}

inline std::vector<channel> one_register_channels(int n)
{
    std::vector<channel> v;
    for (int i = 0; i < n; ++i)
        v.push_back({0, 3, static_cast<uint16_t>(i), 1, std::string("c").append(std::to_string(i + 1))});
    return v;
}

inline const std::vector<export_case>& golden_cases()
{
    static const std::vector<export_case> cases = {
        {"type37_dev1", "dev1", 37, {}, 0, 0, {}},
        {"type0", "node-0", 0, {}, 0, 0, {}},
        {"type40_mext", "dev40", 40, {17, 0, 0, 21, 0, 28}, 0, 0, {}},
        {"rtu_mix", "mix", 37, {}, 0, 1, rtu_mix()},
    };
    return cases;
}

// 100 channels of one register each: more than 80 channel records, and more
// names (414) than the EEPROM image's 255 strings.
inline const export_case& hundred_channels()
{
    static const export_case c{"rtu100", "r100", 0, {}, 0, 0, one_register_channels(100)};
    return c;
}

// Leaves both files of a successful export under test-output/esi/, where
// they can be opened in an engineering tool or checked by other validators.
inline void keep_output(const esi_export_files& f)
{
    if (!f.error.empty())
        return;
    const auto dir = testsupport::output_dir("esi");
    std::ofstream(dir / f.sii_name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(f.sii_bytes.data()), static_cast<std::streamsize>(f.sii_bytes.size()));
    std::ofstream(dir / f.xml_name, std::ios::binary | std::ios::trunc)
        .write(f.xml_bytes.data(), static_cast<std::streamsize>(f.xml_bytes.size()));
}

} // namespace esi_cases
