/*
 * Holds the commands that move the settings image between the pages, .dev files and the data
 * folder, all reached through main_door. The .dev load and save refuse to run while a device
 * operation is busy. Saves store the pages into the image first, so the file holds what is shown.
 * Loads and resets reload the pages and the name label afterwards.
 */
#include "frontend/files/settings_files.h"

#include <string>

#include "frontend/device/device_ops.h"
#include "frontend/files/file_dialog.h"
#include "config/dev_file.h"
#include "frontend/door/main_door.h"
#include "link/search_view.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

namespace {

constexpr const char* DEV_EXT = "dev";
constexpr const char* DEV_FILTER = "Device Configuration File(*.dev)||";
constexpr const char* TEXT_BAD_MAGIC = "读取设备配置MAGIC错误";
constexpr const char* TEXT_SAVE_FAILED = "保存设备配置文件失败";
constexpr const char* TEXT_DEFAULTS_SET = "已设置缺省配置数据";
constexpr size_t DEFAULT_NAME_CHARS = 260; // at most 259 characters

// A file command in the middle of a read or write would save or load an
// image the operation is about to replace.
bool refuse_while_busy(main_door& dlg)
{
    if (!device_op_busy(dlg))
        return false;
    dlg.status_set(DEVICE_OP_BUSY_TEXT);
    return true;
}

} // namespace

void reset_serial_channels(main_door& dlg)
{
    dlg.store_pages();
    // The pages are stored first so edits elsewhere survive the reset, then reloaded so they show
    // the reset table.
    reset_serial_channel_entries(dlg.workspace().serial_channels);
    dlg.reload_pages();
}

void on_load_dev_file(main_door& dlg)
{
    if (refuse_while_busy(dlg))
        return;
    std::string path;
    // last_path is the second buffer, so the next file dialog starts from the file chosen here.
    if (file_dialog(DEV_EXT, &path, true, &dlg.last_path(), nullptr, DEV_FILTER, dlg.widget()) != 1)
        return;
    // Only ok goes on to refresh the list, pages and label; cannot_open returns silently and
    // bad_magic returns after its status text.
    switch (dev_file_read(utf8_path(path), &dlg.config())) {
    case dev_read_result::cannot_open:
        return;
    case dev_read_result::bad_magic:
        dlg.status_set(TEXT_BAD_MAGIC);
        return;
    case dev_read_result::ok:
        break;
    }
    dlg.show_name_in_list(dlg.config().name());
    dlg.reload_pages();
    show_name_label(dlg);
}

void on_save_dev_file(main_door& dlg)
{
    if (refuse_while_busy(dlg))
        return;
    dlg.store_pages();
    // The device name, cut to DEFAULT_NAME_CHARS, is proposed as the file name.
    const std::string name = view_text_cut(dlg.config().name(), DEFAULT_NAME_CHARS);
    std::string path;
    if (file_dialog(DEV_EXT, &path, false, &dlg.last_path(), name.c_str(), DEV_FILTER, dlg.widget()) != 1)
        return;
    // Any result other than 1 is reported; a cancelled dialog has already returned without a
    // message.
    if (dev_file_write(utf8_path(path), dlg.config()) != 1)
        dlg.status_set(TEXT_SAVE_FAILED);
}

int save_dev_file_to_database(main_door& dlg, std::string_view name)
{
    dlg.store_pages();
    const fs::path folder = dlg.data_dir();
    if (folder.empty())
        return -1;
    // The name is first made a single component, and path_within still rejects a file outside the
    // folder, returning -1 without writing.
    const fs::path file = folder / utf8_path(sanitize_file_component(name) + ".dev");
    if (!path_within(folder, file))
        return -1;
    // The result is dev_file_write's own, 1 when the file was written.
    return dev_file_write(file, dlg.config());
}

void on_reset_defaults(main_door& dlg)
{
    // Unlike load and save, this runs even while a device operation is busy.
    build_default_config(dlg.workspace());
    dlg.reload_pages();
    show_name_label(dlg);
    dlg.status_set(TEXT_DEFAULTS_SET);
}
