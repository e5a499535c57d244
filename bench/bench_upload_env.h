// What the upload benches share: a simulated device that keeps none of the
// bytes it is sent (so a long run measures the link, not the recorder), and
// the patterned file they send.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tests/sim/sim_command_port.h"

struct quiet_sim {
    sim::device dev;
    sim::recorder rec;
    sim::command_port port{dev, rec};

    bool start(const std::string& name)
    {
        rec.set_keep_bytes(false);
        dev.edit([](sim::device_state& s) { s.keep_upload_bytes = false; });
        return port.start(name); // the port stops when it goes
    }
};

// `size` bytes (a whole number of MiB) of a pattern that includes the
// framing bytes 0x7D..0x7F; false when the file could not be written.
inline bool write_bench_file(const std::string& path, size_t size)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 2654435761u >> 13);
    for (size_t done = 0; done < size; done += block.size())
        f.write(block.data(), static_cast<std::streamsize>(block.size()));
    f.close();
    return f.good();
}
