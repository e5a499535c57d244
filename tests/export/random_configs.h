// Random configurations a user can make on the PROFINET-IO page, from a
// seed: any device type code, local expansion modules in any slot, network
// modules, the serial port modes (with the page's coupling of modes 2..4),
// and RTU channel tables whose names repeat (the "新加" button copies the row
// above), are empty, Chinese, or carry markup and quotes. Names never hold
// tab, CR, LF or '-': the page turns those into '#'.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "config/config_records.h"
#include "config/config_workspace.h"
#include "config/device_config_layout.h"
#include "export/xml/xml_text.h"
#include "tests/export/model_fixtures.h"

namespace random_configs {

struct config {
    config_workspace ws;
    std::string name;          // the page's name field, UTF-8
    bool channel_control = false;
};

class generator {
public:
    explicit generator(uint32_t seed) : rng_(seed) {}

    config make()
    {
        config c;
        c.ws = modeltest::defaults();
        const profi_io_section p = modeltest::pio(c.ws);
        p.set_u8(PIO_DEVICE_TYPE, static_cast<uint8_t>(pick(0, 71)));
        p.set_u8(PIO_DI_COUNT, static_cast<uint8_t>(pick(0, 32)));
        p.set_u8(PIO_DO_COUNT, static_cast<uint8_t>(pick(0, 32)));
        p.set_u8(PIO_AI_COUNT, static_cast<uint8_t>(pick(0, 8)));
        p.set_u8(PIO_AO_COUNT, static_cast<uint8_t>(pick(0, 8)));
        p.set_u8(PIO_TI_COUNT, static_cast<uint8_t>(pick(0, 8)));
        p.set_u8(PIO_PULSE_COUNT, static_cast<uint8_t>(chance(20) ? pick(1, 4) : 0));
        p.set_u8(PIO_WEIGH_COUNT, static_cast<uint8_t>(chance(15) ? pick(1, 4) : 0));
        for (size_t s = 0; s < MEXT_SLOTS; ++s)
            p.set_u8(PIO_MEXT_TYPES + s, static_cast<uint8_t>(chance(40) ? pick(1, 30) : 0));
        for (size_t e = 0; e < NET_MODULE_COUNT; ++e) {
            if (!chance(10))
                continue;
            const net_module_entry m = cfg_net_module(c.ws.config, e);
            m.set_type(static_cast<uint16_t>(pick(1, 63)));
            m.set_name(name(31));
            m.set_ipv4(NETM_ADDR, 192, 168, 1, static_cast<uint8_t>(10 + e));
            m.set_ipv4(NETM_MASK, 255, 255, 255, 0);
        }
        // Modes 2..4 chosen on either port are given to both.
        uint8_t com1 = static_cast<uint8_t>(pick(0, 4)), com2 = static_cast<uint8_t>(pick(0, 4));
        if (com1 >= 2)
            com2 = com1;
        else if (com2 >= 2)
            com1 = com2;
        modeltest::set_com1_mode(c.ws, com1);
        modeltest::set_com2_mode(c.ws, com2);

        const int channels = channel_count();
        std::string previous = "电表电流";
        for (int k = 0; k < channels; ++k) {
            std::string n = chance(25) ? previous : name(23);
            previous = n;
            modeltest::set_channel(c.ws, static_cast<size_t>(k),
                                   {.function = static_cast<uint8_t>(pick(0, 7)),
                                    .quantity = quantity(),
                                    .port = static_cast<uint8_t>(pick(0, 2)),
                                    .address = static_cast<uint16_t>(pick(0, 65535)),
                                    .station = static_cast<uint8_t>(pick(1, 247)),
                                    .flags = static_cast<uint8_t>(pick(0, 7)),
                                    .name = n});
        }
        if (chance(20)) {
            c.ws.config.set_u8(CFG_PID_ENABLE, 1);
            c.ws.pid.set_count(static_cast<uint16_t>(pick(0, 10)));
        }
        c.channel_control = chance(50);
        c.name = name(30);
        c.ws.config.set_name(chance(50) ? c.name : name(31));
        return c;
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool chance(int percent) { return pick(1, 100) <= percent; }

    int channel_count()
    {
        const int r = pick(1, 100);
        if (r <= 30) return pick(0, 3);
        if (r <= 75) return pick(4, 20);
        if (r <= 93) return pick(21, 80);
        return pick(81, 130);
    }

    uint16_t quantity()
    {
        const int r = pick(1, 100);
        if (r <= 2) return 0;
        if (r <= 70) return static_cast<uint16_t>(pick(1, 8));
        if (r <= 92) return static_cast<uint16_t>(pick(9, 125));
        if (r <= 98) return static_cast<uint16_t>(pick(126, 400));
        return static_cast<uint16_t>(pick(401, 2000));
    }

    // A name of at most `max_bytes` UTF-8 bytes made of pieces users type.
    std::string name(size_t max_bytes)
    {
        static const char* const pieces[] = {
            "", "pump", "电表", "电流", "温度", "&", "<", ">", "\"", "'", "a&b", "<x>", "#", "1", "Ch",
            " ", "ä", "通道", "&amp;", "]]>", "_", ".", "$", "値", "😀",
        };
        std::string s;
        const int n = pick(0, 5);
        for (int i = 0; i < n; ++i)
            s += pieces[pick(0, static_cast<int>(std::size(pieces)) - 1)];
        return std::string(utf8_cut(s, max_bytes));
    }

    std::mt19937 rng_;
};

// The seeds CI runs; ROVD_RANDOM_CONFIGS=n runs seeds 1..n instead.
inline std::vector<uint32_t> seeds()
{
    if (const char* n = std::getenv("ROVD_RANDOM_CONFIGS"); n && *n) {
        std::vector<uint32_t> v;
        for (uint32_t s = 1; s <= static_cast<uint32_t>(std::strtoul(n, nullptr, 10)); ++s)
            v.push_back(s);
        return v;
    }
    return {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987, 1597};
}

} // namespace random_configs
