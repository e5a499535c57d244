// The PROFINET GSDML V2.35 description as a pure function of a settings
// workspace snapshot: the document bytes and the names of its two files.
// The button handler of the PROFINET-IO page runs the page stores, calls
// gsdml_generate, writes the file (gsdml_file.h) and saves the .dev file.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>

#include "export/gsdml/gsdml_writer.h"
#include "config/config_workspace.h"

struct gsdml_request {
    std::u16string name;          // description name, edit 1061
    bool channel_control = false; // check box 1144: the MODDIS module
    std::tm start{};              // local time of the export start
};

struct gsdml_document {
    std::string bytes;          // UTF-8 byte-order mark, then the document
    std::string xml_file_name;  // one safe file-name component
    std::string dev_file_name;  // "<coded name>.dev", one safe component
    std::u16string coded_name;  // the name the .dev save is given
};

struct gsdml_result {
    bool ok = false;
    std::string status;   // why the document was not made; empty when ok
    gsdml_document doc;   // the names are set even when !ok
};

// Builds the whole document. For device types 70 and 71 with PID enabled the
// pid_table count of `ws` is clamped to 8 and stays so. `area_size` is the
// size of each of the two text areas. A document whose modules, all fixed in
// their slots, cannot fit one connection's frames (gsdml_frame_lengths.h) is
// refused with a status naming the total.
gsdml_result gsdml_generate(config_workspace& ws, const gsdml_request& req, size_t area_size = GSDML_AREA_SIZE);

// The same document without the frame-length check: what the writers make of
// any configuration, for checking them at sizes no device can take.
gsdml_result gsdml_build_document(config_workspace& ws, const gsdml_request& req,
                                  size_t area_size = GSDML_AREA_SIZE);
