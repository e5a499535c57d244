// Reading and writing the texts of settings cells the way the pages always
// have: "%d" and "%d.%d.%d.%d" (leading blanks, a sign, digits, anything
// after the number ignored), option lists, fixed UTF-8 fields, filter lists
// of sixteen "<%d>" and MAC addresses. The pages and the command line both
// convert through here, so a text means the same bytes to both.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The index of the entry equal to `text` in an option list ended by an empty
// text; 0 when none is.
size_t option_index(const char* const* list, std::string_view text);

// One "%d": true with the number when one was read. A number too large for
// 32 bits keeps its low 32 bits.
bool scan_int(std::string_view text, int* out);
// "%d.%d.%d.%d": true when four numbers were read; each keeps its low 8 bits.
bool scan_dotted_quad(std::string_view text, std::array<uint8_t, 4>* out);

// Writes UTF-8 text into a fixed field cut at a character boundary to at
// most width - 1 bytes, then one zero byte; the bytes after it stay as they
// were.
void store_text_bytes(uint8_t* field, size_t width, std::string_view utf8);

// One "%d" conversion in the middle of a text, as sscanf reads it: leading
// white space, an optional sign, at least one digit. For texts that hold
// several numbers between fixed characters (filter lists, CSV fields).
// Reads the number at *pos; on success moves *pos past its last digit and
// gives its low 32 bits (a value out of range saturates first, as strtol).
bool c_scan_int(std::string_view text, size_t* pos, int* out);

// Sixteen "<%d>", and back: the sixteen values when all sixteen were read.
std::string filter_text(const uint8_t* bytes);
std::optional<std::array<uint8_t, 16>> parse_filter_text(std::string_view text);

// "%02X:%02X:%02X:%02X:%02X:%02X", and back: six fields of one or two hex
// digits separated by ':' (what follows the sixth is not read).
std::string mac_cell_text(const uint8_t* six);
bool scan_mac_cell(std::string_view text, std::array<uint8_t, 6>* out);

// A UTF-8 text as a window shows it when it decodes into a buffer of `chars`
// UTF-16 units: cut to chars - 1 units at a character boundary.
std::string cut_to_chars(std::string_view utf8, size_t chars);
