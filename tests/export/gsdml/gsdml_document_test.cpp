// The whole export as one function: what it refuses (RTU data lengths no
// DataItem can carry, a shortage of room at any point), what it changes in the
// workspace (the PID loop count), and documents beyond the golden set that
// must still validate: the largest configuration and PN polling.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "export/gsdml/gsdml_document.h"
#include "export/gsdml/gsdml_file.h"
#include "platform/files/files.h"
#include "tests/export/gsdml_cases.h"
#include "tests/export/gsdml_check.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

gsdml_result generate(config_workspace& ws, const std::u16string& name = u"dev", bool channel_control = false,
                      size_t area = GSDML_AREA_SIZE)
{
    gsdml_request r;
    r.name = name;
    r.channel_control = channel_control;
    r.start = gsdml_cases::start_time();
    return gsdml_generate(ws, r, area);
}

config_workspace defaults() { return gsdml_cases::make_workspace(gsdml_cases::golden_cases()[0]); }

void expect_valid(const gsdml_result& r)
{
    ASSERT_TRUE(r.ok) << r.status;
    gsdml_check::expect_sound(gsdml_check::leave_output(r.doc.xml_file_name, r.doc.bytes), r.doc.bytes);
}

TEST(gsdml_document, rtu_channel_without_describable_data_fails_naming_the_channel)
{
    const struct {
        uint8_t function;
        uint16_t count;
        const char* status;
    } table[] = {
        {3, 0, "GSDML RTU channel 2 (Flow) data length 0 not in 1..65535"},
        {0, 0, "GSDML RTU channel 2 (Flow) data length 0 not in 1..65535"},
        {7, 40000, "GSDML RTU channel 2 (Flow) data length 80000 not in 1..65535"},
    };
    for (const auto& row : table) {
        config_workspace ws = defaults();
        modeltest::set_channel(ws, 0, {3, 4, 0, 0, 1, 1, "Temp"});
        modeltest::set_channel(ws, 1, {row.function, row.count, 0, 0, 1, 1, "Flow"});
        const gsdml_result r = generate(ws);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.status, row.status);
        EXPECT_TRUE(r.doc.bytes.empty());
        // The .dev save still gets its name.
        EXPECT_EQ(r.doc.coded_name, u"dev-250A");
        EXPECT_EQ(r.doc.dev_file_name, "dev-250A.dev");
    }
    // Write one coil carries one byte whatever its count, 32767 registers fit
    // a DataItem: the document is made, and the export refuses it only for
    // the frames of one connection.
    config_workspace ws = defaults();
    modeltest::set_channel(ws, 0, {4, 0, 0, 0, 1, 1, "Coil"});
    modeltest::set_channel(ws, 1, {3, 32767, 0, 0, 1, 1, "Big"});
    gsdml_request req;
    req.name = u"dev";
    EXPECT_TRUE(gsdml_build_document(ws, req).ok);
    EXPECT_EQ(generate(ws).status, "GSDML input data 65557 bytes exceeds 1440");
}

TEST(gsdml_document, poll_totals_beyond_a_data_item_fail)
{
    config_workspace ws = defaults();
    modeltest::set_com1_mode(ws, 4); // PN/POLLING
    modeltest::set_channel(ws, 0, {3, 40000, 0, 0, 1, 1, "a"});
    modeltest::set_channel(ws, 1, {3, 40000, 0, 0, 1, 1, "b"});
    const gsdml_result r = generate(ws);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, "GSDML RTU poll input data length 160000 exceeds 65535");
}

