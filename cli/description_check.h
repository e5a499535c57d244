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
    // The file could not be checked (unreadable, of no known kind, no
    // schema for it): not a verdict on the file, so exit status 2, not 1.
    bool unchecked = false;
};

struct check_options {
    // false (--no-validate): the XML files are not validated against the
    // schemas, and a missing schema is no problem; every other rule applies.
    bool validate = true;
};

// The folder holding esi/ and gsdml/ schemas: $ROVD_SCHEMA_DIR, else the
// installed copy (<prefix>/share/rovd/schemas beside the program's bin/),
// else ../shared/schemas beside the source tree; empty when none has them
// (each XML file is then a problem that it could not be validated).
std::filesystem::path find_schema_dir();
// Where an installed rovd keeps them: <prefix>/share/rovd/schemas.
std::filesystem::path installed_schema_dir();

// Checks each file by what it holds: an XML file by its root element
// (ISO15745Profile: GSDML; EtherCATInfo: ESI), anything else as an EEPROM
// image. An EEPROM image is also checked against its ESI: one named among
// `files` whose name carries the same "<name>-<code>", or else the file
// "QUARVEL-<name>-<code>-*.xml" beside it.
std::vector<check_problem> check_description_files(const std::vector<std::filesystem::path>& files,
                                                   std::vector<std::string>* notes = nullptr,
                                                   const check_options& options = {});

// One XML file against one schema, as check validates it (the program's
// own libxml2; nothing is fetched). 0 valid, 1 not well-formed or not valid
// (the messages in *log), -1 when it could not be validated (the file or
// the schema unreadable, or too large; why in *log).
int validate_against_schema(const std::filesystem::path& xsd, const std::filesystem::path& file, std::string* log);

// Whether the file is well-formed XML as check reads it (nothing fetched,
// no document type); why not in *log.
bool xml_file_well_formed(const std::filesystem::path& file, std::string* log);

// The exit status of a check: 2 when a file could not be checked, else 1
// when there is a problem, else 0.
int check_status(const std::vector<check_problem>& problems);

// The parts, for tests of one rule at a time. Each returns the problems of
// one file's bytes (file names only label the lines and, for GSDML, give
// the file name rule its input).
std::vector<std::string> check_eeprom_image(const std::vector<uint8_t>& bytes);
