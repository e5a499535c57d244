// One bench-monitor session: the connection to the module and everything
// the dialog, the pages, the decoders and the request builders share about
// it. The windows hold one (the program makes one, a test makes its own).
// Apart from the connection's own thread, every field is read and written
// on the user-interface thread only: the receive thread hands its frames
// over before anything looks at them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "monitor/conn/monitor_conn.h"
#include "ops/decode/monitor_decoders.h"

constexpr size_t KV_CHANNELS = 16;

struct monitor_session {
    monitor_session();
    monitor_session(const monitor_session&) = delete;
    monitor_session& operator=(const monitor_session&) = delete;

    // The module connection, its receive thread and its time-outs.
    monitor_conn_record conn;

    // The module chosen in the selector 1023: 0 "Main", 1..6 "M1".."M6".
    int32_t selected_module = 0;
    // Type byte and slot codes (I1, Q1, I2, Q2, I3, Q3, I4, Q4) of the last
    // info reply shown; 0 before any, which no value decoder handles.
    uint8_t module_type = 0;
    std::array<uint8_t, 8> slot_codes{};
    // That reply's info line whole (the shown one is cut to 63 characters).
    std::string module_info;
    // 1: sample answers fill the max column, 0: the min column.
    int32_t sample_column = 0;
    // 1 while a reference-device sample request waits; sample answers on
    // the module connection are ignored meanwhile. Cleared only by the
    // sample buttons.
    int32_t reference_busy = 0;

    // The thermocouple table shown in the KV row: one value per channel
    // CH01-CH16 (2768.472 each at start), the factor applied to a table
    // file's numbers and which table is loaded ('K', 'C', 'R' or 'B').
    std::array<double, KV_CHANNELS> kv_values{};
    double kv_factor = 0;
    char kv_table_state = 'K';

    // The folder of the program file.
    std::string exe_dir;
    // The data folder (dezavidadeze beside the program, or its fallback) as
    // the program resolved it at start-up; a test's own folder.
    std::filesystem::path data_dir;

    // Runs on the user-interface thread after each dispatched frame (tests
    // and the benchmark follow the window with it); empty by default.
    std::function<void(const uint8_t* frame, size_t len)> frame_observer;

    // What the decoders read besides a frame.
    monitor_decode_state decode_state() const { return {module_type, selected_module, sample_column, reference_busy}; }
    // Every value above but the connection, the folders and the observer
    // back to its start value.
    void reset();
};

// A file in the session's data folder, which is created when missing; empty
// when there is no data folder.
std::filesystem::path monitor_data_file(const monitor_session& s, const std::string& name);