TEST(gsdml_document, pn_polling_writes_the_poll_modules_only)
{
    config_workspace ws = defaults();
    modeltest::set_com2_mode(ws, 4);
    modeltest::set_channel(ws, 0, {6, 12, 1, 0, 1, 1, "w"}); // COM2 mode 4, write coils: output 2
    const gsdml_result r = generate(ws, u"poll");
    expect_valid(r);
    const std::string& d = r.doc.bytes;
    EXPECT_NE(d.find("<ModuleItemRef ModuleItemTarget=\"RK7300_MOD_ID_2\" FixedInSlots=\"4\"/>"), std::string::npos);
    EXPECT_EQ(d.find("RK7300_MOD_ID_1\""), std::string::npos);
    EXPECT_NE(d.find("<ModuleItem ID=\"RK7300_MOD_ID_2\" ModuleIdentNumber=\"0x000003E9\">"), std::string::npos);
    EXPECT_NE(d.find("Value=\"Modbus/RTU Poll Output addr=0/reg=0\""), std::string::npos);
}

// The largest configuration is far over one connection's frames, so the
// export refuses it; the writers still make a valid document of it.
TEST(gsdml_document, largest_configuration_validates)
{
    const gsdml_cases::gsdml_case c = gsdml_cases::largest();
    config_workspace ws = gsdml_cases::make_workspace(c);
    const gsdml_result refused = gsdml_generate(ws, gsdml_cases::request(c));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.status.rfind("GSDML input data ", 0), 0u) << refused.status;
    EXPECT_TRUE(refused.doc.bytes.empty());
    const gsdml_result r = gsdml_build_document(ws, gsdml_cases::request(c));
    expect_valid(r);
    EXPECT_NE(r.doc.bytes.find("<ModuleItem ID=\"RK7300_MOD_ID_130\" ModuleIdentNumber=\"0x00000469\">"),
              std::string::npos);
    EXPECT_NE(r.doc.bytes.find("NNMEXT8_PLUS_MODE_ID"), std::string::npos);
    EXPECT_NE(r.doc.bytes.find("RK7300_MEXT6_AO_ID"), std::string::npos);
}

// Every area size either gives the whole document, byte for byte the one of
// the full areas, or fails naming what did not fit: a shortage never leaves a
// cut or overwritten fragment in a document that counts as made.
TEST(gsdml_document, any_shortage_of_room_fails_the_export)
{
    config_workspace ws = gsdml_cases::make_workspace(gsdml_cases::golden_cases()[2]);
    const gsdml_result full = generate(ws, u"room", true);
    ASSERT_TRUE(full.ok) << full.status;
    const size_t body = full.doc.bytes.size() - 3;
    size_t failures = 0;
    for (size_t area = 0; area <= body + 8; area += (area + 64 < body ? 211 : 1)) {
        config_workspace w = gsdml_cases::make_workspace(gsdml_cases::golden_cases()[2]);
        const gsdml_result r = generate(w, u"room", true, area);
        if (r.ok) {
            EXPECT_EQ(r.doc.bytes, full.doc.bytes) << "area " << area;
        } else {
            ++failures;
            EXPECT_EQ(r.status.rfind("GSDML out of room at ", 0), 0u) << r.status;
            EXPECT_TRUE(r.doc.bytes.empty());
            EXPECT_EQ(r.doc.xml_file_name, full.doc.xml_file_name);
        }
        if (area >= body) {
            EXPECT_TRUE(r.ok) << "area " << area << ": " << r.status;
        } else {
            EXPECT_FALSE(r.ok) << "area " << area;
        }
    }
    EXPECT_GT(failures, 0u);
}

TEST(gsdml_document, pid_variant_clamps_the_loop_count_in_the_workspace)
{
    config_workspace ws = gsdml_cases::make_workspace(gsdml_cases::golden_cases()[4]);
    ASSERT_EQ(ws.pid.count(), 12);
    ASSERT_TRUE(generate(ws).ok);
    EXPECT_EQ(ws.pid.count(), 8);

    config_workspace off = gsdml_cases::make_workspace(gsdml_cases::golden_cases()[4]);
    off.config.set_u8(CFG_PID_ENABLE, 0);
    const gsdml_result r = generate(off);
    expect_valid(r);
    EXPECT_EQ(off.pid.count(), 12);
    EXPECT_NE(r.doc.bytes.find("<ModuleItem ID=\"RK7300_AO_ID\""), std::string::npos);
    EXPECT_EQ(r.doc.bytes.find("RK8800_AQ_IN_ID"), std::string::npos);
    EXPECT_EQ(r.doc.bytes.find("PIDEN"), std::string::npos);
    EXPECT_EQ(r.doc.bytes.find("SV_Kp_Ki_KD"), std::string::npos);
}

