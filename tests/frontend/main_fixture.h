// A main dialog shown headless with a temporary data folder, its own device
// list and an adapter table that lists only a loopback address, so nothing
// it does leaves 127.0.0.0/8. Modal windows go to a recording double.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "frontend/controls/edit_list_ctrl.h"
#include "link/device_list.h"
#include "link/incoming_server.h"
#include "link/search.h"
#include "link/search_view.h"
#include "link/worker_ctx.h"
#include "frontend/main/rovd_route_main.h"
#include "platform/files/files.h"
#include "platform/net/sock.h"
#include "platform/ui/ui_test_driver.h"
#include "tests/test_support.h"

namespace fetest {

// Items of the main window's menu bar that several tests give.
constexpr int CMD_READ = 32787;
constexpr int CMD_WRITE = 32789;

// A unique loopback address for this test (host order).
uint32_t test_address(const std::string& salt = "");
std::string test_name();

class main_dialog_test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    rovd_route_main& dlg() { return *dlg_; }
    ui::test_driver& drv() { return *drv_; }
    CEditListCtrl* devices_ctrl() { return dlg_->device_list_ctrl(); }

    // Lists a Local device and shows its row; returns the row.
    int add_device(const mac_address& mac, uint32_t addr, const std::string& name);
    // Lists a Remote device holding the kept connection and shows its row;
    // returns the row (-1 when it shows none).
    int add_remote_device(const mac_address& mac, uint32_t addr, const std::string& name,
                          std::shared_ptr<remote_conn> conn);
    // Pumps the event loop until pred() holds or `limit` passes.
    bool pump_until(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Runs the close sequence (as the close box does) and drops the dialog.
    void close_dialog();

    // False: SetUp leaves the dialog unshown, for a test that runs it as the
    // program does (its initialisation then runs when it is shown).
    bool create_in_setup_ = true;
    testsupport::temp_dir data_;
    ui::fake_services fake_;
    adapter_table adapters_;
    device_list devices_;
    uint32_t adapter_addr_ = 0;
    std::unique_ptr<rovd_route_main> dlg_;
    std::unique_ptr<ui::test_driver> drv_;
};

} // namespace fetest
