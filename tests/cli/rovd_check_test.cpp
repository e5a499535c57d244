// rovd check on the files rovd export writes, and on copies the test breaks
// one rule at a time: each rule has a case that must fail with its line.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/files/files.h"
#include "tests/cli/rovd_program.h"
#include "tests/test_support.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

using testsupport::read_file;
using testsupport::write_file;

// The text with the first (or last) `from` replaced; the case fails when it
// is not there, so a change of the writers cannot make a case vacuous.
std::string replaced(std::string s, const std::string& from, const std::string& to, bool last = false)
{
    const size_t at = last ? s.rfind(from) : s.find(from);
    EXPECT_NE(at, std::string::npos) << "not in the file: " << from;
    if (at != std::string::npos)
        s.replace(at, from.size(), to);
    return s;
}

class RovdCheck : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new testsupport::temp_dir;
        const fs::path dev = write_dev(dir_->path() / "unit.dev", factory_workspace().config);
        const auto g = rovd({"export", "gsdml", dev.string(), "-o", (dir_->path() / "good").string()});
        const auto e = rovd({"export", "esi", dev.string(), "-o", (dir_->path() / "good").string(), "--name", "dev1"});
        ASSERT_EQ(g.status, 0) << g.err;
        ASSERT_EQ(e.status, 0) << e.err;
        for (const auto& f : fs::directory_iterator(dir_->path() / "good")) {
            const std::string n = f.path().filename().string();
            if (n.rfind("GSDML-", 0) == 0)
                gsdml_ = f.path();
            else if (n.rfind("QUARVEL-", 0) == 0)
                esi_ = f.path();
            else if (n.rfind("ESI-", 0) == 0)
                bin_ = f.path();
        }
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    // Writes the broken copies under a fresh folder and checks them.
    testsupport::program_result check(const std::vector<std::pair<std::string, std::string>>& files)
    {
        const fs::path d = dir_->path() / ("case" + std::to_string(++cases_));
        fs::create_directories(d);
        std::vector<std::string> args{"check"};
        for (const auto& [name, bytes] : files) {
            write_file(d / name, bytes);
            args.push_back((d / name).string());
        }
        return rovd(args);
    }

    static testsupport::temp_dir* dir_;
    static fs::path gsdml_, esi_, bin_;
    int cases_ = 0;
};
testsupport::temp_dir* RovdCheck::dir_ = nullptr;
fs::path RovdCheck::gsdml_, RovdCheck::esi_, RovdCheck::bin_;

struct broken_case {
    const char* rule;
    std::function<std::vector<std::pair<std::string, std::string>>(const std::string& gsdml, const std::string& esi,
                                                                   const std::string& bin)>
        make;
    const char* problem;
    bool needs_schemas = false;
};

std::string word_patched(std::string bin, size_t byte, uint8_t value)
{
    bin.at(byte) = static_cast<char>(value);
    return bin;
}

const char* const G = "GSDML-V2.35-QUARVEL-unit-20240102.xml";
const char* const E = "QUARVEL-dev1-001B-20240102.xml";
const char* const B = "ESI-dev1-001B.bin";

