/*
 * Builds the process-data model and its EEPROM image from the settings, writes the description
 * document from them, and names both files. The document carries the description name cut to 30
 * bytes, while the file names carry it whole up to its first NUL. A failure of the image or of the
 * document stops the export before any bytes or names are set.
 */
#include "export/esi/esi_export.h"

#include <cstdio>

#include "export/esi/esi_document.h"
#include "export/xml/xml_text.h"
#include "config/config_workspace.h"
#include "platform/files/files.h"

const char* const ESI_STATUS_DOCUMENT_TOO_LARGE = "ESI Failed: XML document too large";

namespace {

// The document's Name elements and object 0x1008 carry at most 30 bytes.
constexpr size_t DESCRIPTION_NAME_MAX = 30;

std::string hex4(uint16_t v)
{
    char buf[8];
    // Zero-padded, uppercase hex digits: 0x3A gives "003A".
    std::snprintf(buf, sizeof buf, "%04X", v);
    return buf;
}

// The name field ends at its first NUL: object 0x1008 and the file names
// cannot carry one, and the STRING(n) type must be sized from what is left.
std::string_view before_nul(std::string_view name_field) { return name_field.substr(0, name_field.find('\0')); }

} // namespace

esi_built_model esi_build_model(const config_workspace& ws)
{
    esi_built_model b{esi_build_process_data(ws.config), {}};
    // sii_build reads the model that was just built, so the model has to be filled in first.
    b.sii = sii_build(b.model, ws.config);
    return b;
}

std::string_view esi_description_name(std::string_view name_field)
{
    // The name is cut at the NUL before the 30-byte cut, so the cut counts only the real name.
    return utf8_cut(before_nul(name_field), DESCRIPTION_NAME_MAX);
}

std::string esi_sii_file_name(std::string_view name_field, uint16_t config_crc)
{
    return sanitize_file_component("ESI-" + std::string(before_nul(name_field)) + "-" + hex4(config_crc) + ".bin");
}

std::string esi_xml_file_name(std::string_view name_field, uint16_t config_crc, esi_date date)
{
    char day[16];
    std::snprintf(day, sizeof day, "%04d%02d%02d", date.year, date.month, date.day);
    return sanitize_file_component("QUARVEL-" + std::string(before_nul(name_field)) + "-" + hex4(config_crc) + "-" + day + ".xml");
}

esi_export_files esi_generate(const config_workspace& ws, std::string_view name_field, esi_date date,
                              size_t max_document_bytes)
{
    esi_export_files f;
    esi_built_model b = esi_build_model(ws);
    // The CRC is set before the checks, so a failed export still reports it.
    f.config_crc = b.model.esi_config_crc;
    if (!b.sii.error.empty()) {
        f.error = "ESI Failed: " + b.sii.error;
        return f;
    }
    if (!esi_write_document(ws, b.model, b.sii.assign, esi_description_name(name_field), f.xml_bytes,
                            max_document_bytes)) {
        f.error = ESI_STATUS_DOCUMENT_TOO_LARGE;
        return f;
    }
    // The image bytes are moved out only after the document has been written.
    f.sii_bytes = std::move(b.sii.bytes);
    f.sii_name = esi_sii_file_name(name_field, f.config_crc);
    f.xml_name = esi_xml_file_name(name_field, f.config_crc, date);
    return f;
}
