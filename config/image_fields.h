// Every field of the 6618-byte settings image that the settings pages edit,
// by name: "basic.device_name", "wan.ip_address",
// "profinet.rtu[3].register_address" (RTU channels and other repeated
// records by their 1-based number, as the pages number their rows). Each
// names its offset in the image, its width and the rule its page's store
// applies (field_rules.h). The pages take their rules from here, and the
// command line shows, compares and sets fields through the same table.
//
// The bytes no field names (reserved bytes, the fields the device
// interprets and the pages never show) are not in the table; they travel
// unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "config/field_rules.h"

struct device_config;

struct image_field {
    std::string name;
    size_t offset = 0; // in the image
    field_rule rule;
};

// In the order of the pages: basic settings, IP settings, PROFINET-IO (its
// grid, the serial ports, the RTU channels).
const std::vector<image_field>& image_fields();
// The field of that name, or null.
const image_field* find_image_field(std::string_view name);
// The rule of the field at an image offset (the first one there). Throws
// std::logic_error when no field starts there: a page asking for one is a
// fault of the page, not of the image.
const field_rule& image_rule_at(size_t offset);

// The fields of one RTU channel record, offsets inside its 34 bytes: the
// channel table's store and the CSV files convert through these.
struct record_field {
    const char* name;
    size_t offset;
    field_rule rule;
};
enum rtu_member : size_t {
    RTU_F_ENABLED,
    RTU_F_PORT,
    RTU_F_STATION,
    RTU_F_FUNCTION,
    RTU_F_ADDRESS,
    RTU_F_COUNT,
    RTU_F_NAME,
    RTU_F_REALTIME,
    RTU_F_PN_POLLING,
    RTU_F_MEMBERS
};
extern const record_field rtu_channel_fields[RTU_F_MEMBERS];

// The option lists of the basic and IP pages.
extern const char* const BASE_PORT_OPTIONS[];
extern const char* const IP_MODE_OPTIONS[];
extern const char* const DNS_MODE_OPTIONS[];
extern const char* const DHCP_SERVER_OPTIONS[];

// The count fields and what the pages say when a row would pass them.
inline constexpr field_rule MAC_FILTER_COUNT_RULE{
    .kind = field_kind::count, .width = 1, .max = 5, .refusal = "最大支持5个过滤主机MAC"};
inline constexpr field_rule RTU_COUNT_RULE{
    .kind = field_kind::count, .width = 2, .max = 130, .refusal = "最大支持130条RTU命令"};

// Setting one field of an image by its name and a text: refused (nothing
// changes) when no field has the name or the rule, in the given reading,
// refuses the text.
struct field_set_result {
    bool ok = false;
    std::string message; // refused: "<name>: <reason>"; accepted with a note: "<name>: <note>"
};
field_set_result set_image_field(device_config& cfg, std::string_view name, std::string_view text,
                                 field_reading reading = field_reading::page);
