// The description exports behind the PROFINET-IO page's buttons, driven
// headless through the real main dialog: the files they leave in the data
// folder, the status texts, the .dev save and the generation thread.
#include <atomic>
#include <cctype>
#include <future>
#include <thread>

#include "export/model/esi_model.h"
#include "config/dev_file.h"
#include "tests/frontend/export_fixture.h"

namespace exptest {
namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";

fs::path gsdml_schema() { return testsupport::schema_dir() / "gsdml" / "GSDML-DeviceProfile-v2.35.xsd"; }
fs::path esi_schema() { return testsupport::schema_dir() / "esi" / "EtherCATInfo.xsd"; }

void expect_valid(const fs::path& xsd, const fs::path& file)
{
    if (testsupport::schema_dir().empty() || !fs::exists(xsd)) {
        std::printf("schema check skipped: %s absent\n", xsd.string().c_str());
        return;
    }
    std::string log;
    const int rc = testsupport::xmllint_validate(xsd, file, &log);
    if (rc == -1) {
        std::printf("schema check skipped: xmllint missing\n");
        return;
    }
    EXPECT_EQ(rc, 0) << file << "\n" << log;
}

// The four capital hexadecimal digits between `head` and `tail` of a file
// name, or "" when the name has not that form.
std::string code_in(const std::string& name, std::string_view head, std::string_view tail)
{
    if (name.size() != head.size() + 4 + tail.size() || name.compare(0, head.size(), head) != 0 ||
        name.compare(head.size() + 4, tail.size(), tail) != 0)
        return {};
    const std::string code = name.substr(head.size(), 4);
    for (char ch : code)
        if (!std::isdigit(static_cast<unsigned char>(ch)) && (ch < 'A' || ch > 'F'))
            return {};
    return code;
}

bool ends_with(const std::string& s, std::string_view tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

using GsdmlExport = export_fixture;
using EsiExport = export_fixture;

// ---------------------------------------------------------------- GSDML

TEST_F(GsdmlExport, ButtonStoresThePagesWritesAValidFileAndItsDev)
{
    // Typed into the page, not yet stored: the export must store first.
    page_->grid()->set_text(6, 1, "3"); // "数字输入数量"
    set_rtu_rows({rtu_row("meter")});
    page_->set_check(PIO_ID_MODBUS_MODULE_CHECK, 1);

    ASSERT_TRUE(pdrv_->shown(PIO_ID_GSDML_BUTTON));
    ASSERT_TRUE(pdrv_->click(PIO_ID_GSDML_BUTTON));

    const auto xml = files(".xml");
    ASSERT_EQ(xml.size(), 1u);
    const std::string name = xml[0].filename().string();
    // One RTU channel: the name carries the time code before the date.
    const std::string code = code_in(name, "GSDML-V2.35-QUARVEL-dev1-", "-20240102.xml");
    ASSERT_FALSE(code.empty()) << name;
    EXPECT_EQ(page_->status_text(), xml[0].string() + " OK");

    const std::string doc = read(xml[0]);
    ASSERT_EQ(doc.substr(0, 3), BOM);
    EXPECT_EQ(doc.substr(3, 5), "<?xml");
    EXPECT_NE(doc.find("DNS_CompatibleName=\"dev1\""), std::string::npos);
    EXPECT_NE(doc.find("\"RK7300_MOD_ID_1\""), std::string::npos) << "the unstored RTU row reached the document";
    EXPECT_NE(doc.find("\"RK7300_MODDIS_ID\""), std::string::npos) << "check box 1144 was read";
    keep(xml[0]);
    expect_valid(gsdml_schema(), xml[0]);

    // The .dev file carries the coded name and the image as stored.
    const fs::path dev = data_.path() / ("dev1-" + code + ".dev");
    device_config saved{};
    ASSERT_EQ(dev_file_read(dev, &saved), dev_read_result::ok) << dev;
    EXPECT_EQ(saved.raw, dlg().config().raw);
    EXPECT_EQ(cfg_profi_io(saved).u8(PIO_DI_COUNT), 3);
    EXPECT_EQ(cfg_profi_io(saved).u16(PIO_RTU_COUNT), 1);
}

TEST_F(GsdmlExport, WithoutExpansionsNamesCarryNoCodeAndTheCheckBoxAloneAddsNothing)
{
    page_->set_check(PIO_ID_MODBUS_MODULE_CHECK, 1); // no RTU channel: no MODDIS module
    ASSERT_TRUE(pdrv_->click(PIO_ID_GSDML_BUTTON));
    const fs::path xml = data_.path() / "GSDML-V2.35-QUARVEL-dev1-20240102.xml";
    ASSERT_TRUE(fs::exists(xml)) << page_->status_text();
    EXPECT_EQ(page_->status_text(), xml.string() + " OK");
    EXPECT_EQ(read(xml).find("RK7300_MODDIS_ID"), std::string::npos);
    EXPECT_TRUE(fs::exists(data_.path() / "dev1.dev"));
    expect_valid(gsdml_schema(), xml);
}

TEST_F(GsdmlExport, AnExistingFileIsReplacedWhole)
{
    const fs::path xml = data_.path() / "GSDML-V2.35-QUARVEL-dev1-20240102.xml";
    const std::string old(4 << 20, 'x'); // longer than any document of this image
    ASSERT_EQ(atomic_replace(xml, old.data(), old.size()), 1);
    ASSERT_TRUE(pdrv_->click(PIO_ID_GSDML_BUTTON));
    const std::string doc = read(xml);
    EXPECT_LT(doc.size(), old.size());
    EXPECT_TRUE(ends_with(doc, "</ISO15745Profile>\r\n") || ends_with(doc, "</ISO15745Profile>")) << doc.substr(doc.size() - 40);
    EXPECT_EQ(doc.find('x' + std::string(16, 'x')), std::string::npos);
}

// Every failure shows its own text, never "OK", leaves no description, and
// the .dev file is still saved.
TEST_F(GsdmlExport, FailuresNameTheirCauseAndStillSaveTheDev)
{
    struct failure {
        const char* what;
        std::vector<rtu_row_texts> rows;
        bool block_xml_path; // a folder stands where the file goes
        std::string status;  // expected text
    };
    const std::vector<failure> cases = {
        {"channel of length 0", {rtu_row("ok"), rtu_row("zero", "0")}, false,
         "GSDML RTU channel 2 (zero) data length 0 not in 1..65535"},
        {"file cannot be replaced", {}, true, "GSDML Open Failed"},
        // One channel of 1000 registers: a 2000-byte module, always plugged.
        {"frames over IOConfigData", {rtu_row("big", "1000")}, false, "GSDML input data 2022 bytes exceeds 1440"},
    };
    for (const failure& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(data_.path());
        fs::create_directories(data_.path());
        set_rtu_rows(c.rows);
        const fs::path xml = data_.path() / "GSDML-V2.35-QUARVEL-dev1-20240102.xml";
        if (c.block_xml_path)
            fs::create_directory(xml);

        ASSERT_TRUE(pdrv_->click(PIO_ID_GSDML_BUTTON));
        EXPECT_EQ(page_->status_text(), c.status);
        EXPECT_TRUE(files(".xml").empty());
        const auto dev = files(".dev");
        ASSERT_EQ(dev.size(), 1u);
        device_config saved{};
        ASSERT_EQ(dev_file_read(dev[0], &saved), dev_read_result::ok);
        EXPECT_EQ(saved.raw, dlg().config().raw);
        EXPECT_EQ(cfg_profi_io(saved).u16(PIO_RTU_COUNT), c.rows.size());
    }
}

// ---------------------------------------------------------------- EtherCAT

TEST_F(EsiExport, HiddenButtonGenerationWritesTheImageAndAValidDescription)
{
    EXPECT_FALSE(pdrv_->shown(PIO_ID_ESI_BUTTON));
    EXPECT_FALSE(pdrv_->click(PIO_ID_ESI_BUTTON)) << "a user cannot reach the hidden button";
    set_rtu_rows({rtu_row("a&b"), rtu_row("c<d", "4", "COM2")});

    page_->on_esi_button(); // what the button's message-map entry runs
    EXPECT_EQ(page_->status_text(), "XML start...");
    ASSERT_TRUE(wait_esi_done());

    const auto bin = files(".bin"), xml = files(".xml");
    ASSERT_EQ(bin.size(), 1u);
    ASSERT_EQ(xml.size(), 1u);
    const std::string code = code_in(bin[0].filename().string(), "ESI-dev1-", ".bin");
    ASSERT_FALSE(code.empty()) << bin[0];
    EXPECT_EQ(xml[0].filename().string(), "QUARVEL-dev1-" + code + "-20240102.xml");
    EXPECT_EQ(page_->status_text(), xml[0].string() + " OK");

    const esi_product_id id = esi_make_product_code(dlg().config());
    EXPECT_EQ(code, c_format("%04X", id.esi_config_crc));
    EXPECT_EQ(page_->esi_model_name, id.esi_model_name);
    EXPECT_EQ(page_->esi_product_code, id.esi_product_code);

    const std::string img = read(bin[0]);
    ASSERT_GT(img.size(), 0x82u);
    EXPECT_EQ(uint8_t(img[0]), 0x05);
    EXPECT_EQ(uint8_t(img[1]), 0x04);
    EXPECT_EQ(uint8_t(img[0x0E]), 0x3D);
    EXPECT_EQ(img.substr(img.size() - 2), "\xFF\xFF") << "the image ends with its end marker";

    const std::string doc = read(xml[0]);
    ASSERT_EQ(doc.substr(0, 3), BOM);
    EXPECT_NE(doc.find("a&amp;b"), std::string::npos);
    keep(bin[0]);
    keep(xml[0]);
    expect_valid(esi_schema(), xml[0]);
}

// Rows copied by "新加" and rows without a name: the description names each
// status and disable bit once, numbering the repeats, and is written as OK.
TEST_F(EsiExport, RepeatedAndEmptyRowNamesGiveAValidDescription)
{
    set_rtu_rows({rtu_row("meter"), rtu_row("meter"), rtu_row(""), rtu_row("")});
    ASSERT_EQ(start_esi_export(*page_), 1);
    ASSERT_TRUE(wait_esi_done());
    const auto xml = files(".xml");
    ASSERT_EQ(xml.size(), 1u);
    EXPECT_EQ(page_->status_text(), xml[0].string() + " OK");
    const std::string doc = read(xml[0]);
    for (const char* name : {"<Name>RTU-status-meter</Name>", "<Name>RTU-status-meter-2</Name>",
                             "<Name>RTU-status-</Name>", "<Name>RTU-status--4</Name>",
                             "<Name>RTU-Disable-meter-2</Name>", "<Name>RTU-Disable--4</Name>"})
        EXPECT_NE(doc.find(name), std::string::npos) << name;
    keep(xml[0]);
    expect_valid(esi_schema(), xml[0]);
}

// A generation works on what the page showed at the click; a click while it
// runs starts nothing, one after it ends starts the next.
TEST_F(EsiExport, OneGenerationAtATimeOnTheSnapshotOfTheClick)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> gate_runs{0};
    dlg().workers().esi_gate = [&gate_runs, released] {
        ++gate_runs;
        released.wait_for(std::chrono::seconds(5));
    };

    ASSERT_EQ(start_esi_export(*page_), 1);
    ASSERT_TRUE(pump_until([&] { return gate_runs.load() == 1; }));
    page_->set_text(PIO_ID_NAME_EDIT, "later");
    page_->status_printf("%s", "unchanged");
    EXPECT_EQ(start_esi_export(*page_), 0);
    page_->on_esi_button();
    EXPECT_EQ(page_->status_text(), "unchanged") << "a refused click writes nothing";
    EXPECT_EQ(dlg().workers().esi_export.state.load(), WORKER_RUNNING);

    release.set_value();
    ASSERT_TRUE(wait_esi_done());
    EXPECT_EQ(gate_runs.load(), 1);
    ASSERT_EQ(files(".bin").size(), 1u);
    EXPECT_EQ(files(".bin")[0].filename().string().rfind("ESI-dev1-", 0), 0u);

    ASSERT_EQ(start_esi_export(*page_), 1);
    ASSERT_TRUE(wait_esi_done());
    EXPECT_EQ(gate_runs.load(), 2);
    EXPECT_EQ(files(".bin").size(), 2u);
    EXPECT_EQ(files(".xml").size(), 2u);
}

TEST_F(EsiExport, ClosingTheWindowWaitsForARunningGeneration)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> entered{false};
    dlg().workers().esi_gate = [&entered, released] {
        entered = true;
        released.wait_for(std::chrono::seconds(5));
    };
    ASSERT_EQ(start_esi_export(*page_), 1);
    ASSERT_TRUE(pump_until([&] { return entered.load(); }));

