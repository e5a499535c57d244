// rovd export writes the same files, byte for byte and under the same
// names, as the PROFINET-IO page's buttons do for the same image: the
// window exports first, then the real rovd program exports the .dev the
// window saved, at the same generation time.
#include "config/dev_file.h"
#include "platform/files/files.h"
#include "tests/frontend/export_fixture.h"

namespace exptest {
namespace {

class CliExport : public export_fixture {
protected:
    // The page's name field is "dev1" and its clock start_time().
    static testsupport::program_result rovd_export(const char* format, const fs::path& dev, const fs::path& out)
    {
        std::vector<std::string> argv{ROVD_CLI_PROGRAM, "export", format, dev.string(), "-o", out.string(), "--name", "dev1"};
        // Without the schemas the export's check could not validate and fails.
        if (testsupport::schema_dir().empty())
            argv.push_back("--no-validate");
        return testsupport::run_program(argv,
            {"SOURCE_DATE_EPOCH=" + std::to_string(static_cast<long long>(start_time())),
             "ROVD_SCHEMA_DIR=" + testsupport::schema_dir().string()},
            std::chrono::seconds(120));
    }
    // rovd's list of written files is text for a person: one path a line,
    // shown as the user would type it (a Windows path's backslashes single).
    static std::vector<std::string> lines(const std::string& out)
    {
        std::vector<std::string> v;
        size_t start = 0;
        for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
            v.push_back(out.substr(start, end - start - (end > start && out[end - 1] == '\r' ? 1 : 0)));
        if (start < out.size())
            v.push_back(out.substr(start) + " (no line end)");
        return v;
    }
    static std::string shown(const fs::path& p) { return path_utf8(p); }
};

TEST_F(CliExport, GsdmlAndEsiAreByteIdenticalToTheWindowsExport)
{
    // Expansions make the GSDML name carry the time code, so the clock counts.
    set_rtu_rows({rtu_row("meter"), rtu_row("pump", "4", "COM2")});
    ASSERT_TRUE(pdrv_->click(PIO_ID_GSDML_BUTTON));
    const auto window_xml = files(".xml");
    const auto window_dev = files(".dev");
    ASSERT_EQ(window_xml.size(), 1u) << page_->status_text();
    ASSERT_EQ(window_dev.size(), 1u);

    testsupport::temp_dir out;
    const auto g = rovd_export("gsdml", window_dev[0], out.path() / "gsdml");
    ASSERT_EQ(g.status, 0) << g.out << g.err;
    const fs::path cli_xml = out.path() / "gsdml" / window_xml[0].filename();
    const fs::path cli_dev = out.path() / "gsdml" / window_dev[0].filename();
    EXPECT_EQ(lines(g.out), (std::vector<std::string>{shown(cli_xml), shown(cli_dev)}));
    EXPECT_EQ(read(cli_xml), read(window_xml[0]));
    EXPECT_EQ(read(cli_dev), read(window_dev[0]));

    page_->on_esi_button(); // what the hidden button's message-map entry runs
    ASSERT_TRUE(wait_esi_done());
    const auto window_bin = files(".bin");
    ASSERT_EQ(window_bin.size(), 1u) << page_->status_text();
    fs::path window_esi;
    for (const fs::path& p : files(".xml"))
        if (p.filename().string().rfind("QUARVEL-", 0) == 0)
            window_esi = p;
    ASSERT_FALSE(window_esi.empty());

    const auto e = rovd_export("esi", window_dev[0], out.path() / "esi");
    ASSERT_EQ(e.status, 0) << e.out << e.err;
    const fs::path cli_bin = out.path() / "esi" / window_bin[0].filename();
    const fs::path cli_esi = out.path() / "esi" / window_esi.filename();
    EXPECT_EQ(lines(e.out), (std::vector<std::string>{shown(cli_bin), shown(cli_esi)}));
    EXPECT_EQ(read(cli_bin), read(window_bin[0]));
    EXPECT_EQ(read(cli_esi), read(window_esi));
}

} // namespace
} // namespace exptest
