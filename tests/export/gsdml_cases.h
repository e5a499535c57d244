// The configurations of the GSDML document tests: each a workspace built from
// the factory defaults, the description name, the channel-control flag and a
// fixed local start time.
#pragma once

#include <cstdint>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include "export/gsdml/gsdml_document.h"
#include "config/config_records.h"
#include "config/config_workspace.h"
#include "config/device_config_layout.h"
#include "tests/export/model_fixtures.h"

namespace gsdml_cases {

// 2024-01-02 03:04:05 local time, a Tuesday, no daylight saving.
inline std::tm start_time()
{
    std::tm t{};
    t.tm_sec = 5, t.tm_min = 4, t.tm_hour = 3, t.tm_mday = 2, t.tm_mon = 0, t.tm_year = 124;
    t.tm_wday = 2, t.tm_yday = 1, t.tm_isdst = 0;
    return t;
}

struct channel {
    uint8_t port; // 0 COM1, 1 COM2, 2 COM3
    uint8_t function;
    uint16_t address;
    uint16_t count;
    uint8_t station;
    std::string name;
};

struct net_module {
    size_t index;
    uint16_t type;
    std::string name;
};

// Counts of the device's own channels, in image order.
struct io {
    uint8_t di = 16, do_ = 14, ai = 4, ao = 0, ti = 0, pulse = 0, weighing = 0;
};

struct gsdml_case {
    const char* id = ""; // file stem of the golden file
    std::u16string name;
    uint8_t device_type = 0;
    io counts;
    std::vector<uint8_t> mext; // slots 1..6
    std::vector<channel> channels;
    uint8_t com2_mode = 0;
    std::vector<net_module> net;
    bool channel_control = false;
    uint8_t pid_enable = 0;
    uint16_t pid_count = 0;
};

inline void apply_counts(config_workspace& ws, const io& n)
{
    auto pio = cfg_profi_io(ws.config);
    pio.set_u8(PIO_DI_COUNT, n.di);
    pio.set_u8(PIO_DO_COUNT, n.do_);
    pio.set_u8(PIO_AI_COUNT, n.ai);
    pio.set_u8(PIO_AO_COUNT, n.ao);
    pio.set_u8(PIO_TI_COUNT, n.ti);
    pio.set_u8(PIO_PULSE_COUNT, n.pulse);
    pio.set_u8(PIO_WEIGH_COUNT, n.weighing);
}

inline config_workspace make_workspace(const gsdml_case& c)
{
    config_workspace ws;
    build_default_config(ws);
    auto pio = cfg_profi_io(ws.config);
    pio.set_u8(PIO_DEVICE_TYPE, c.device_type);
    apply_counts(ws, c.counts);
    for (size_t s = 0; s < c.mext.size(); ++s)
        pio.set_u8(PIO_MEXT_TYPES + s, c.mext[s]);
    pio.set_u8(PIO_COM2 + SPSB_MODE, c.com2_mode);
    for (size_t i = 0; i < c.channels.size(); ++i) {
        const channel& ch = c.channels[i];
        modeltest::set_channel(ws, i, {ch.function, ch.count, ch.port, ch.address, ch.station, RTU_FLAG_ENABLED, ch.name});
    }
    for (const net_module& m : c.net) {
        const net_module_entry e = cfg_net_module(ws.config, m.index);
        e.set_type(m.type);
        e.set_name(m.name);
        e.set_ipv4(NETM_ADDR, 192, 168, 1, static_cast<uint8_t>(10 + m.index));
        e.set_ipv4(NETM_MASK, 255, 255, 255, 0);
    }
    ws.config.set_u8(CFG_PID_ENABLE, c.pid_enable);
    ws.pid.set_count(c.pid_count);
    return ws;
}

inline gsdml_request request(const gsdml_case& c)
{
    gsdml_request r;
    r.name = c.name;
    r.channel_control = c.channel_control;
    r.start = start_time();
    return r;
}

// 31 Chinese characters: 93 UTF-8 bytes, of which the 32-byte name field
// keeps ten characters.
inline std::u16string chinese_name()
{
    return u"深圳市夸尔威尔电子科技有限公司远程输入输出模块配置工具名称测试";
}

// Test names and failure messages show the case by its id.
inline void PrintTo(const gsdml_case& c, std::ostream* os) { *os << c.id; }

inline gsdml_case named(const char* id, std::u16string name)
{
    gsdml_case c;
    c.id = id;
    c.name = std::move(name);
    return c;
}

inline std::vector<gsdml_case> golden_cases()
{
    std::vector<gsdml_case> cases;
    {
        gsdml_case c = named("gsdml_defaults", u"rk7300");
        cases.push_back(c);
    }
    {
        gsdml_case c = named("gsdml_nothing", u"empty");
        c.counts = io{0, 0, 0, 0, 0, 0, 0};
        cases.push_back(c);
    }
    {
        gsdml_case c = named("gsdml_family1_full", u"RK8608 Line");
        c.device_type = 40;
        c.counts = io{8, 8, 8, 4, 2, 3, 2};
        c.mext = {17, 0, 13, 11, 0, 21};
        c.com2_mode = 1; // RTU/Slave
        c.channels = {
            {0, 3, 100, 10, 1, "Temp"},    // COM1 master, read registers: input 20
            {1, 3, 200, 10, 2, "Slave"},   // COM2 slave, read registers: output 20
            {2, 0, 0, 5, 3, "Coils"},      // COM3 takes COM1's mode: input 1
            {0, 4, 7, 9, 4, "Coil"},       // write one coil: output 1 whatever the count
            {1, 6, 16, 12, 5, "Outs"},     // COM2 slave, write coils: input 2
        };
        c.net = {{0, 1, "Line1"}, {1, 27, "Counter"}, {2, 59, "Gate"}, {7, 21, "Scale"}};
        c.channel_control = true;
        cases.push_back(c);
    }
    {
        gsdml_case c = named("gsdml_type56", u"W4 Scale");
        c.device_type = 56;
        c.counts = io{16, 14, 4, 0, 0, 0, 4};
        cases.push_back(c);
    }
    {
        gsdml_case c = named("gsdml_type70_pid", u"PID Loop");
        c.device_type = 70;
        c.counts = io{0, 0, 0, 8, 8, 0, 0};
        c.pid_enable = 1;
        c.pid_count = 12;
        cases.push_back(c);
    }
    {
        gsdml_case c = named("gsdml_hostile_markup", u"a\"b&<c");
        c.channels = {{0, 3, 0, 2, 1, "val$1 & <2>"}};
        c.net = {{0, 7, "N\"1'&"}};
        cases.push_back(c);
    }
    {
        gsdml_case c = named("gsdml_hostile_digit", u"7_Test Unit");
        cases.push_back(c);
    }
    {
        gsdml_case c = named("gsdml_hostile_chinese", chinese_name());
        c.mext = {11}; // no module item, but the names carry the code
        cases.push_back(c);
    }
    {
        gsdml_case c = named("gsdml_hostile_underscores", u"a__b");
        cases.push_back(c);
    }
    return cases;
}

} // namespace gsdml_cases

namespace gsdml_cases {

// The largest configuration the image allows: 130 RTU channels, six local
// expansion slots and eight network modules, on a family-1 device with every
// channel kind of its own.
inline gsdml_case largest()
{
    gsdml_case c = named("gsdml_largest", u"Largest Line 130");
    c.device_type = 40;
    c.counts = io{255, 255, 255, 255, 255, 255, 255};
    c.mext = {13, 1, 6, 8, 17, 28};
    for (size_t i = 0; i < RTU_CHANNEL_MAX; ++i)
        c.channels.push_back({static_cast<uint8_t>(i % 3), static_cast<uint8_t>(i % 8), static_cast<uint16_t>(i),
                              static_cast<uint16_t>(1 + i % 120), static_cast<uint8_t>(1 + i % 247),
                              "channel-" + std::to_string(i)});
    const uint16_t types[8] = {6, 20, 21, 27, 56, 1, 32, 18};
    for (size_t n = 0; n < NET_MODULE_COUNT; ++n)
        c.net.push_back({n, types[n], "module " + std::to_string(n + 1)});
    c.channel_control = true;
    return c;
}

} // namespace gsdml_cases
