/*
 * Reads a chosen XML file and takes settings from its backup block. Only when the import succeeds
 * does it replace the workspace with the result and reload the pages.
 */
#include "frontend/files/xml_import_cmd.h"

#include <string>

#include "export/backup/backup_import.h"
#include "frontend/files/file_dialog.h"
#include "frontend/door/main_door.h"
#include "frontend/files/settings_files.h"
#include "platform/files/files.h"

void run_xml_backup_import(main_door& dlg)
{
    std::string path;
    if (file_dialog(XML_IMPORT_EXT, &path, true, &dlg.last_path(), nullptr, XML_IMPORT_FILTER, dlg.widget()) != 1)
        return;
    std::string text;
    if (!read_file_bytes(utf8_path(path), &text, XML_IMPORT_MAX_BYTES))
        return;
    backup_import_result r = import_backup_xml(text, dlg.workspace());
    // Any status other than ok returns without reloading or reporting anything.
    if (r.status != backup_import_status::ok)
        return;
    dlg.workspace() = r.ws;
    dlg.reload_pages();
}
