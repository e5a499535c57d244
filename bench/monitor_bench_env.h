// What the bench monitor's benchmarks share: the simulated module as a main
// module of type 12 (counted milli values from CH01) on a loopback address
// of its own, and the main dialog connected to it as a user connects it.
#pragma once

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <string>

#include "monitor/session/monitor_session.h"
#include "monitor/windows/quar_rwq_monitor_dlg.h"
#include "ops/decode/monitor_ids.h"
#include "platform/files/files.h"
#include "platform/net/net.h"
#include "platform/ui/ui_test_driver.h"
#include "tests/sim/sim_address.h"
#include "tests/sim/sim_monitor_module.h"

namespace monbench {

constexpr uint8_t MODULE_TYPE = 12;

// The benchmark's own data folder, for the session of its window.
inline std::filesystem::path data_dir(const char* key)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / (std::string("rovd-") + key);
    std::filesystem::create_directories(dir);
    return dir;
}

// Network guard, application, and the module started under `key`; false
// when it did not start.
inline bool start_module(sim::recorder& rec, sim::monitor_module& mod, const char* key)
{
    net_guard_arm();
    ui::ensure_application();
    rec.set_keep_bytes(false);
    mod.edit([](sim::mon_state& st, sim::mon_faults&) {
        st.main.type = MODULE_TYPE;
        return 0;
    });
    return mod.start(key);
}

// The module's address typed in, "连接" pressed, the info reply awaited (3 s).
inline bool connect(ui::test_driver& drv, const monitor_session& session, const sim::monitor_module& mod)
{
    const ipv4_endpoint a = mod.address();
    drv.set_text(MON_ID_ADDRESS, sim::ip_text(a));
    drv.set_text(MON_ID_PORT, std::to_string(a.port));
    drv.click(MON_ID_CONNECT);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (session.module_type != MODULE_TYPE && std::chrono::steady_clock::now() < deadline)
        drv.pump(1);
    return session.module_type == MODULE_TYPE;
}

} // namespace monbench
