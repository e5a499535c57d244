// The programs' main dialogs as the programs open them.
#pragma once

#include <cstdint>
#include <memory>

#include "frontend/main/quar_dugx_info.h"
#include "frontend/main/rovd_route_main.h"
#include "link/adapters.h"
#include "link/device_list.h"
#include "monitor/session/monitor_session.h"
#include "monitor/windows/quar_rwq_monitor_dlg.h"
#include "tests/test_support.h"

namespace i18ntest {

constexpr uint32_t loopback = 0x7F000001u; // 127.0.0.1

// The configuration tool's, with an adapter table of one loopback address
// so nothing leaves the machine.
struct route_window {
    testsupport::temp_dir data;
    adapter_table adapters;
    device_list devices;
    std::unique_ptr<rovd_route_main> dlg;

    route_window();
    ~route_window();
    // The debug console of a local device at 127.0.0.1, opened over it and
    // shown (its link is the caller's to stop).
    std::unique_ptr<quar_dugx_info> open_console();
};

// The bench monitor's.
struct monitor_window {
    testsupport::temp_dir data;
    monitor_session session;
    std::unique_ptr<quar_RWQ_monitor_dlg> dlg;

    monitor_window();
    ~monitor_window();
    // The I/O check window, opened from the trend page with clicks as a
    // user opens it; null (a test failure) when it did not come up.
    QWidget* open_io_check();
};

} // namespace i18ntest
