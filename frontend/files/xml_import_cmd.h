// Commands 32847 (menu "文件", "从XML文件加载设备参数") and 32849 of the main
// dialog: settings taken back from the backup block of a GSDML or ESI file
// the tool generated (export/backup_import.h), then the three settings pages
// reloaded. Cancel, an unreadable file or a file without the block change
// nothing and show nothing.
#pragma once

#include <cstddef>

class main_door;

constexpr const char* XML_IMPORT_EXT = "xml";
constexpr const char* XML_IMPORT_FILTER = "GSDML File(*.xml)||";
// The file is read into a buffer of its own, at most 16 MiB less the byte
// the text's terminator took.
constexpr size_t XML_IMPORT_MAX_BYTES = (size_t{16} << 20) - 1;

void run_xml_backup_import(main_door& dlg);
