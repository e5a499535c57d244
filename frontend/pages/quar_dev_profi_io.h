// Tab 1 "PROFINET/IO" (dialog 162): the fieldbus side of the settings image.
// An 82-row parameter grid (1088, table type 12: fieldbus function, device
// type, I/O counts and intervals, filters, Modbus-TCP, local and network
// expansion modules), the settings of serial ports COM1 and COM2, and the
// table of RTU channels (1089, table type 13) with its context menu 147,
// CSV export and import and the button that opens the data folder. It also
// carries the buttons of the GSDML and EtherCAT description exports.
//
// The page keeps its data only as cell and control texts between a load and
// a store; the device-type change and the COM mode coupling write the
// image at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "frontend/pages/settings_page.h"
#include "platform/text/printf_format.h"

class CEditListCtrl;
class rtu_table_commands;
struct device_config;

constexpr int PIO_ID_GRID = 1088;
constexpr int PIO_ID_RTU_TABLE = 1089;
constexpr int PIO_ID_RTU_ADD = 1005;
constexpr int PIO_ID_RTU_DELETE = 1006;
constexpr int PIO_ID_GSDML_BUTTON = 1011;
constexpr int PIO_ID_OPEN_FOLDER = 1013;
constexpr int PIO_ID_ESI_BUTTON = 1014;
constexpr int PIO_ID_CSV_EXPORT = 3013;
constexpr int PIO_ID_CSV_IMPORT = 3014;
constexpr int PIO_ID_MODBUS_MODULE_CHECK = 1144;
constexpr int PIO_ID_NAME_EDIT = 1061; // "GSDML名称:", the base name of the CSV and description files
constexpr int PIO_ID_STATUS = 1058;

constexpr size_t PIO_STATUS_CHARS = 768;
constexpr size_t PIO_NAME_CHARS = 31;

class quar_dev_profi_io;

// What the export buttons 1011 (GSDML) and 1014 (EtherCAT) run; an empty
// one does nothing.
struct profi_io_exports {
    std::function<void(quar_dev_profi_io&)> gsdml;
    std::function<void(quar_dev_profi_io&)> esi;
};

class quar_dev_profi_io : public settings_page {
public:
    quar_dev_profi_io(main_door& main, config_workspace& ws, profi_io_exports exports = {});
    ~quar_dev_profi_io() override;

    int load_config() override;
    int store_config() override;
    void close_editors() override;

    // Formats (C locale, at most 767 characters) into status edit 1058.
    // Used by the page, the RTU commands and the description exports.
    int status_printf(const char* fmt, ...) PRINTF_LIKE(2, 3);
    std::string status_text() const;

    CEditListCtrl* grid() const;
    CEditListCtrl* rtu_table() const;
    rtu_table_commands& rtu_commands() { return *rtu_cmds_; }

    // What the description exports read: edit 1061 as UTF-8 (at most 31
    // characters) and check box 1144.
    std::string description_name() const;
    bool modbus_module_checked() const;

    // The program folder (filled when the page initialises) and what the
    // EtherCAT export keeps here.
    const std::string& program_folder() const { return program_folder_; }
    std::string esi_model_name;
    uint32_t esi_product_code = 0;

    // The export buttons 1011 and 1014: the exports given at construction.
    void on_gsdml_button();
    void on_esi_button();

    // Handlers of the message map.
    void on_device_type_changed();
    void on_context_menu(int x, int y);
    void on_mode_changed(int list_id);
    void open_data_folder();
    void export_rtu_csv();
    void import_rtu_csv();

protected:
    void on_init() override;

private:
    void load_rtu_table(device_config& cfg);
    void store_rtu_table(device_config& cfg);

    profi_io_exports exports_;
    std::string program_folder_;
    std::unique_ptr<rtu_table_commands> rtu_cmds_;
};