TEST(gsdml_document, empty_name_still_gives_a_station_name)
{
    config_workspace ws = defaults();
    const gsdml_result r = generate(ws, u"");
    expect_valid(r);
    EXPECT_NE(r.doc.bytes.find("ImplementationType=\"rk7300 IO device\" DNS_CompatibleName=\"rk7300\""),
              std::string::npos);
    EXPECT_NE(r.doc.bytes.find("<Text TextId=\"RK7300_MO_ID\" Value=\"RK73XX-PN-\"/>"), std::string::npos);
    EXPECT_EQ(r.doc.xml_file_name, "GSDML-V2.35-QUARVEL--20240102.xml");
}

// Names from the image may hold anything a device or file put there.
TEST(gsdml_document, control_characters_and_broken_utf8_in_names_still_validate)
{
    config_workspace ws = defaults();
    modeltest::set_channel(ws, 0, {3, 1, 0, 0, 1, 1, std::string("t\x01" "a\tb\xC3(")});
    const net_module_entry e = cfg_net_module(ws.config, 0);
    e.set_type(7);
    e.set_name(std::string("n\x1F\xFF\xFE'"));
    const gsdml_result r = generate(ws, u"x\u0007y\u00E9");
    expect_valid(r);
    EXPECT_NE(r.doc.bytes.find("Value=\"t?a&#9;b?(\""), std::string::npos);
    EXPECT_NE(r.doc.bytes.find("DNS_CompatibleName=\"x-y\""), std::string::npos);
}

TEST(gsdml_file, written_under_the_data_folder_and_replaced_whole)
{
    testsupport::temp_dir dir;
    config_workspace ws = defaults();
    const gsdml_result r = generate(ws);
    ASSERT_TRUE(r.ok);
    const fs::path target = dir.path() / r.doc.xml_file_name;
    ASSERT_EQ(atomic_replace(target, "old", 3), 1);
    const gsdml_file_result f = gsdml_write_file(dir.path(), r.doc);
    ASSERT_TRUE(f.ok) << f.status;
    EXPECT_EQ(f.path, target);
    EXPECT_EQ(f.status, target.string() + " OK");
    std::string back;
    ASSERT_TRUE(read_file_bytes(target, &back));
    EXPECT_EQ(back, r.doc.bytes);
    EXPECT_EQ(back.substr(0, 3), "\xEF\xBB\xBF");
}

TEST(gsdml_file, failures_report_open_failed_and_write_nothing)
{
    testsupport::temp_dir dir;
    config_workspace ws = defaults();
    const gsdml_result r = generate(ws);
    ASSERT_TRUE(r.ok);
    const fs::path missing = dir.path() / "missing";
    EXPECT_EQ(gsdml_write_file(missing, r.doc).status, "GSDML Open Failed");
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_FALSE(gsdml_write_file({}, r.doc).ok);
    // A path past 259 characters is refused, not cut.
    // (Windows without long paths cannot make that folder either: then
    // only the refusal is checked.)
    const fs::path deep = dir.path() / std::string(250, 'd');
    std::error_code ec;
    const bool made = fs::create_directory(deep, ec);
    const gsdml_file_result f = gsdml_write_file(deep, r.doc);
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.status, "GSDML Open Failed");
    // Where the system can list that folder (Wine makes it, then cannot
    // open it again), nothing was written into it.
    std::error_code list_ec;
    const bool empty = fs::is_empty(deep, list_ec);
    if (made && !list_ec) {
        EXPECT_TRUE(empty);
    }
}

} // namespace