    std::thread releaser([&release] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        release.set_value();
    });
    const auto t0 = std::chrono::steady_clock::now();
    dlg().on_close(); // the page goes with the dialog; its posts are dropped
    const auto waited = std::chrono::steady_clock::now() - t0;
    releaser.join();

    EXPECT_GE(waited, std::chrono::milliseconds(150));
    EXPECT_FALSE(dlg().workers().esi_export.thread.joinable());
    EXPECT_EQ(dlg().workers().esi_export.state.load(), WORKER_ENDED);
    close_dialog();
    EXPECT_EQ(files(".xml").size(), 1u) << "the generation still completes";
}

TEST_F(EsiExport, FailuresWriteNoDescriptionShownAsOk)
{
    struct failure {
        const char* what;
        int rtu_rows;       // H03 channels
        const char* count;  // their register count
        const char* block;  // ".bin" / ".xml": a folder stands where that file goes
        std::string status; // expected text ("" : a path of the .bin and " OK" is not the last text)
        size_t bins, xmls;  // files left
    };
    const std::vector<failure> cases = {
        {"image cannot be replaced", 0, "2", ".bin", "BIN Open Failed", 0, 0},
        {"description cannot be replaced", 0, "2", ".xml", "XML Open Failed", 1, 0},
        // 1200 entries of 8 bytes each: over the EEPROM's 8192 bytes.
        {"image over the EEPROM size", 10, "120", nullptr, "ESI Failed: EEPROM image needs ", 0, 0},
    };
    for (const failure& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(data_.path());
        fs::create_directories(data_.path());
        std::vector<rtu_row_texts> rows;
        for (int i = 0; i < c.rtu_rows; ++i)
            rows.push_back(rtu_row(c_format("ch%d", i), c.count));
        set_rtu_rows(rows);
        if (c.block) {
            page_->store_config();
            const uint16_t crc = esi_make_product_code(dlg().config()).esi_config_crc;
            const std::string name = std::string(c.block) == ".bin" ? esi_sii_file_name("dev1", crc)
                                                                    : esi_xml_file_name("dev1", crc, {2024, 1, 2});
            fs::create_directory(data_.path() / name);
        }
        ASSERT_EQ(start_esi_export(*page_), 1);
        ASSERT_TRUE(wait_esi_done());
        EXPECT_EQ(page_->status_text().rfind(c.status, 0), 0u) << page_->status_text();
        if (!c.block) {
            EXPECT_TRUE(ends_with(page_->status_text(), " bytes, the EEPROM holds 8192")) << page_->status_text();
        }
        EXPECT_FALSE(ends_with(page_->status_text(), " OK"));
        EXPECT_EQ(files(".bin").size(), c.bins);
        EXPECT_EQ(files(".xml").size(), c.xmls);
    }
}

} // namespace
} // namespace exptest
