// Storing a generated GSDML document: the file under the data folder,
// replaced atomically, and the status text the PROFINET-IO page shows.
#pragma once

#include <filesystem>
#include <string>

#include "export/gsdml/gsdml_document.h"

struct gsdml_file_result {
    bool ok = false;
    std::filesystem::path path; // the file written
    std::string status;         // "<path> OK" or "GSDML Open Failed"
};

// Writes doc.bytes to `data_folder`/doc.xml_file_name through a temporary
// file and a rename, so an old file of that name survives a failed write.
// Fails without writing when the folder is empty, the path would leave the
// folder or exceed 259 characters.
gsdml_file_result gsdml_write_file(const std::filesystem::path& data_folder, const gsdml_document& doc);
