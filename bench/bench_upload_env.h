// What the upload benches share: simulated devices that keep none of the
// bytes they are sent (so a long run measures the link, not the recorder),
// and the patterned file they send, in a temporary folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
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

// `devices` quiet devices (named `name`, or `name#i` when there are more)
// and a temporary folder holding `file_name`: `size` bytes of the pattern.
// ok when all of it is there; the folder goes with the set-up.
struct upload_bench_env {
    std::vector<std::unique_ptr<quiet_sim>> sims;
    std::filesystem::path folder;
    std::string file;
    bool ok = true;

    upload_bench_env(const std::string& name, int devices, size_t size, const std::string& file_name)
    {
        for (int i = 0; i < devices && ok; ++i) {
            sims.push_back(std::make_unique<quiet_sim>());
            ok = sims.back()->start(devices == 1 ? name : name + "#" + std::to_string(i));
        }
        std::string tmpl = "/tmp/rovd-" + name + "-XXXXXX";
        if (!mkdtemp(tmpl.data())) {
            ok = false;
            return;
        }
        folder = tmpl;
        file = (folder / file_name).string();
        ok = ok && write_bench_file(file, size);
    }
    upload_bench_env(const upload_bench_env&) = delete;
    upload_bench_env& operator=(const upload_bench_env&) = delete;
    ~upload_bench_env()
    {
        sims.clear();
        std::error_code ec;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ec);
    }
};
