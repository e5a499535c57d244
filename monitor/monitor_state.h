// Process-wide state of the bench monitor that the dialog, the pages, the
// decoders and the request builders share. Every one of these is read and
// written on the user-interface thread only: the receive thread hands its
// frames over before anything looks at them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

class quar_RWQ_monitor_dlg;

// The module chosen in the selector 1023: 0 "Main", 1..6 "M1".."M6".
extern int32_t g_selected_module;
// Type byte and slot codes (I1, Q1, I2, Q2, I3, Q3, I4, Q4) of the last info
// reply shown; 0 before any, which no value decoder handles.
extern uint8_t g_module_type;
extern std::array<uint8_t, 8> g_slot_codes;
// 1: sample answers fill the max column, 0: the min column.
extern int32_t g_sample_column;
// 1 while a reference-device sample request waits; sample answers on the
// module connection are ignored meanwhile. Cleared only by the sample buttons.
extern int32_t g_reference_busy;

// The thermocouple table shown in the KV row: one value per channel CH01-CH16
// (2768.472 each at start), the factor applied to a table file's numbers and
// which table is loaded ('K', 'C', 'R' or 'B').
extern std::array<double, 16> kv_values;
extern double kv_factor;
extern char kv_table_state;

// The main dialog while it is open, else null.
extern quar_RWQ_monitor_dlg* g_monitor_dlg;
// The folder of the program file.
extern std::string g_monitor_exe_dir;

// A file in the monitor's data folder (dezavidadeze beside the program, or
// its fallback); empty when there is no data folder.
std::filesystem::path monitor_data_file(const std::string& name);

// Sets every value above back to its start value (a new dialog, a test).
void monitor_state_reset();
