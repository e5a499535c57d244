// The bench monitor's main dialog shown headless with a temporary data
// folder and shortened time-outs, and a simulated module on a loopback
// address of the test's own. Modal windows go to a recording double.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "monitor/session/monitor_session.h"
#include "monitor/windows/quar_aiq_info.h"
#include "monitor/windows/quar_diq_info.h"
#include "monitor/windows/quar_rwq_monitor_dlg.h"
#include "ops/decode/monitor_ids.h"
#include "platform/ui/ui_test_driver.h"
#include "tests/sim/sim_address.h"
#include "tests/sim/sim_monitor_module.h"
#include "tests/test_support.h"

namespace montest {

std::string test_name();
using sim::ip_text;

class monitor_test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    quar_RWQ_monitor_dlg& dlg() { return *dlg_; }
    // The test's own session: what the windows share, with shortened
    // time-outs; made anew for every test.
    monitor_session& session() { return session_; }
    ui::test_driver& drv() { return *drv_; }
    ui::test_driver& aiq() { return *aiq_drv_; }
    ui::test_driver& diq() { return *diq_drv_; }

    // The module's endpoint into 1000/1001 and Connect; true once the
    // module has the connection and the info request.
    bool connect();
    // connect() to a main module of the given type, and wait until its info
    // reply has been shown (session().module_type set).
    bool connect_as(uint8_t main_type);
    // Pumps the event loop until pred() holds or `limit` passes (generous:
    // a loaded machine under the sanitizers is slow, and a pass returns at once).
    bool pump_until(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Every frame the module received, over all connections.
    std::vector<sim::bytes> frames() const;
    bool wait_frames(size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // Pushes a payload and pumps until the window has dispatched it.
    bool push_and_show(const sim::bytes& payload);
    // A second simulated module (a reference device) on an address of its own.
    std::unique_ptr<sim::monitor_module> start_reference(sim::recorder& rec, const std::string& key);
    // Runs the close sequence (as the close box does) and drops the dialog.
    void close_dialog();

    // False: SetUp leaves the dialog unshown, for a test that runs it as the
    // program does (its pages exist once it is shown; no page drivers then).
    bool create_in_setup_ = true;
    testsupport::temp_dir data_;
    ui::fake_services fake_;
    sim::recorder rec_;
    sim::monitor_module mod_{rec_};
    monitor_session session_;
    std::unique_ptr<quar_RWQ_monitor_dlg> dlg_;
    std::unique_ptr<ui::test_driver> drv_, aiq_drv_, diq_drv_;
    size_t dispatched_ = 0; // frames the window has dispatched
};

} // namespace montest
