// The PDF beside a site record: pdftotext of it holds each role's line,
// the outcome counts and the record's digest, in the run's language; a
// record of 200 roles takes several pages, each with the column titles at
// its top, in either language.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/cli_site_record.h"
#include "cli/cli_text.h"
#include "tests/cli/device_frames.h"
#include "tests/cli/rovd_program.h"
#include "tests/link/link_sim_fixture.h"
#include "tests/sim/sim_fleet.h"
#include "tests/spawned_program.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

const fs::path PDFTOTEXT = "/usr/bin/pdftotext";

// What a run in each language shows: the column title that stands on every
// page, the words of a completed role and of the counts, and the digest's
// label. English is the record's own words; Chinese comes from the
// catalogue and must stand in the PDF as characters (not boxes, not
// question marks), which needs the CJK face embedded.
struct pdf_language {
    const char* lang;
    const char* heading;
    const char* completed;
    const char* counts_of_two;
    const char* counts_of_200;
    const char* digest_label;
    const char* step_line; // the settings step of a completed role
};
const pdf_language LANGUAGES[] = {
    {"en", "settings CRC", "completed", "roles 2, completed 2, failed 0", "roles 200, completed 200",
     "digest (SHA-256)", "settings done ("},
    {"zh", "配置 CRC", "完成", "角色数 2, 完成 2, 失败 0", "角色数 200, 完成 200", "摘要 (SHA-256)",
     "配置 已做完 ("},
};

std::string pdf_text(const fs::path& pdf, const fs::path& out, int page = 0)
{
    std::vector<std::string> args{PDFTOTEXT.string(), "-layout", "-enc", "UTF-8"};
    if (page > 0)
        args.insert(args.end(), {"-f", std::to_string(page), "-l", std::to_string(page)});
    args.insert(args.end(), {pdf.string(), out.string()});
    const auto t = testsupport::run_program(args);
    EXPECT_EQ(t.status, 0) << t.err;
    return testsupport::read_file(out);
}

// The language the in-process drawing uses, put back to English after.
struct display_language {
    explicit display_language(const char* lang)
    {
        const char* argv[] = {"rovd", "--lang", lang};
        choose_display_language(3, argv);
    }
    ~display_language()
    {
        const char* argv[] = {"rovd", "--lang", "en"};
        choose_display_language(3, argv);
    }
};

TEST(SiteRecordPdf, HoldsEachRolesLineTheCountsAndTheDigestInTheRunsLanguage)
{
    if (!fs::exists(PDFTOTEXT))
        GTEST_SKIP() << "no pdftotext here (poppler-utils)";
    // A Chinese name as the plan gives it: it stands in the fields changed.
    const std::string names[] = {"泵站-0", "pump-1"};
    for (const pdf_language& lang : LANGUAGES) {
        SCOPED_TRACE(lang.lang);
        testsupport::temp_dir dir;
        sim::fleet devices;
        ASSERT_TRUE(devices.start(linktest::current_test_key(), 2)) << "no loopback addresses free";
        const fs::path site = dir.path() / "site";
        fs::create_directories(site);
        write_dev(site / "template.dev", factory_workspace().config);
        std::string plan = "address,role,basic.device_name\n";
        for (size_t i = 0; i < 2; ++i) {
            devices[i].dev.edit([](sim::device_state& st) {
                st.image = bytes_of(factory_workspace().config);
                st.version = "RK7300 V2.0.0";
            });
            plan += devices[i].address + ",pump-" + std::to_string(i) + "," + names[i] + "\n";
        }
        std::ofstream(site / "plan.csv", std::ios::binary) << plan;
        const auto r = rovd({"site", "commission", path_utf8(site), "--yes", "--lang", lang.lang});
        ASSERT_EQ(r.status, 0) << r.err << r.out;
        fs::path json, pdf;
        for (const auto& e : fs::directory_iterator(site / "records"))
            (e.path().extension() == ".pdf" ? pdf : json) = e.path();
        ASSERT_FALSE(pdf.empty()) << r.err;
        EXPECT_EQ(pdf.stem(), json.stem());
        json_value doc;
        std::string why;
        size_t line = 0;
        ASSERT_TRUE(json_parse(testsupport::read_file(json), &doc, &why, &line)) << why;
        const std::string text = pdf_text(pdf, dir.path() / "t.txt");
        for (size_t i = 0; i < 2; ++i) {
            std::istringstream in(text);
            bool found = false;
            for (std::string l; std::getline(in, l);)
                found = found || (l.find("pump-" + std::to_string(i) + " ") != std::string::npos &&
                                  l.find(devices[i].address) != std::string::npos &&
                                  l.find(lang.completed) != std::string::npos);
            EXPECT_TRUE(found) << "pump-" << i << " in:\n" << text;
            EXPECT_NE(text.find("basic.device_name: ") , std::string::npos) << text;
            EXPECT_NE(text.find("-> " + names[i]), std::string::npos) << text;
        }
        EXPECT_NE(text.find(lang.heading), std::string::npos) << text;
        EXPECT_NE(text.find(lang.step_line), std::string::npos) << text;
        EXPECT_NE(text.find(lang.counts_of_two), std::string::npos) << text;
        EXPECT_NE(text.find(lang.digest_label), std::string::npos) << text;
        // The digest may be broken over two lines by the page width: compare
        // the text without its blanks.
        std::string packed;
        for (char c : text)
            if (c != ' ' && c != '\n')
                packed += c;
        EXPECT_NE(packed.find(doc.find("digest")->text), std::string::npos) << text;
    }
}

