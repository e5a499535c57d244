// The targets file of `rovd apply`: a CSV file whose header row is
// `address` and then field names, and one row per device (its current
// address and the values to set for it). Outside input: its size, its rows
// and its cells are bounded, every name must be a field of the table and
// every address must name one device, once.
#pragma once

#include <string>
#include <vector>

constexpr size_t TARGETS_MAX_BYTES = size_t{1} << 20;
constexpr size_t TARGETS_MAX_ROWS = 4096;
constexpr size_t TARGETS_MAX_COLUMNS = 1024;

struct target_row {
    size_t line = 0; // in the file, 1-based
    std::string address;
    std::vector<std::string> values; // one per field column
};

struct targets_file {
    std::vector<std::string> fields; // the header's names after `address`
    std::vector<target_row> rows;
};

// Parses the file's text (RFC 4180: cells in double quotes may hold commas,
// quotes doubled, line breaks; lines end in LF or CR LF; a UTF-8 byte-order
// mark before the header is skipped). false with *error ("line N: ...") when
// it is not a targets file: UTF-16 text, CR-only line ends and header names
// with spaces around them or none are told as such. Cells a message names
// are cut (named_cell), not escaped: the message is, when it is shown.
bool parse_targets(const std::string& text, targets_file* out, std::string* error);

// Where a cell stands in the file's bytes: [from, to), its quotes included.
struct cell_span {
    size_t from = 0, to = 0;
};

// The file read as records of cells, the header row first, with the line
// each record begins on (and, when asked, where each cell stands): the
// bounds, encodings, line ends and header names are checked as above, the
// names themselves and the rows are not. For a file with columns of its
// own besides the fields (a site's plan).
bool split_targets(const std::string& text, std::vector<std::vector<std::string>>* records,
                   std::vector<size_t>* lines, std::string* error, std::vector<std::vector<cell_span>>* spans = nullptr);

// The `address` column alone, as `rovd inventory --targets` reads the same
// file: the other columns are not looked at (they need not be fields), but
// every row must still have the header's cells and name one device, once.
bool parse_target_addresses(const std::string& text, std::vector<std::string>* out, std::string* error);
