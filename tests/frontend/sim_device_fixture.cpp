/*
 * Runs one simulated device for each main-dialog test. SetUp starts the command port under a
 * per-test name, adds the device as a list row at the port's address and selects that row.
 * TearDown stops the port after the dialog is torn down. The helpers pump the dialog until a
 * condition holds and read the command frames the recorder kept.
 */
#include "tests/frontend/sim_device_fixture.h"

#include "frontend/device/device_ops.h"
#include "config/config_workspace.h"

namespace fetest {

void sim_device_test::SetUp()
{
    main_dialog_test::SetUp();
    ASSERT_TRUE(port_.start(test_name() + "device"));
    row_ = add_device({0x02, 0x5A, 0x00, 0x00, 0x00, 0x01}, device_addr(), "sim-device");
    ASSERT_GE(row_, 0);
    select_row(row_);
}

void sim_device_test::TearDown()
{
    main_dialog_test::TearDown();
    port_.stop();
}

uint32_t sim_device_test::device_addr() const
{
    return port_.address().addr;
}

void sim_device_test::select_row(int row)
{
    ASSERT_TRUE(drv().select_rows(MAIN_ID_DEVICE_LIST, {row}));
}

bool sim_device_test::wait_status(const std::string& text, std::chrono::milliseconds limit)
{
    return pump_until([&] { return status() == text; }, limit);
}

bool sim_device_test::wait_idle(std::chrono::milliseconds limit)
{
    return pump_until([this] { return !device_op_busy(dlg()); }, limit);
}

std::vector<sim::bytes> sim_device_test::commands() const { return rec_.frames("command"); }

std::vector<uint32_t> sim_device_test::codes() const
{
    std::vector<uint32_t> out;
    for (const sim::bytes& f : commands())
        out.push_back(f.size() >= 4 ? sim::get_le32(f.data()) : 0);
    return out;
}

sim::bytes valid_image(const std::string& name)
{
    config_workspace ws;
    build_default_config(ws);
    ws.config.set_name(name);
    // The whole raw image is copied, not just the name field.
    return sim::bytes(ws.config.raw.begin(), ws.config.raw.end());
}

} // namespace fetest
