// The analog page (134): the input grid (values, min, max), the output grid
// (values, min, max), the KV row, the thermocouple selector, the sample,
// output and calibration buttons, and the analog CSV log.
//
// Handlers of the outputs, the thermocouple tables and the reference rows
// are defined in aiq_outputs.cpp and reference_tests.cpp, those of the
// calibration in aiq_calibration.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "monitor/conn/reference_exchange.h"
#include "platform/ui/dialog.h"

class monitor_door;
struct monitor_session;

class quar_aiq_info : public ui::dialog {
public:
    explicit quar_aiq_info(monitor_door* main);
    ~quar_aiq_info() override;

    monitor_door* main() const { return main_; }
    // The main dialog's session.
    monitor_session& session() const;

    // The analog log (button 1068 of the main dialog): a new file
    // AI-TMP-<date-time>.csv in the data folder. A log already open is
    // closed first; logging is on only once the file is open. Reports
    // "AI SAVE Open OK" / "AI SAVE Open Failed" in the status line.
    void start_ai_log();
    // Button 1069: closes the file; no line is written after it.
    void stop_ai_log();
    bool logging() const { return logging_ != 0; }
    const std::string& log_path() const { return log_path_; }
    // Appends bytes to the open log (nothing when logging is off); false
    // when a write fails, which ends the log.
    bool log_append(std::string_view bytes);

    // Thermocouple tables (aiq_outputs.cpp).
    // The start-up part of the KV row: factor and caption for 'K', then the
    // table file kvcfg-41.txt.
    void init_kv_table();
    void on_kv_table_cycle();

    // Sample buttons (aiq_outputs.cpp).
    void on_sample_max();
    void on_sample_min();
    // Output fill buttons 1081, 1080, 1013, 1014 (aiq_outputs.cpp).
    void on_fill_min();
    void on_fill_2();
    void on_fill_18();
    void on_fill_max();
    // Analog output 1009 and the thermocouple type (aiq_outputs.cpp).
    void on_analog_out();
    void on_tc_type_set();
    void on_tc_type_get();

    // The hidden rows' exchange with a reference device (reference_tests.cpp):
    // on its own thread, each report handed to `on_report` on this page's
    // thread (dropped once the page has gone). false while one runs.
    bool start_reference(const ipv4_endpoint& to, std::vector<uint8_t> request, bool wait_samples,
                         std::function<void(const reference_report&)> on_report);
    bool reference_running() const { return reference_.running(); }

    // Calibration (aiq_calibration.cpp).
    void on_two_point_input();
    void on_adc_reset();
    void on_amplifier_calibration();
    void on_two_point_output();
    void on_output_calibration_reset();

protected:
    void on_init() override;

private:
    void build_message_map();
    void close_log();

    monitor_door* main_;
    std::FILE* log_file_ = nullptr;
    std::string log_path_;
    int logging_ = 0;
    reference_exchange reference_;
};

// Work of the main dialog's hidden rows on the analog page's edits
// (reference_tests.cpp). Row edits are ids of the main dialog.
void test_output_to_reference(quar_aiq_info& page, int address_edit, int port_edit, int status_edit);
void test_output32_to_reference(quar_aiq_info& page, int address_edit, int port_edit, int status_edit);
// Rows C (row 0) and D (row 1); max: "获取大值", else "获取小值".
void reference_min_max(quar_aiq_info& page, int row, bool max);
