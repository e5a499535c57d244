// The names one GSDML export derives from the description name and the start
// time: the UTF-8 name, the DNS-compatible name, the time code, the coded name
// of the device access point and the two file names.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "config/device_config.h"

// The description name as the edit holds it, up to its first NUL: at most
// 31 UTF-16 units (a surrogate pair is never split).
std::u16string gsdml_typed_name(std::u16string_view edit_text);

// Its UTF-8 form in a 32-byte field: at most 31 bytes, cut at a character
// boundary, so a name of up to 30 bytes is always taken whole.
std::string gsdml_name_utf8(std::u16string_view typed);

// DNS_CompatibleName: a leading digit becomes 'h', '_' becomes '-', capitals
// become small; then every character outside [a-z0-9.-] becomes '-', '-' is
// trimmed at the edges of each dot-separated label and empty labels go, so
// the result is a valid station name. When nothing is left: the model prefix
// in small letters.
std::string gsdml_dns_name(std::string_view name_utf8, std::string_view model_prefix);

// True when any local expansion type code is non-zero, any network module
// entry has a type 1..63, or the RTU channel count is non-zero.
bool gsdml_has_expansions(const device_config& c);

// CRC-16/MODBUS (bytes swapped, as crc16_modbus returns it) over the nine
// fields of the broken-down local time, each a 32-bit little-endian value:
// seconds, minutes, hours, day of month, month (0..11), years since 1900,
// day of week, day of year, daylight-saving flag.
uint16_t gsdml_time_crc(const std::tm& local);

// The coded name: with expansions the name, '-' and the time code in four
// capital hexadecimal digits; otherwise the name alone. UTF-16 (at most 36
// units, for the .dev name) and UTF-8 (at most 31 bytes at a character
// boundary, for the DAP name text).
std::u16string gsdml_coded_name_u16(std::u16string_view typed, bool has_expansions, uint16_t time_crc);
std::string gsdml_coded_name_utf8(std::u16string_view coded_u16);

// "GSDML-V2.35-QUARVEL-<name>[-<code>]-YYYYMMDD.xml" with the name as typed,
// made one safe file-name component.
std::string gsdml_xml_file_name(std::u16string_view typed, bool has_expansions, uint16_t time_crc,
                                const std::tm& local);
// "<coded name>.dev", one safe file-name component.
std::string gsdml_dev_file_name(std::u16string_view coded_u16);
