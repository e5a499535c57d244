// The frame lengths of one PROFINET connection summed from a GSDML body, and
// the refusal of a description whose always-plugged modules cannot fit them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/gsdml/gsdml_document.h"
#include "export/gsdml/gsdml_frame_lengths.h"
#include "tests/export/gsdml_cases.h"
#include "tests/export/gsdml_check.h"

namespace {

// A device access point with one submodule without data, an interface and
// two ports: four submodules, each a provider status in the input frame and
// a consumer status in the output frame.
const std::string DAP = "<DeviceAccessPointItem ID=\"DAP1\">\r\n"
                        "<VirtualSubmoduleList><VirtualSubmoduleItem ID=\"DAP1\"><IOData/></VirtualSubmoduleItem>"
                        "</VirtualSubmoduleList>\r\n"
                        "<SystemDefinedSubmoduleList><InterfaceSubmoduleItem ID=\"I\"></InterfaceSubmoduleItem>"
                        "<PortSubmoduleItem ID=\"P1\"></PortSubmoduleItem><PortSubmoduleItem ID=\"P2\"></PortSubmoduleItem>"
                        "</SystemDefinedSubmoduleList>\r\n"
                        "<UseableModules><ModuleItemRef ModuleItemTarget=\"IN\" FixedInSlots=\"1\"/></UseableModules>\r\n"
                        "</DeviceAccessPointItem>\r\n";

std::string module(const std::string& id, const std::string& io)
{
    return "<ModuleItem ID=\"" + id + "\" ModuleIdentNumber=\"0x1\">\r\n<VirtualSubmoduleList>\r\n"
           "<VirtualSubmoduleItem ID=\"" + id + "_SUB\"><IOData>" + io + "</IOData></VirtualSubmoduleItem>\r\n"
           "</VirtualSubmoduleList>\r\n</ModuleItem>\r\n";
}

std::string body()
{
    return DAP + "<ModuleList>\r\n" +
           module("IN", "<Input><DataItem DataType=\"OctetString\" Length=\"10\" TextId=\"t\"/></Input>") +
           module("OUT", "<Output><DataItem DataType=\"OctetString\" Length=\"7\" UseAsBits=\"true\"/></Output>") +
           module("BOTH", "<Input><DataItem DataType=\"OctetString\" Length=\"3\"/></Input>"
                          "<Output><DataItem DataType=\"OctetString\" Length=\"5\"/></Output>") +
           module("TYPED", "<Input><DataItem DataType=\"Unsigned16\"/><DataItem DataType=\"Float32\"/></Input>") +
           "</ModuleList>\r\n";
}

TEST(gsdml_frame_lengths, each_submodule_adds_its_data_and_one_status_byte_per_direction)
{
    struct row {
        const char* what;
        std::vector<std::string> plan;
        uint32_t input, output;
    };
    const std::vector<row> rows = {
        {"access point alone", {}, 4, 4},
        {"input module", {"IN"}, 4 + 10 + 1, 4 + 1},
        {"output module", {"OUT"}, 4 + 1, 4 + 7 + 1},
        {"input and output in one submodule", {"BOTH"}, 4 + 3 + 1 + 1, 4 + 5 + 1 + 1},
        {"typed data items", {"TYPED"}, 4 + 2 + 4 + 1, 4 + 1},
        {"each slot counts", {"IN", "IN", "OUT"}, 4 + 11 + 11 + 1, 4 + 1 + 1 + 8},
        {"an ID without an item adds nothing", {"NONE"}, 4, 4},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const gsdml_frame_lengths f = gsdml_sum_frame_lengths(body(), r.plan);
        EXPECT_EQ(f.input, r.input);
        EXPECT_EQ(f.output, r.output);
    }
}

TEST(gsdml_frame_lengths, totals_over_1440_are_named_input_first)
{
    struct row {
        gsdml_frame_lengths f;
        const char* status;
    };
    const row rows[] = {
        {{1440, 1440}, ""},
        {{1441, 0}, "GSDML input data 1441 bytes exceeds 1440"},
        {{0, 1625}, "GSDML output data 1625 bytes exceeds 1440"},
        {{2000, 3000}, "GSDML input data 2000 bytes exceeds 1440"},
    };
    for (const row& r : rows)
        EXPECT_EQ(gsdml_check_frame_lengths(r.f), r.status);
}

// The golden defaults (16 DI, 14 DO, 4 AI) and one H03 channel of n
// registers on COM1. Input frame: the access point's four submodules 4, DI
// 2 + 1, DO's consumer status 1, AI 8 + 1, the channel 2n + 1, the alarm
// module 3 + 1: 2n + 22 bytes, so 709 registers make exactly 1440.
constexpr uint16_t AT_LIMIT_REGISTERS = 709;

gsdml_result generate_with_registers(uint16_t n)
{
    gsdml_cases::gsdml_case c = gsdml_cases::named("frames", u"frames");
    c.channels = {{0, 3, 0, n, 1, "big"}};
    config_workspace ws = gsdml_cases::make_workspace(c);
    return gsdml_generate(ws, gsdml_cases::request(c));
}

TEST(gsdml_frame_lengths, a_description_over_the_frames_is_refused_and_one_at_the_limit_written)
{
    const gsdml_result at = generate_with_registers(AT_LIMIT_REGISTERS);
    ASSERT_TRUE(at.ok) << at.status;
    gsdml_check::expect_sound(gsdml_check::leave_output("frames-at-limit.xml", at.doc.bytes), at.doc.bytes);

    const gsdml_result over = generate_with_registers(AT_LIMIT_REGISTERS + 1);
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(over.status, "GSDML input data 1442 bytes exceeds 1440");
    EXPECT_TRUE(over.doc.bytes.empty());
    EXPECT_FALSE(over.doc.dev_file_name.empty()); // the .dev save still has its name

    const gsdml_result big = generate_with_registers(1000);
    EXPECT_EQ(big.status, "GSDML input data 2022 bytes exceeds 1440");

    // A slave port's read registers are outputs. Output frame: the consumer
    // statuses of the four access-point submodules, DI, AI and the alarm
    // module 7, DO 2 + 1, the channel 2000 + 1.
    gsdml_cases::gsdml_case c = gsdml_cases::named("frames", u"frames");
    c.com2_mode = 1;
    c.channels = {{1, 3, 0, 1000, 1, "slave"}};
    config_workspace ws = gsdml_cases::make_workspace(c);
    EXPECT_EQ(gsdml_generate(ws, gsdml_cases::request(c)).status, "GSDML output data 2011 bytes exceeds 1440");
}

} // namespace