const broken_case CASES[] = {
    {"GSDML schema", [](auto& g, auto&, auto&) {
         return std::vector<std::pair<std::string, std::string>>{
             {G, replaced(g, "<DeviceIdentity ", "<DeviceIdentity Bogus=\"1\" ")}};
     }, "schema: ", true},
    {"GSDML unique IDs", [](auto& g, auto&, auto&) {
         return std::vector<std::pair<std::string, std::string>>{
             {G, replaced(g, "<ModuleItem ID=\"RK7300_DO_ID\"", "<ModuleItem ID=\"RK7300_DI_ID\"")}};
     }, "ID \"RK7300_DI_ID\" is given to a second <ModuleItem>"},
    {"GSDML module reference", [](auto& g, auto&, auto&) {
         return std::vector<std::pair<std::string, std::string>>{
             {G, replaced(g, "ModuleItemTarget=\"RK7300_AI_ID\"", "ModuleItemTarget=\"RK7300_XX_ID\"")}};
     }, "ModuleItemTarget \"RK7300_XX_ID\" names no <ModuleItem>"},
    {"GSDML text reference", [](auto& g, auto&, auto&) {
         return std::vector<std::pair<std::string, std::string>>{
             {G, replaced(g, "TextId=\"RK7300_SUB_DI_DATA\"", "TextId=\"NO_SUCH_TEXT\"")}};
     }, "TextId \"NO_SUCH_TEXT\" has no text in the primary language"},
    {"GSDML 1440 bytes per connection", [](auto& g, auto&, auto&) {
         return std::vector<std::pair<std::string, std::string>>{
             {G, replaced(g, "Length=\"8\" UseAsBits=\"true\" TextId=\"RK7300_SUB_AI_DATA\"",
                          "Length=\"1500\" UseAsBits=\"true\" TextId=\"RK7300_SUB_AI_DATA\"")}};
     }, "input data of one connection is 15"},
    {"GSDML file name date", [](auto& g, auto&, auto&) {
         return std::vector<std::pair<std::string, std::string>>{{"GSDML-V2.35-QUARVEL-unit-20241302.xml", g}};
     }, "file name: 20241302 is no date"},
    {"GSDML file name version", [](auto& g, auto&, auto&) {
         return std::vector<std::pair<std::string, std::string>>{{"GSDML-V2.36-QUARVEL-unit-20240102.xml", g}};
     }, "file name says version V2.36, the document's schema is V2.35"},
    {"GSDML file name shape", [](auto& g, auto&, auto&) {
         return std::vector<std::pair<std::string, std::string>>{{"GSDML-V2.35-QUARVEL--20240102.xml", g}};
     }, "file name is not GSDML-V<version>"},
    {"XML well-formed", [](auto& g, auto&, auto&) {
         return std::vector<std::pair<std::string, std::string>>{{G, g.substr(0, g.size() / 2)}};
     }, "not well-formed XML"},
    {"XML document type", [](auto& g, auto&, auto&) {
         return std::vector<std::pair<std::string, std::string>>{
             {G, replaced(g, "<ISO15745Profile", "<!DOCTYPE x [<!ENTITY a \"aa\">]><ISO15745Profile")}};
     }, "has a document type declaration"},
    {"ESI schema", [](auto&, auto& e, auto&) {
         return std::vector<std::pair<std::string, std::string>>{{E, replaced(e, "<GroupType>", "<Bogus/><GroupType>")}};
     }, "schema: ", true},
    {"ESI unique object indexes", [](auto&, auto& e, auto&) {
         return std::vector<std::pair<std::string, std::string>>{
             {E, replaced(e, "<Index>#x1001</Index>", "<Index>#x1000</Index>")}};
     }, "object #x1000 is defined twice"},
    {"ESI unique data type names", [](auto&, auto& e, auto&) {
         return std::vector<std::pair<std::string, std::string>>{
             {E, replaced(e, "<Name>DT1C00</Name>", "<Name>DT1018</Name>")}};
     }, "data type DT1018 is defined twice"},
    {"ESI data type reference", [](auto&, auto& e, auto&) {
         return std::vector<std::pair<std::string, std::string>>{{E, replaced(e, "<Type>UDINT</Type>", "<Type>NOPE</Type>")}};
     }, "data type \"NOPE\" is not defined"},
    {"ESI sync manager reference", [](auto&, auto& e, auto&) {
         return std::vector<std::pair<std::string, std::string>>{
             {E, replaced(e, "<TxPdo Mandatory=\"true\" Fixed=\"true\" Sm=\"3\">",
                          "<TxPdo Mandatory=\"true\" Fixed=\"true\" Sm=\"7\">")}};
     }, "TxPdo names sync manager 7 of 4"},
    {"ESI group reference", [](auto&, auto& e, auto&) {
         return std::vector<std::pair<std::string, std::string>>{
             {E, replaced(e, "<GroupType>IO Module</GroupType>", "<GroupType>Other</GroupType>")}};
     }, "group \"Other\" is not defined"},
    {"EEPROM at least 0x41 words", [](auto&, auto&, auto& b) {
         return std::vector<std::pair<std::string, std::string>>{{B, b.substr(0, 0x80)}};
     }, "EEPROM image has 64 words, fewer than 0x41"},
    {"EEPROM checksum", [](auto&, auto&, auto& b) {
         return std::vector<std::pair<std::string, std::string>>{{B, word_patched(b, 0, static_cast<uint8_t>(b[0] ^ 1))}};
     }, "EEPROM checksum over words 0-6 is"},
    {"EEPROM chain ends with 0xFFFF", [](auto&, auto&, auto& b) {
         return std::vector<std::pair<std::string, std::string>>{{B, b.substr(0, b.size() - 2)}};
     }, "category chain does not end with 0xFFFF inside the image"},
    {"EEPROM categories inside the image", [](auto&, auto&, auto& b) {
         return std::vector<std::pair<std::string, std::string>>{{B, word_patched(b, 0x83, 0x7F)}};
     }, "passes the image's end"},
    {"EEPROM vendor against the ESI", [](auto&, auto& e, auto& b) {
         return std::vector<std::pair<std::string, std::string>>{{E, e}, {B, word_patched(b, 0x10, 0x77)}};
     }, "EEPROM vendor 0x"},
    {"EEPROM product code against the ESI", [](auto&, auto& e, auto& b) {
         return std::vector<std::pair<std::string, std::string>>{{E, e}, {B, word_patched(b, 0x14, 0x77)}};
     }, "EEPROM product code 0x"},
    {"EEPROM revision against the ESI", [](auto&, auto& e, auto& b) {
         return std::vector<std::pair<std::string, std::string>>{{E, e}, {B, word_patched(b, 0x18, 0x77)}};
     }, "EEPROM revision 0x"},
    {"EEPROM PDO entries against the ESI", [](auto&, auto& e, auto& b) {
         const size_t pdo = e.find("<TxPdo");
         std::string x = e;
         x.replace(x.find("<SubIndex>1</SubIndex>", pdo), 22, "<SubIndex>9</SubIndex>");
         return std::vector<std::pair<std::string, std::string>>{{E, x}, {B, b}};
     }, "TxPdo 0x1A00: its entries differ between the EEPROM and the ESI"},
    {"EEPROM sync manager sizes against the ESI", [](auto&, auto& e, auto& b) {
         return std::vector<std::pair<std::string, std::string>>{
             {E, replaced(e, "StartAddress=\"#x1500\"", "StartAddress=\"#x1600\"")}, {B, b}};
     }, "sync manager 3: EEPROM start 0x1500"},
};

TEST_F(RovdCheck, WhatRovdExportWritesPasses)
{
    const auto r = rovd({"check", gsdml_.string(), esi_.string(), bin_.string()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(RovdCheck, EachBrokenRuleIsOneLineAndExitStatusOne)
{
    const std::string g = read_file(gsdml_), e = read_file(esi_), b = read_file(bin_);
    const bool schemas = !testsupport::schema_dir().empty();
    for (const broken_case& c : CASES) {
        SCOPED_TRACE(c.rule);
        if (c.needs_schemas && !schemas) {
            std::cout << "[ SKIPPED  ] " << c.rule << ": no schemas\n";
            continue;
        }
        const auto r = check(c.make(g, e, b));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.out.find(c.problem), std::string::npos) << r.out << r.err;
    }
}

TEST_F(RovdCheck, AnEepromImageFindsItsEsiBesideIt)
{
    // Only the image is named; its ESI lies beside it under its own name.
    const auto r = rovd({"check", bin_.string(), "--json"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "{\"ok\": true, \"problems\": [\n]}\n");
    EXPECT_EQ(r.err.find("no ESI found"), std::string::npos) << r.err;
}

} // namespace
} // namespace clitest
