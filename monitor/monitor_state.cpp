/*
 * Defines the monitor's shared globals with their start values and builds data-file paths;
 * monitor_state_reset restores exactly those start values, so an initializer changed here must be
 * changed there too.
 */
#include "monitor/monitor_state.h"

#include "platform/files/files.h"

int32_t g_selected_module = 0;
uint8_t g_module_type = 0;
std::array<uint8_t, 8> g_slot_codes{};
int32_t g_sample_column = 0;
int32_t g_reference_busy = 0;

namespace {
constexpr double KV_START = 2768.472;
constexpr double KV_FACTOR_K = 41.3226;
} // namespace

std::array<double, 16> kv_values = [] {
    std::array<double, 16> v{};
    v.fill(KV_START);
    return v;
}();
double kv_factor = KV_FACTOR_K;
char kv_table_state = 'K';

quar_RWQ_monitor_dlg* g_monitor_dlg = nullptr;
std::string g_monitor_exe_dir;

// Returns an empty path, not a bare name, when data_folder gives none, so callers can test for it.
std::filesystem::path monitor_data_file(const std::string& name)
{
    const std::filesystem::path dir = data_folder();
    if (dir.empty())
        return {};
    return dir / name;
}

void monitor_state_reset()
{
    g_selected_module = 0;
    g_module_type = 0;
    g_slot_codes.fill(0);
    g_sample_column = 0;
    g_reference_busy = 0;
    kv_values.fill(KV_START);
    kv_factor = KV_FACTOR_K;
    kv_table_state = 'K';
}