TEST(SiteRecordPdf, TwoHundredRolesPaginateWithTheHeadingOnEveryPage)
{
    if (!fs::exists(PDFTOTEXT))
        GTEST_SKIP() << "no pdftotext here (poppler-utils)";
    for (const pdf_language& lang : LANGUAGES) {
        SCOPED_TRACE(lang.lang);
        const display_language shown(lang.lang);
        testsupport::temp_dir dir;
        site_plan plan;
        plan.file = dir.path() / "plan.csv";
        plan.folder = dir.path();
        plan.roles.resize(200);
        site_survey s;
        for (size_t i = 0; i < plan.roles.size(); ++i) {
            plan.roles[i].role = "role-" + std::to_string(i);
            plan.roles[i].line = i + 2;
            role_result r;
            r.plan = &plan.roles[i];
            r.address = "127.0.1." + std::to_string(i % 250);
            r.crc_before = "1234";
            r.crc_after = "ABCD";
            r.steps.push_back({"settings", step_state::done, "written and verified", 0.5, {}});
            r.completed = true;
            s.roles.push_back(std::move(r));
        }
        const site_record_run run(plan, "commission", false);
        const json_value doc = run.document(s, false, std::time(nullptr));
        const fs::path pdf = dir.path() / "r.pdf";
        ASSERT_TRUE(write_site_record_pdf(pdf, doc));
        const std::string all = pdf_text(pdf, dir.path() / "all.txt");
        const size_t pages = static_cast<size_t>(std::count(all.begin(), all.end(), '\f'));
        EXPECT_GE(pages, 3u) << "200 roles with a step line each take more than two A4 pages";
        for (int p = 1; p <= static_cast<int>(pages); ++p) {
            SCOPED_TRACE(p);
            const std::string page = pdf_text(pdf, dir.path() / "page.txt", p);
            const size_t first_line_end = page.find('\n', page.find_first_not_of(" \n"));
            const std::string heading_area = p == 1 ? page : page.substr(0, first_line_end);
            EXPECT_NE(heading_area.find(lang.heading), std::string::npos) << page.substr(0, 300);
        }
        EXPECT_NE(all.find("role-199 "), std::string::npos);
        EXPECT_NE(all.find(lang.counts_of_200), std::string::npos);
        EXPECT_NE(all.find(lang.step_line), std::string::npos);
    }
}

} // namespace
} // namespace clitest
