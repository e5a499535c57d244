// The EtherCAT export as one pure function: from a snapshot of the settings
// workspace, the description name and the date to the bytes and names of
// the EEPROM image file and the ESI description file, or the status text
// that says why neither may be written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "export/esi/esi_document.h"
#include "export/model/esi_model.h"
#include "export/esi/sii_image.h"

struct config_workspace;

// The model of the settings with its EEPROM image (which gives the model its
// name indexes and the PDO assign lists).
struct esi_built_model {
    esi_model model;
    sii_image sii;
};
esi_built_model esi_build_model(const config_workspace& ws);

struct esi_date {
    int year = 0;
    int month = 0; // 1..12
    int day = 0;
};

struct esi_export_files {
    // Empty on success; otherwise the status text of the failure, and every
    // other field but config_crc is empty.
    std::string error;
    uint16_t config_crc = 0;
    std::string sii_name;          // "ESI-<name>-<crc>.bin"
    std::string xml_name;          // "QUARVEL-<name>-<crc>-<yyyymmdd>.xml"
    std::vector<uint8_t> sii_bytes; // the image up to its end marker
    std::string xml_bytes;          // byte-order mark, then the document
};

// The description name is the page's name field as UTF-8, up to its first
// NUL if it holds one; the document carries it cut to 30 bytes at a
// character boundary, the file names carry it whole as one safe file-name
// component.
esi_export_files esi_generate(const config_workspace& ws, std::string_view name_field, esi_date date,
                              size_t max_document_bytes = ESI_DOCUMENT_MAX_BYTES);

// Status text of a document that would pass its limit. The EEPROM image's
// limits are told by "ESI Failed: " and sii_image::error.
extern const char* const ESI_STATUS_DOCUMENT_TOO_LARGE;

// The two file names (no folder), the name taken up to its first NUL.
std::string esi_sii_file_name(std::string_view name_field, uint16_t config_crc);
std::string esi_xml_file_name(std::string_view name_field, uint16_t config_crc, esi_date date);

// The UTF-8 description name of the document: up to the first NUL, at most
// 30 bytes, cut at a character boundary.
std::string_view esi_description_name(std::string_view name_field);
