// The PROFINET-IO page's RTU channel files and the serial mode coupling:
// the CSV export and import with the import's error list, the button that
// opens the data folder, and the COM1/COM2 mode lists.
#include <vector>

#include "frontend/controls/edit_list_ctrl.h"
#include "frontend/door/main_door.h"
#include "frontend/files/file_dialog.h"
#include "config/config_workspace.h"
#include "frontend/pages/profi_io_serial.h"
#include "frontend/pages/quar_dev_profi_io.h"
#include "frontend/pages/rtu_csv.h"
#include "frontend/pages/rtu_rows.h"
#include "platform/files/files.h"
#include "platform/ui/modal_services.h"

namespace {

// The import reads at most this much; a larger file is refused whole
// rather than cut at an arbitrary line.
constexpr size_t CSV_MAX_BYTES = 131072;
constexpr const char* CSV_FILTER = "RTU Channel(*.csv)||";
constexpr const char* LOG_FILE = "log.txt";

// Modes 2..4 (MODBUS/TCP, MODBUS/POLLING, PN/POLLING) take both ports.
constexpr int MODE_SHARED_FIRST = 2, MODE_SHARED_LAST = 4;

const serial_setting& mode_setting()
{
    for (const serial_setting& s : serial_settings)
        if (s.id[0] == PIO_ID_COM1_MODE)
            return s;
    return serial_settings[0];
}

} // namespace

void quar_dev_profi_io::open_data_folder()
{
    const fs::path folder = main_dialog()->data_dir();
    if (!folder.empty())
        ui::open_folder(path_utf8(folder));
}

void quar_dev_profi_io::export_rtu_csv()
{
    CEditListCtrl* t = rtu_table();
    t->commit();
    // The name is the user's text: one file-name component inside the data folder.
    const fs::path folder = main_dialog()->data_dir();
    const fs::path path = folder / utf8_path(sanitize_file_component(description_name()) + ".csv");
    if (folder.empty() || !path_within(folder, path)) {
        status_printf("CSV Open Failed");
        return;
    }
    std::vector<rtu_record> records(static_cast<size_t>(t->row_count()));
    for (int r = 0; r < t->row_count(); ++r)
        rtu_row_to_record(rtu_table_row(*t, r), rtu_view(records[static_cast<size_t>(r)]));
    const std::string bytes = format_rtu_csv(records);
    // Replaced through a temporary file: a failed write keeps the old file.
    if (atomic_replace(path, bytes.data(), bytes.size()) != 1) {
        status_printf("CSV Open Failed");
        return;
    }
    status_printf("%s OK", path_utf8(path).c_str());
}

void quar_dev_profi_io::import_rtu_csv()
{
    std::string path;
    if (file_dialog("csv", &path, true, nullptr, nullptr, CSV_FILTER, this) != 1)
        return;
    std::string bytes;
    if (!read_file_bytes(utf8_path(path), &bytes, CSV_MAX_BYTES + 1)) {
        status_printf("打开CSV文件失败，如果有其他软件已经打开这个文件，先关闭这个文件再导入");
        return;
    }
    if (bytes.size() > CSV_MAX_BYTES) {
        status_printf("CSV文件大于%zu字节,没有导入", CSV_MAX_BYTES);
        return;
    }
    // The error list is written anew by every import; one that cannot be
    // created stops the import before the table changes.
    const fs::path folder = main_dialog()->data_dir();
    const fs::path log = folder.empty() ? fs::path(LOG_FILE) : folder / LOG_FILE;
    if (folder.empty() || atomic_replace(log, "", 0) != 1) {
        status_printf("无法创建<%s>,没有导入", path_utf8(log).c_str());
        return;
    }
    const rtu_csv_import r = parse_rtu_csv(bytes, RTU_ROWS_MAX);
    CEditListCtrl* t = rtu_table();
    t->delete_all_rows();
    for (rtu_record rec : r.records)
        rtu_table_set_row(*t, t->append_row(""), rtu_record_to_row(rtu_view(rec)));
    rtu_number_rows(*t);
    if (atomic_replace(log, r.log.data(), r.log.size()) != 1) {
        status_printf("无法写入<%s>", path_utf8(log).c_str());
        return;
    }
    if (r.full)
        status_printf("最大支持130条RTU命令");
    else if (r.errors > 0)
        status_printf("导入有%d个错误,参考<%s>", r.errors, path_utf8(log).c_str());
    else
        status_printf("导入成功");
}

void quar_dev_profi_io::on_mode_changed(int list_id)
{
    // A user's choice only: the load selects the lists without this event.
    const int own = list_id == PIO_ID_COM1_MODE ? 0 : 1;
    const int other = 1 - own;
    const int mode = combo_sel(list_id);
    if (mode < 0)
        return;
    const serial_setting& s = mode_setting();
    const profi_io_section p = cfg_profi_io(workspace()->config);
    p.set_u8(s.field[own], static_cast<uint8_t>(mode));
    if (mode >= MODE_SHARED_FIRST && mode <= MODE_SHARED_LAST) {
        p.set_u8(s.field[other], static_cast<uint8_t>(mode));
        combo_set_sel(s.id[other], mode);
    }
}
