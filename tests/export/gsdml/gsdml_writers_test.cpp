// The GSDML writer contract: the device variants, the room rules of every
// fixed writer (what lands in each area when the room is short) and the text
// count a writer stores.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "export/gsdml/gsdml_dap.h"
#include "export/gsdml/gsdml_expansion.h"
#include "export/gsdml/gsdml_family.h"
#include "export/gsdml/gsdml_modules.h"
#include "tests/export/gsdml_cases.h"

namespace {

// Each row lists the device-type codes expected to map to one family, and a code missing from the
// family-1, 2 and 3 rows must give 0. So the family-0 row samples low codes (0, 1), codes between
// the other rows' codes (34, 50–52, 57, 58, 64, 69) and the top of the byte (255).
TEST(gsdml_family, device_type_codes_pick_the_variant)
{
    const struct {
        int family;
        std::vector<int> codes;
    } table[] = {
        {1, {35, 40, 49, 53, 54, 55, 59, 60, 61, 62, 63}},
        {0, {0, 1, 34, 50, 51, 52, 57, 58, 64, 69, 72, 255}},
        {2, {70, 71}},
        {3, {56}},
    };
    for (const auto& row : table)
        for (int code : row.codes)
            EXPECT_EQ(gsdml_family(static_cast<uint8_t>(code)), row.family) << "device type " << code;
    // Family 3 has its own prefix and identity text, no three-port subslots and three ports, while
    // family 0 has two ports.
    EXPECT_EQ(gsdml_words(3).prefix, "RK7300");
    EXPECT_EQ(gsdml_words(3).identity_text, "RK7309W4 IO Module");
    EXPECT_FALSE(gsdml_words(3).three_port_subslots);
    EXPECT_EQ(gsdml_words(3).ports, 3);
    EXPECT_EQ(gsdml_words(0).ports, 2);
}

// Two areas filled with a marker byte, so a test sees every byte a writer
// touched.
struct areas {
    // touched() stops at the first MARK, so a written byte equal to MARK would shorten the count
    // it reports.
    static constexpr char MARK = '\x5A';
    std::vector<char> body, text;
    // Each area is 64 bytes longer than any room handed out from it, so a write past the room's
    // end lands in bytes a test can still see.
    areas(size_t body_size, size_t text_size) : body(body_size + 64, MARK), text(text_size + 64, MARK) {}
    // The room's size is n, not the vector's size, so n must stay at or below the size given to
    // the constructor for the 64-byte tail to remain past it.
    gsdml_room body_room(size_t n) { return {body.data(), n}; }
    gsdml_room text_room(size_t n) { return {text.data(), n}; }
    // True only when every byte, the 64-byte tail included, still holds MARK; this catches a write
    // anywhere in the area.
    static bool untouched(const std::vector<char>& v)
    {
        for (char c : v)
            if (c != MARK)
                return false;
        return true;
    }
    // Length of the leading run of written bytes; e.g. a writer that fills 120 bytes from the
    // start gives 120. It assumes writers fill from the area's start without holes.
    static size_t touched(const std::vector<char>& v)
    {
        size_t n = 0;
        while (n < v.size() && v[n] != MARK)
            ++n;
        return n;
    }
};

// One writer under its room rules: a body room and a text room, the result
// wanted, and whether body and text lines may land.
struct room_case {
    const char* writer;
    size_t body_room, text_room;
    // Zero and negative results are compared exactly; any positive result passes.
    int result; // >0: the full fragment
    bool body_written, text_written;
};

using writer_fn = std::function<int(gsdml_room, gsdml_room, int*)>;

// Adapts each writer to one signature. profile_header and dap_submodules take no text room, so
// their lambdas store 0 themselves to satisfy the common text-count check. An unknown name gives
// an empty function, which throws std::bad_function_call when called.
writer_fn named_writer(const std::string& name)
{
    // Built once, on the first call, from the first golden case; the capture-less module_di lambda
    // can use it because it is a static local.
    static const config_workspace ws = gsdml_cases::make_workspace(gsdml_cases::golden_cases()[0]);
    if (name == "profile_header")
        return [](gsdml_room b, gsdml_room, int* n) { *n = 0; return gsdml_write_profile_header(b); };
    if (name == "device_identity")
        return [](gsdml_room b, gsdml_room t, int* n) { return gsdml_write_device_identity(b, t, n, 1); };
    if (name == "dap_module_info")
        return [](gsdml_room b, gsdml_room t, int* n) { return gsdml_write_dap_module_info(b, t, n, 0, "dev-250A"); };
    if (name == "subslot_list")
        return [](gsdml_room b, gsdml_room t, int* n) { return gsdml_write_subslot_list(b, t, n, "RK8600", true); };
    if (name == "dap_submodules")
        return [](gsdml_room b, gsdml_room, int* n) { *n = 0; return gsdml_write_dap_submodules(b, 2); };
    if (name == "system_submodules")
        return [](gsdml_room b, gsdml_room t, int* n) { return gsdml_write_system_submodules(b, t, n, 1); };
    if (name == "module_di")
        return [](gsdml_room b, gsdml_room t, int* n) { return gsdml_write_module(b, t, n, gsdml_kind::di, ws.config); };
    return {};
}

TEST(gsdml_room_rules, each_writer_writes_all_of_its_fragment_or_what_its_rule_allows)
{
    // The rows pin each writer's thresholds: a body room one byte short of the threshold gives 0
    // or -1 with nothing written. A short text room gives -1 with the body written but the text
    // untouched and a count of 0, e.g. device_identity with body 500 and text 10.
    const room_case table[] = {
        {"profile_header", 799, 4096, -1, false, false},
        {"profile_header", 800, 0, 1, true, false},
        {"device_identity", 499, 4096, 0, false, false},
        {"device_identity", 500, 4096, 1, true, true},
        {"device_identity", 500, 10, -1, true, false}, // Text line does not fit
        {"dap_module_info", 499, 4096, 0, false, false},
        {"dap_module_info", 4096, 499, -1, true, false},
        {"dap_module_info", 4096, 500, 1, true, true},
        {"subslot_list", 499, 4096, 0, false, false},
        {"subslot_list", 4096, 499, -1, true, false},
        {"subslot_list", 4096, 500, 1, true, true},
        {"dap_submodules", 1999, 0, -1, false, false},
        {"dap_submodules", 2000, 0, 1, true, false},
        {"system_submodules", 999, 8192, -1, false, false},
        {"system_submodules", 8192, 1999, -1, true, false},
        {"system_submodules", 8192, 2000, 1, true, true},
        {"module_di", 100, 4096, -1, false, false}, // no threshold: the item does not fit
        {"module_di", 4096, 100, -1, true, false},
        {"module_di", 4096, 4096, 1, true, true},
    };
    for (const room_case& c : table) {
        SCOPED_TRACE(std::string(c.writer) + " body " + std::to_string(c.body_room) + " text " +
                     std::to_string(c.text_room));
        areas a(c.body_room, c.text_room);
        // -7 is neither 0 nor a byte count, so a writer that never stores the count fails the
        // check at the end of the loop.
        int text_bytes = -7;
        const int r = named_writer(c.writer)(a.body_room(c.body_room), a.text_room(c.text_room), &text_bytes);
        if (c.result > 0)
            EXPECT_GT(r, 0);
        else
            EXPECT_EQ(r, c.result);
        EXPECT_EQ(areas::touched(a.body) > 0, c.body_written);
        // Whatever the result, no body byte is written past the room.
        EXPECT_LE(areas::touched(a.body), c.body_room);
        if (r > 0) {
            // A positive result is the exact number of body bytes written.
            EXPECT_EQ(static_cast<size_t>(r), areas::touched(a.body));
        }
        EXPECT_EQ(!areas::untouched(a.text), c.text_written);
        // The stored count equals the bytes written to the text area when text was expected, and 0
        // otherwise.
        EXPECT_EQ(text_bytes, c.text_written ? static_cast<int>(areas::touched(a.text)) : 0);
    }
}

// These expansion codes and network-module types each give result 0, store 0 and write nothing.
// The same areas serve every call, so a write by any one of them fails the final checks.
TEST(gsdml_text_count, a_writer_that_appends_no_text_line_stores_zero)
{
    areas a(4096, 4096);
    const config_workspace ws = gsdml_cases::make_workspace(gsdml_cases::golden_cases()[0]);
    for (uint8_t code : {0, 11, 31, 200}) {
        int text_bytes = -1;
        EXPECT_EQ(gsdml_write_expansion_slot(a.body_room(4096), a.text_room(4096), &text_bytes, 0, code), 0) << +code;
        EXPECT_EQ(text_bytes, 0) << +code;
    }
    for (uint16_t type : {0, 57, 59, 61, 64}) {
        // A fresh copy for each type, so one loop pass's type does not carry into the next.
        config_workspace w = ws;
        cfg_net_module(w.config, 0).set_type(type);
        int text_bytes = -1;
        // std::as_const picks the const overload of cfg_net_module for the read-only entry the
        // writer takes.
        EXPECT_EQ(gsdml_write_network_module(a.body_room(4096), a.text_room(4096), &text_bytes,
                                             cfg_net_module(std::as_const(w.config), 0), 0),
                  0)
            << type;
        EXPECT_EQ(text_bytes, 0) << type;
    }
    EXPECT_TRUE(areas::untouched(a.body));
    EXPECT_TRUE(areas::untouched(a.text));
}

// Family 3's identity line is checked byte for byte: indentation, the prefix-based TextId, the
// identity text and the CRLF ending, with the stored count covering exactly that line.
TEST(gsdml_text_count, identity_text_line_is_the_first_of_the_area)
{
    areas a(4096, 4096);
    int text_bytes = 0;
    ASSERT_GT(gsdml_write_device_identity(a.body_room(4096), a.text_room(4096), &text_bytes, 3), 0);
    EXPECT_EQ(std::string(a.text.data(), static_cast<size_t>(text_bytes)),
              "                    <Text TextId=\"RK7300_VEND_IDNT\" Value=\"RK7309W4 IO Module\"/>\r\n");
}

} // namespace
