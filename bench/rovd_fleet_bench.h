// What the benchmarks of the rovd program share: simulated devices on
// loopback addresses that keep none of the bytes they are sent, and a
// temporary folder for the files handed to rovd, removed at the end.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/sim/sim_fleet.h"

struct rovd_fleet_bench {
    sim::fleet fleet;
    std::filesystem::path dir;

    // false when the folder or a device could not be had.
    bool start(const std::string& name, size_t devices)
    {
        std::string tmpl = "/tmp/rovd-" + name + "-XXXXXX";
        if (!mkdtemp(tmpl.data()))
            return false;
        dir = tmpl;
        return fleet.start(name, devices, sim::COMMAND_PORT, false);
    }
    ~rovd_fleet_bench()
    {
        fleet.stop();
        std::error_code ec;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ec);
    }
};
