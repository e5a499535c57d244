// rovd check: what a fieldbus engineering tool or an EtherCAT master would
// find wrong with a GSDML file, an ESI file or an EEPROM image, whoever made
// it. Every problem is one line; none found means the files pass.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct check_problem {
    std::string file;
    std::string text;
};

// The folder holding esi/ and gsdml/ schemas: $ROVD_SCHEMA_DIR, else
// ../shared/schemas beside the source tree, else the installed copy; empty
// when none has them (validation is then skipped and says so on stderr).
std::filesystem::path find_schema_dir();

// Checks each file by what it holds: an XML file by its root element
// (ISO15745Profile: GSDML; EtherCATInfo: ESI), anything else as an EEPROM
// image. An EEPROM image is also checked against its ESI: one named among
// `files` whose name carries the same "<name>-<code>", or else the file
// "QUARVEL-<name>-<code>-*.xml" beside it.
std::vector<check_problem> check_description_files(const std::vector<std::filesystem::path>& files,
                                                   std::vector<std::string>* notes = nullptr);

// The parts, for tests of one rule at a time. Each returns the problems of
// one file's bytes (file names only label the lines and, for GSDML, give
// the file name rule its input).
std::vector<std::string> check_eeprom_image(const std::vector<uint8_t>& bytes);
