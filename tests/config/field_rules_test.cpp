// The field table and its rules without a page: every field has a unique
// name inside the image, a text a rule refuses is named with its reason and
// changes nothing, and a page's store of a refused text leaves what the
// rule's fallback says. The pages' side of the same texts is in
// tests/frontend/pages/field_rules_pages_test.cpp.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "config/config_workspace.h"
#include "config/field_rules.h"
#include "config/image_fields.h"

namespace {

TEST(FieldTable, EveryNameIsUniqueAndEveryFieldInsideTheImage)
{
    std::set<std::string> names;
    for (const image_field& f : image_fields()) {
        EXPECT_TRUE(names.insert(f.name).second) << f.name;
        EXPECT_LE(f.offset + f.rule.width, DEVICE_CONFIG_SIZE) << f.name;
    }
    EXPECT_EQ(names.count("profinet.rtu[130].register_address"), 1u);
    EXPECT_EQ(find_image_field("profinet.rtu[3].register_address")->offset,
              PROFI_IO_SECTION + PIO_RTU_CHANNELS + 2 * RTU_CHANNEL_SIZE + RTU_ADDRESS);
}

struct refusal_case {
    const char* field;
    const char* text;
    const char* reason;
};

// One refused text of each kind that has a refusal of its own.
const refusal_case REFUSALS[] = {
    {"wan.dns_mode", "static", "not one of its list: \"Auto\", \"Static\""},
    {"basic.bandwidth_out[3]", "fast", "not a number"},
    {"wan.gateway", "10.1.2", "not an IPv4 address (four numbers with dots)"},
    {"basic.mac_filter[1]", "12-34-56-78-9A-BC", "not a MAC address (six hex fields with ':')"},
    {"profinet.ai_filter", "<1><2>", "not sixteen \"<n>\" values"},
    {"profinet.rtu[1].enabled", "On", "not one of its list: \"Disable\", \"Enable\""},
    {"basic.mac_filter_count", "6", "最大支持5个过滤主机MAC"},
    {"profinet.rtu_count", "131", "最大支持130条RTU命令"},
};

TEST(FieldRules, ARefusedTextIsNamedWithItsReasonAndChangesNothing)
{
    config_workspace ws;
    build_default_config(ws);
    for (const refusal_case& c : REFUSALS) {
        SCOPED_TRACE(std::string(c.field) + "=" + c.text);
        device_config cfg = ws.config;
        const field_set_result r = set_image_field(cfg, c.field, c.text);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, std::string(c.field) + ": " + c.reason);
        EXPECT_EQ(cfg.raw, ws.config.raw) << "a refusal changes nothing";
    }
}

TEST(FieldRules, APageStoreOfARefusedTextLeavesTheRulesFallback)
{
    static const char* const ONOFF[] = {"Disable", "Enable", ""};
    struct fallback_case {
        field_rule rule;
        std::vector<uint8_t> before, after;
    } cases[] = {
        {{.kind = field_kind::number, .width = 2, .fallback = field_fallback::keep}, {7, 8}, {7, 8}},
        {{.kind = field_kind::ipv4, .width = 4, .fallback = field_fallback::zero}, {1, 2, 3, 4}, {0, 0, 0, 0}},
        {{.kind = field_kind::ipv4, .width = 4, .fallback = field_fallback::ones}, {1, 2, 3, 4}, {255, 255, 255, 255}},
        // A flag clears only its own bit.
        {{.kind = field_kind::flag, .width = 1, .options = ONOFF, .fallback = field_fallback::zero, .bit = 0x04},
         {0x0F},
         {0x0B}},
    };
    for (fallback_case& c : cases) {
        SCOPED_TRACE(field_kind_name(c.rule.kind));
        std::vector<uint8_t> field = c.before;
        field_store(c.rule, "no such value", field.data());
        EXPECT_EQ(field, c.after);
    }
}

// Outside text quoted in a refusal is cut and kept on one line, whatever
// the reading: one hostile value cannot flood a terminal or a row.
TEST(FieldRules, ARefusalQuotesAtMostAnExcerptOnOneLine)
{
    const std::string letters(100000, 'x');
    const struct {
        std::string field, text, message;
    } cases[] = {
        {"wan.dns2", "1.2.3." + letters,
         "wan.dns2: not an IPv4 address (four numbers from 0 to 255 with dots): \"" + std::string(40, 'x') +
             "... (100000 bytes)\""},
        {"wan.dns2", "1.2.3.4\n5", "wan.dns2: not an IPv4 address (four numbers from 0 to 255 with dots): \"4?5\""},
        {"wan.dns2", "1.2\r.3.4", "wan.dns2: not an IPv4 address (four numbers from 0 to 255 with dots): \"2?\""},
        {"profinet.io_update_ms", std::string(100000, '0') + "70000",
         "profinet.io_update_ms: " + std::string(40, '0') + "... (100005 bytes) is out of range (0 to 65535)"},
        {"wan." + letters, "1", "wan." + std::string(36, 'x') + "... (100004 bytes): no such field (rovd help fields lists them)"},
        {"wan.\n", "1", "wan.?: no such field (rovd help fields lists them)"},
    };
    config_workspace ws;
    build_default_config(ws);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field.substr(0, 20) + "=" + c.text.substr(0, 20));
        device_config cfg = ws.config;
        const field_set_result r = set_image_field(cfg, c.field, c.text, field_reading::strict);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, c.message);
        EXPECT_LT(r.message.size(), 200u);
        EXPECT_EQ(r.message.find_first_of("\r\n"), std::string::npos);
    }
}

} // namespace
