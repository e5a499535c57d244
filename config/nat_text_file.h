// The port-map companion of a `.dev` file: "<dev path cut at the first '.' of
// its file name>-nat.txt", UTF-8 text of at most 8192 bytes holding records of
// six '|'-ended fields, each record followed by text up to and including the
// next '@'.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t NAT_TEXT_MAX = 8192;
constexpr size_t NAT_FIELDS = 6;

struct nat_record {
    std::array<std::string, NAT_FIELDS> fields;
    bool operator==(const nat_record&) const = default;
};

// The five columns of the port-map list show fields 1, 2, 3, 5 and 4
// (0-based: 0, 1, 2, 4, 3); the sixth field is not shown.
inline constexpr size_t NAT_COLUMN_FIELDS[5] = {0, 1, 2, 4, 3};

// The companion's path. Only the file-name component is cut, so a '.' in a
// folder name never sends the companion into another folder.
std::filesystem::path nat_text_path(const std::filesystem::path& dev_path);

// Parses the records of the text (at most its first 8192 bytes). Parsing
// stops at the first record that lacks one of its six '|'.
std::vector<nat_record> nat_text_parse(std::string_view text);

// Reads and parses the companion of `dev_path`. false when it cannot be read.
bool nat_text_read(const std::filesystem::path& dev_path, std::vector<nat_record>* out);
