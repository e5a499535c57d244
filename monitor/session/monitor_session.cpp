/*
 * Builds a session with its shared values at their start state, and turns a file name into a path
 * inside the session's data folder; reset leaves the connection, both folders and the frame
 * observer as they are.
 */
#include "monitor/session/monitor_session.h"

#include "platform/files/files.h"

namespace {
constexpr double KV_START = 2768.472;
constexpr double KV_FACTOR_K = 41.3226;
} // namespace

monitor_session::monitor_session()
{
    reset();
}

void monitor_session::reset()
{
    selected_module = 0;
    module_type = 0;
    module_info.clear();
    slot_codes.fill(0);
    sample_column = 0;
    reference_busy = 0;
    kv_values.fill(KV_START);
    kv_factor = KV_FACTOR_K;
    kv_table_state = 'K';
}

std::filesystem::path monitor_data_file(const monitor_session& s, const std::string& name)
{
    const std::filesystem::path dir = data_folder_at(s.data_dir);
    // With no data folder the caller gets an empty path and can skip reading.
    if (dir.empty())
        return {};
    return dir / utf8_path(name);
}
