// The main dialog with one simulated device on its own loopback address,
// listed as a Local row (the row's address is the device's) and selected.
// Helpers read what the device received, command by command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/frontend/main_fixture.h"
#include "tests/sim/sim_command_port.h"
#include "tests/sim/sim_device.h"
#include "tests/sim/sim_recorder.h"

namespace fetest {

// A valid image: the defaults with `name`.
sim::bytes valid_image(const std::string& name);

class sim_device_test : public main_dialog_test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The device's address (host order) and its row in the list.
    uint32_t device_addr() const;
    void select_row(int row);

    // Pumps until the status line shows `text` (bounded).
    bool wait_status(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(8));
    // Pumps until no device operation runs and its result was shown.
    bool wait_idle(std::chrono::milliseconds limit = std::chrono::seconds(8));
    std::string status() { return drv().text(MAIN_ID_STATUS); }

    // Every command payload the command port received, in order, and their codes.
    std::vector<sim::bytes> commands() const;
    std::vector<uint32_t> codes() const;

    sim::device dev_;
    sim::recorder rec_;
    sim::command_port port_{dev_, rec_};
    int row_ = -1;
};

} // namespace fetest
