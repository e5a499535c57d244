// rovd check on the files rovd export writes, and on copies the test breaks
// one rule at a time: each rule has a case that must fail with its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>

#include "platform/files/files.h"
#include "tests/cli/rovd_program.h"
#include "tests/system_support.h"
#include "tests/test_support.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

using testsupport::read_file;
using testsupport::write_file;

// Without the schemas a check or export validates nothing and so fails;
// the rules beyond the schema are then checked alone.
std::vector<std::string> without_schemas_too(std::vector<std::string> args)
{
    // No schema folder means validation cannot pass, so --no-validate is added and only the rules
    // beyond the schema are left to decide the verdict.
    if (testsupport::schema_dir().empty())
        args.push_back("--no-validate");
    return args;
}

// The ASCII text (after a UTF-8 byte-order mark) in UTF-16LE with its
// byte-order mark, its declaration saying so.
std::string utf16le(std::string s)
{
    // The UTF-8 byte-order mark is removed because the output gets the UTF-16 one instead.
    if (s.rfind("\xEF\xBB\xBF", 0) == 0)
        s.erase(0, 3);
    // Only a declaration in the first 100 bytes is rewritten; 16 is the length of
    // encoding="UTF-8", which is replaced whole.
    const size_t enc = s.find("encoding=\"UTF-8\"");
    if (enc != std::string::npos && enc < 100)
        s.replace(enc, 16, "encoding=\"UTF-16\"");
    // FF FE is the UTF-16LE byte-order mark.
    std::string out = "\xFF\xFE";
    // Each byte becomes one byte plus a zero byte, which is UTF-16LE only for ASCII input; the
    // test at 904 checks that before it converts.
    for (unsigned char c : s) {
        out += static_cast<char>(c);
        out += '\0';
    }
    return out;
}

// The text with the first (or last) `from` replaced; the case fails when it
// is not there, so a change of the writers cannot make a case vacuous.
std::string replaced(std::string s, const std::string& from, const std::string& to, bool last = false)
{
    // When the text is missing, the failure is recorded and the string comes back unchanged, so
    // the case still runs but the test fails.
    const size_t at = last ? s.rfind(from) : s.find(from);
    EXPECT_NE(at, std::string::npos) << "not in the file: " << from;
    if (at != std::string::npos)
        s.replace(at, from.size(), to);
    return s;
}

// The good files are exported once per suite into a shared folder; each case then writes broken
// copies beside them and runs rovd check on those.
class RovdCheck : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Allocated because it is shared by every test of the suite and must live from
        // SetUpTestSuite until TearDownTestSuite deletes it.
        dir_ = new testsupport::temp_dir;
        const fs::path dev = write_dev(dir_->path() / "unit.dev", factory_workspace().config);
        // Both exports write into the same "good" folder; the ESI export is named dev1, which
        // gives the ESI file names matched below.
        const auto g = rovd(without_schemas_too({"export", "gsdml", dev.string(), "-o", (dir_->path() / "good").string()}));
        const auto e = rovd(without_schemas_too(
            {"export", "esi", dev.string(), "-o", (dir_->path() / "good").string(), "--name", "dev1"}));
        ASSERT_EQ(g.status, 0) << g.err;
        ASSERT_EQ(e.status, 0) << e.err;
        // Files are told apart by prefix: GSDML- is the GSDML file, QUARVEL- the ESI XML and ESI-
        // the EEPROM image; a file matching no prefix leaves its path empty.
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
    testsupport::program_result check(const std::vector<std::pair<std::string, std::string>>& files,
                                      std::vector<std::string> options = {}, std::vector<std::string> env = {})
    {
        // cases_ belongs to the fixture object, so within one test each call writes under a folder
        // of its own number.
        const fs::path d = dir_->path() / ("case" + std::to_string(++cases_));
        fs::create_directories(d);
        std::vector<std::string> args{"check"};
        // Every file of the case is written first, then all are named together on one command
        // line, so a file can be checked against another given with it.
        for (const auto& [name, bytes] : files) {
            write_file(d / name, bytes);
            args.push_back((d / name).string());
        }
        args.insert(args.end(), options.begin(), options.end());
        // Options passed by the caller are used as they are; only a call with no options has
        // --no-validate added when the schemas are absent.
        return rovd(options.empty() ? without_schemas_too(args) : args, std::move(env));
    }

    // Shared by every test of the suite; set in SetUpTestSuite and deleted in TearDownTestSuite.
    static testsupport::temp_dir* dir_;
    static fs::path gsdml_, esi_, bin_;
    // Incremented by check() to name each case's folder.
    int cases_ = 0;
};
testsupport::temp_dir* RovdCheck::dir_ = nullptr;
fs::path RovdCheck::gsdml_, RovdCheck::esi_, RovdCheck::bin_;

// One broken rule: make turns the good GSDML, ESI and image text into the files to check, and
// problem is text the output must contain.
struct broken_case {
    const char* rule;
    std::function<std::vector<std::pair<std::string, std::string>>(const std::string& gsdml, const std::string& esi,
                                                                   const std::string& bin)>
        make;
    const char* problem;
    // Set for the cases that only schema validation can catch; they are skipped when no schemas
    // are present.
    bool needs_schemas = false;
};

// bin.at throws std::out_of_range when byte lies past the image, instead of writing outside it.
std::string word_patched(std::string bin, size_t byte, uint8_t value)
{
    bin.at(byte) = static_cast<char>(value);
    return bin;
}

// Every copy is written under these names, so the checks on file names see the same names in every
// case except those that break the name.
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
         // Cutting the file in half leaves unclosed elements.
         return std::vector<std::pair<std::string, std::string>>{{G, g.substr(0, g.size() / 2)}};
     }, "not well-formed XML"},
    {"XML document type", [](auto& g, auto&, auto&) {
         // The declaration holds an entity; the check refuses any document type declaration, not
         // just this one.
         return std::vector<std::pair<std::string, std::string>>{
             {G, replaced(g, "<ISO15745Profile", "<!DOCTYPE x [<!ENTITY a \"aa\">]><ISO15745Profile")}};
     }, "has a document type declaration"},
    {"ESI schema", [](auto&, auto& e, auto&) {
         return std::vector<std::pair<std::string, std::string>>{{E, replaced(e, "<GroupType>", "<Bogus/><GroupType>")}};
     }, "schema: ", true},
    {"ESI unique object indexes", [](auto&, auto& e, auto&) {
         // Renumbering object 1001 to 1000 makes 1000 appear twice.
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
         // 0x80 bytes are 64 16-bit words, one short of the 0x41 = 65 the check requires.
         return std::vector<std::pair<std::string, std::string>>{{B, b.substr(0, 0x80)}};
     }, "EEPROM image has 64 words, fewer than 0x41"},
    {"EEPROM checksum", [](auto&, auto&, auto& b) {
         // Flipping the lowest bit of byte 0 changes a word inside the range the checksum covers.
         return std::vector<std::pair<std::string, std::string>>{{B, word_patched(b, 0, static_cast<uint8_t>(b[0] ^ 1))}};
     }, "EEPROM checksum over words 0-6 is"},
    {"EEPROM chain ends with 0xFFFF", [](auto&, auto&, auto& b) {
         // Removing the last two bytes removes the image's last word.
         return std::vector<std::pair<std::string, std::string>>{{B, b.substr(0, b.size() - 2)}};
     }, "category chain does not end with 0xFFFF inside the image"},
    {"EEPROM categories inside the image", [](auto&, auto&, auto& b) {
         // The patched byte makes the check report a category that runs past the image's end.
         return std::vector<std::pair<std::string, std::string>>{{B, word_patched(b, 0x83, 0x7F)}};
     }, "passes the image's end"},
    {"EEPROM vendor against the ESI", [](auto&, auto& e, auto& b) {
         // The ESI is given alongside so the image is compared with it; each of these three cases
         // writes 0x77 into one byte and expects that field named.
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
         // 22 is the length of "<SubIndex>1</SubIndex>"; the first one after the first <TxPdo
         // becomes 9, so the ESI and the unchanged image disagree.
         x.replace(x.find("<SubIndex>1</SubIndex>", pdo), 22, "<SubIndex>9</SubIndex>");
         return std::vector<std::pair<std::string, std::string>>{{E, x}, {B, b}};
     }, "TxPdo 0x1A00: its entries differ between the EEPROM and the ESI"},
    {"EEPROM sync manager sizes against the ESI", [](auto&, auto& e, auto& b) {
         // Only the ESI's start address changes, so the error message reports the image's 0x1500
         // against the ESI's value.
         return std::vector<std::pair<std::string, std::string>>{
             {E, replaced(e, "StartAddress=\"#x1500\"", "StartAddress=\"#x1600\"")}, {B, b}};
     }, "sync manager 3: EEPROM start 0x1500"},
};

TEST_F(RovdCheck, WhatRovdExportWritesPasses)
{
    // The exported files must pass; the verdict goes on standard error, so standard output stays
    // empty.
    const auto r = rovd(without_schemas_too({"check", gsdml_.string(), esi_.string(), bin_.string()}));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    // What was checked is said on standard error, one line a file.
    const char* const validated = testsupport::schema_dir().empty() ? ", not validated (--no-validate)" : ", validated against ";
    EXPECT_NE(r.err.find(gsdml_.string() + ": checked as GSDML" + validated), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(esi_.string() + ": checked as ESI" + validated), std::string::npos) << r.err;
    // The image is checked against the ESI named with it on the same command line.
    EXPECT_NE(r.err.find(bin_.string() + ": checked as an EEPROM image, against " + esi_.string() + ": passes"),
              std::string::npos)
        << r.err;
}

// A check that could not check says so: a problem line and exit status 2
// (1 is a verdict on a file that was checked), or 1 where the file was
// checked and is not what its name says.
struct unchecked_case {
    const char* what;
    std::function<std::vector<std::pair<std::string, std::string>>(const std::string& gsdml, const std::string& bin)> make;
    int status;
    const char* problem;
    bool needs_schemas = false;
};

const unchecked_case UNCHECKED[] = {
    {"a GSDML version with no schema", [](auto& g, auto&) {
         // The file name and the schema reference both say V2.4, and no schema for that version is
         // present, so the file could not be checked and the exit status is 2.
         return std::vector<std::pair<std::string, std::string>>{
             {"GSDML-V2.4-QUARVEL-unit-20240102.xml", replaced(g, "DeviceProfile-V2.35.xsd", "DeviceProfile-V2.4.xsd")}};
     }, 2, "no schema GSDML-DeviceProfile-v2.4.xsd in ", true},
    {"an XML file of neither kind", [](auto&, auto&) {
         return std::vector<std::pair<std::string, std::string>>{{"other.xml", "<?xml version=\"1.0\"?><Other/>"}};
     }, 2, "XML, but neither GSDML (ISO15745Profile) nor ESI (EtherCATInfo): not checked"},
    {"a file of no kind", [](auto&, auto&) {
         return std::vector<std::pair<std::string, std::string>>{{"notes.txt", "just some words\n"}};
     }, 2, "neither XML nor an EEPROM image (.bin): of no kind rovd checks"},
    {"a .dev that is not one", [](auto&, auto&) {
         // A .dev name with filler bytes: the file is checked as a settings file and fails, so the
         // exit status is 1, not 2.
         return std::vector<std::pair<std::string, std::string>>{{"unit.dev", std::string(6618, 'x')}};
     }, 1, "not a settings file: bytes 32..47 do not hold the signature of one"},
    {"an EEPROM image of its header alone", [](auto&, auto& b) {
         // The header's 0x80 bytes followed at once by FFFF ends the category chain before any
         // General category.
         return std::vector<std::pair<std::string, std::string>>{{B, b.substr(0, 0x80) + "\xFF\xFF"}};
     }, 1, "EEPROM image has no General category (30)"},
    {"a length that would wrap the sum", [](auto& g, auto&) {
         return std::vector<std::pair<std::string, std::string>>{
             {G, replaced(g, "Length=\"8\" UseAsBits=\"true\" TextId=\"RK7300_SUB_AI_DATA\"",
                          "Length=\"#xFFFFFFFFFFFFFFFF\" UseAsBits=\"true\" TextId=\"RK7300_SUB_AI_DATA\"")}};
     }, 1, "input data of one connection is 18446744073709551615 bytes"},
    {"an element with more attributes than validation takes", [](auto& g, auto&) {
         std::string many;
         for (int i = 0; i < 20000; ++i)
             many += " a" + std::to_string(i) + "=\"1\"";
         return std::vector<std::pair<std::string, std::string>>{{G, replaced(g, "<DeviceIdentity ", "<DeviceIdentity" + many + " ")}};
     }, 2, "<DeviceIdentity> has 20", true},
};

TEST_F(RovdCheck, WhatItCouldNotCheckIsAProblem)
{
    const std::string g = read_file(gsdml_), b = read_file(bin_);
    const bool schemas = !testsupport::schema_dir().empty();
    for (const unchecked_case& c : UNCHECKED) {
        SCOPED_TRACE(c.what);
        if (c.needs_schemas && !schemas) {
            std::cout << "[ SKIPPED  ] " << c.what << ": no schemas\n";
            continue;
        }
        // Each case is timed separately, so a case that runs unbounded fails here instead of
        // hanging the suite.
        const auto t0 = std::chrono::steady_clock::now();
        // Schema cases run with validation; every other case passes --no-validate even when
        // schemas are present.
        const auto r = check(c.make(g, b), c.needs_schemas ? std::vector<std::string>{} : std::vector<std::string>{"--no-validate"});
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_NE(r.out.find(c.problem), std::string::npos) << r.out << r.err;
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20)) << "the check took too long";
    }
}

TEST_F(RovdCheck, AFileItCannotReadExitsTwoAsTheHelpSays)
{
    // Never written, so the check cannot read it.
    const fs::path nope = dir_->path() / "nope.xml";
    const auto r = rovd({"check", nope.string(), "--no-validate"});
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    // The whole of standard output is this one line.
    EXPECT_EQ(r.out, nope.string() + ": cannot read the file: not checked\n");
    const auto help = rovd({"help", "check"});
    EXPECT_NE(help.out.find("2 when a file could not be checked"), std::string::npos) << help.out;
}

TEST_F(RovdCheck, WithoutSchemasXmlFilesFailUnlessAskedNotToValidate)
{
    testsupport::temp_dir empty;
    // Pointing ROVD_SCHEMA_DIR at an empty folder makes rovd find no schemas.
    const std::vector<std::string> env{"ROVD_SCHEMA_DIR=" + empty.path().string()};
    const fs::path g = empty.path() / G, e = empty.path() / E;
    write_file(g, read_file(gsdml_));
    write_file(e, read_file(esi_));
    // Without --no-validate, each XML file is reported as not checked, with exit status 2.
    const auto r = rovd({"check", g.string(), e.string()}, env);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.out.find(G + std::string(": no schemas found")), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(E + std::string(": no schemas found")), std::string::npos) << r.out;
    const auto n = rovd({"check", g.string(), e.string(), "--no-validate"}, env);
    EXPECT_EQ(n.status, 0) << n.out << n.err;
    EXPECT_EQ(n.out, "");
}

TEST_F(RovdCheck, AUtf16DescriptionIsCheckedAsXml)
{
    const std::string g = read_file(gsdml_);
    // Every byte after the first three must be ASCII because utf16le widens bytes one at a time;
    // the first three are skipped as the UTF-8 byte-order mark.
    ASSERT_TRUE(std::all_of(g.begin() + 3, g.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        << "the test's conversion takes ASCII only";
    const auto ok = check({{G, utf16le(g)}});
    EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
    EXPECT_NE(ok.err.find("checked as GSDML"), std::string::npos) << ok.err;
    // The same duplicate ID as in CASES, now in UTF-16, must be found, which shows the contents
    // were read and not only the byte-order mark.
    const auto broken = check({{G, utf16le(replaced(g, "<ModuleItem ID=\"RK7300_DO_ID\"", "<ModuleItem ID=\"RK7300_DI_ID\""))}});
    EXPECT_EQ(broken.status, 1) << broken.out << broken.err;
    EXPECT_NE(broken.out.find("ID \"RK7300_DI_ID\" is given to a second <ModuleItem>"), std::string::npos) << broken.out;
}

TEST_F(RovdCheck, ASettingsFileIsCheckedForItsSignature)
{
    // A settings file is checked by its signature with no --no-validate, since it is not XML.
    const fs::path dev = write_dev(dir_->path() / "sig.dev", factory_workspace().config);
    const auto r = rovd({"check", dev.string()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find(dev.string() + ": checked as a settings file"), std::string::npos) << r.err;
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
        // check() without options adds --no-validate only when the schemas are absent.
        const auto r = check(c.make(g, e, b));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.out.find(c.problem), std::string::npos) << r.out << r.err;
    }
}

TEST_F(RovdCheck, AnEepromImageFindsItsEsiBesideIt)
{
    // Only the image is named; its ESI lies beside it under its own name.
    const auto r = rovd(without_schemas_too({"check", bin_.string(), "--json"}));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "{\"ok\": true, \"problems\": [\n]}\n");
    EXPECT_EQ(r.err.find("no ESI found"), std::string::npos) << r.err;
}

// Text from a checked file that a problem line quotes (an attribute's value,
// an element's text) is shown escaped: a line break in it cannot make a line
// of its own, a C1 control cannot reach the terminal. Character references
// give what XML 1.0 lets a file hold.
TEST_F(RovdCheck, TextFromTheFileInAProblemLineIsShownEscaped)
{
    const std::string g = read_file(gsdml_), e = read_file(esi_);
    // &#10; and &#9; are character references for a line break and a tab, and C2 9B is U+009B in
    // UTF-8; the literal is split so the \x escape does not take the 2 as another hex digit.
    const std::string hostile = "X&#10;wan.ip_mode: StaticIP&#9;\xc2\x9b" "2J";
    const std::string shown = "X\\nwan.ip_mode: StaticIP\\t\\u009b2J";
    const auto r = check({{G, replaced(g, "ModuleItemTarget=\"RK7300_AI_ID\"", "ModuleItemTarget=\"" + hostile + "\"")},
                          {E, replaced(e, "<GroupType>IO Module</GroupType>", "<GroupType>" + hostile + "</GroupType>")}});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("ModuleItemTarget \"" + shown + "\" names no <ModuleItem>"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("group \"" + shown + "\" is not defined"), std::string::npos) << r.out;
    for (const std::string* text : {&r.out, &r.err}) {
        // The length 4 keeps all four characters in the set; no tab, CR, ESC or BEL may reach
        // either stream.
        EXPECT_EQ(text->find_first_of(std::string("\t\r\x1b\x07", 4)), std::string::npos) << *text;
        EXPECT_EQ(text->find("\xc2\x9b"), std::string::npos) << *text;
        // A line break followed by the injected text would read as a line of the file's own.
        EXPECT_EQ(text->find("\nwan.ip_mode"), std::string::npos) << "a line of the file's own: " << *text;
    }
}

// One ModuleItem of `n` submodules, fixed in `n` slots by `n` references:
// each reference walks the same subtree unless the walk is indexed.
std::string gsdml_of_module_refs(int n)
{
    // n submodules, each with one Unsigned8 input, and n references, each fixing module M in slot
    // k; the total is n times n submodule placements.
    std::string subs, refs;
    for (int i = 1; i <= n; ++i) {
        const std::string k = std::to_string(i);
        subs += "<VirtualSubmoduleItem ID=\"S" + k + "\" SubmoduleIdentNumber=\"" + k +
                "\"><IOData><Input><DataItem DataType=\"Unsigned8\" TextId=\"T\"/></Input></IOData></VirtualSubmoduleItem>\n";
        refs += "<ModuleItemRef ModuleItemTarget=\"M\" FixedInSlots=\"" + k + "\"/>\n";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<ISO15745Profile xmlns=\"http://www.profibus.com/GSDML/2003/11/DeviceProfile\"><ProfileBody>"
           "<ApplicationProcess><DeviceAccessPointList><DeviceAccessPointItem ID=\"DAP\"><UseableModules>\n" +
           refs + "</UseableModules></DeviceAccessPointItem></DeviceAccessPointList><ModuleList><ModuleItem ID=\"M\">"
           "<VirtualSubmoduleList>\n" + subs + "</VirtualSubmoduleList></ModuleItem></ModuleList><ExternalTextList>"
           "<PrimaryLanguage><Text TextId=\"T\" Value=\"t\"/></PrimaryLanguage></ExternalTextList>"
           "</ApplicationProcess></ProfileBody></ISO15745Profile>\n";
}

// 20,000 references to one module of 20,000 submodules (1.6 MB) are checked
// in linear time: seconds under the sanitizers on a loaded machine, where a
// walk per reference takes minutes.
TEST_F(RovdCheck, ModuleReferencesCostTheirNumberOnce)
{
    const auto t0 = std::chrono::steady_clock::now();
    // No validation, so the time measured is the reference counting alone.
    const auto r = check({{G, gsdml_of_module_refs(20000)}}, {"--no-validate"});
    const auto took = std::chrono::steady_clock::now() - t0;
    // A run that did not end fails here before its output is read.
    ASSERT_FALSE(r.timed_out) << "the check did not end";
    EXPECT_EQ(r.status, 1) << r.out.substr(0, 300) << r.err;
    // Every reference counted: per submodule and slot its data byte and its
    // provider status in, its consumer status out.
    EXPECT_NE(r.out.find("DAP: input data of one connection is 800000000 bytes"), std::string::npos) << r.out.substr(0, 300);
    EXPECT_NE(r.out.find("DAP: output data of one connection is 400000000 bytes"), std::string::npos) << r.out.substr(0, 300);
    EXPECT_LT(took, std::chrono::seconds(30)) << "the check took too long";
}

// 20,000 attributes on one element (250 KB) are refused before schema
// validation, whose cost for them is more than a GB: what the check's
// process took at its largest stays far below that.
TEST_F(RovdCheck, ManyAttributesOnOneElementCostLittleMemory)
{
    // The refusal happens at validation, so without schemas there is nothing to measure.
    if (testsupport::schema_dir().empty()) {
        std::cout << "[ SKIPPED  ] no schemas\n";
        return;
    }
    std::string many;
    for (int i = 0; i < 20000; ++i)
        many += " a" + std::to_string(i) + "=\"1\"";
    // The largest child this test process has waited for, in KiB: the
    // check's own when none before it was as large (the suite's other cases
    // in this process run far smaller children).
    constexpr long BOUND_KIB = 400 * 1024;
    // Whether the system reports the peak size of finished children; measured before the check so
    // an earlier child's peak can be told apart.
    const bool kept = testsupport::children_peak_kept();
    const long before = testsupport::children_peak_kib();
    if (kept) {
        ASSERT_GE(before, 0);
    }
    const auto r = check({{G, replaced(read_file(gsdml_), "<DeviceIdentity ", "<DeviceIdentity" + many + " ")}});
    // Exit 2 because the file is refused before validation, not given a verdict.
    EXPECT_EQ(r.status, 2) << r.out.substr(0, 300);
    if (!kept)
        GTEST_SKIP() << "the system keeps no peak size of a finished child";
    const long after = testsupport::children_peak_kib();
    ASSERT_GE(after, 0);
    // The peak covers every child this process has waited for, so an earlier child this large
    // hides the check's own size.
    if (before >= BOUND_KIB)
        std::cout << "[ note ] an earlier child was as large: run this test alone to measure the check\n";
    else
        EXPECT_LT(after, BOUND_KIB) << "KiB at the largest";
}

// The summary on standard error counts a file's problems in words that fit
// the count.
TEST_F(RovdCheck, TheSummaryCountsProblemsInTheRightNumber)
{
    const std::string g = read_file(gsdml_);
    // A second <ModuleItem> with an ID taken: that, and the references
    // that now find two.
    const std::string twice = replaced(g, "<ModuleItem ID=\"RK7300_DO_ID\"", "<ModuleItem ID=\"RK7300_DI_ID\"");
    const struct {
        const char* name;
        std::string bytes;
        const char* summary;
    } cases[] = {
        {G, g, ": passes\n"},
        {"unit.dev", std::string(6618, 'x'), ": 1 problem\n"},
        {G, twice, ": 2 problems\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.summary);
        const auto r = check({{c.name, c.bytes}}, {"--no-validate"});
        EXPECT_NE(r.err.find(c.summary), std::string::npos) << r.err;
        // A plural noun after 1, or a singular one after 2, fails the test.
        for (const char* wrong : {": 1 problems", ": 2 problem\n"})
            EXPECT_EQ(r.err.find(wrong), std::string::npos) << r.err;
    }
}

// Writing is export's job: without schemas it writes the files, says on
// standard error that they were not validated ("validated": false under
// --json) and exits 0; --validate makes validation part of the job.
TEST_F(RovdCheck, ExportWithoutSchemasWritesAndSaysItDidNotValidate)
{
    testsupport::temp_dir empty;
    const std::vector<std::string> no_schemas{"ROVD_SCHEMA_DIR=" + empty.path().string()};
    const fs::path dev = write_dev(empty.path() / "unit.dev", factory_workspace().config);
    const struct {
        std::vector<std::string> extra;
        int status;
        // Null when the case has no --json; otherwise the exact end of standard output.
        const char* json; // the end of the JSON, when --json
        bool told;        // standard error says it did not validate
    } cases[] = {
        {{}, 0, nullptr, true},
        {{"--json"}, 0, "], \"validated\": false}\n", true},
        {{"--validate"}, 2, nullptr, false},
        {{"--validate", "--json"}, 2, "], \"validated\": false}\n", false},
        {{"--no-validate", "--json"}, 0, "], \"validated\": false}\n", false},
    };
    // n numbers the output folders across both kinds, so each of the ten runs writes to a fresh
    // folder.
    int n = 0;
    for (const char* kind : {"gsdml", "esi"})
        for (const auto& c : cases) {
            const fs::path out = empty.path() / ("out" + std::to_string(++n));
            std::vector<std::string> args{"export", kind, dev.string(), "-o", out.string()};
            args.insert(args.end(), c.extra.begin(), c.extra.end());
            SCOPED_TRACE(testing::PrintToString(args));
            const auto r = rovd(args, no_schemas);
            EXPECT_EQ(r.status, c.status) << r.out << r.err;
            size_t files = 0;
            // Only non-empty files count; even the runs that exit 2 under --validate must leave
            // both files written.
            for (const auto& f : fs::directory_iterator(out))
                files += fs::file_size(f.path()) > 0;
            EXPECT_EQ(files, 2u) << "both files are written";
            // The "not validated" note appears only when validation was neither required
            // (--validate fails instead) nor declined (--no-validate).
            EXPECT_EQ(r.err.find("were written but not validated") != std::string::npos, c.told) << r.err;
            if (c.status == 2) {
                EXPECT_NE(r.err.find("no schemas found"), std::string::npos) << r.err;
            }
            if (c.json) {
                const std::string end = c.json;
                ASSERT_GE(r.out.size(), end.size()) << r.out;
                EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end) << r.out;
            }
        }
    // With the schemas it validates, and says so.
    if (testsupport::schema_dir().empty()) {
        std::cout << "[ SKIPPED  ] the validated export: no schemas\n";
        return;
    }
    // Without the env override the default schemas are found, so validated must be true and no
    // "not validated" note appears.
    const auto v = rovd({"export", "gsdml", dev.string(), "-o", (empty.path() / "with").string(), "--json"});
    EXPECT_EQ(v.status, 0) << v.err;
    EXPECT_NE(v.out.find("], \"validated\": true}\n"), std::string::npos) << v.out;
    EXPECT_EQ(v.err.find("not validated"), std::string::npos) << v.err;
}

// Validation's bounds at their edges: attributes on one element, and
// elements and attributes of one file. The schema here is an empty file,
// so a file inside both bounds ends at reading the schema, and one past a
// bound never gets that far.
TEST_F(RovdCheck, ValidationBoundsHoldAtTheirEdges)
{
    testsupport::temp_dir schemas;
    fs::create_directories(schemas.path() / "gsdml");
    fs::create_directories(schemas.path() / "esi");
    // An empty GSDML schema file, so a document inside the bounds fails at reading the schema,
    // showing that validation was reached.
    write_file(schemas.path() / "gsdml" / "GSDML-DeviceProfile-v2.35.xsd", "");
    const std::vector<std::string> env{"ROVD_SCHEMA_DIR=" + schemas.path().string()};
    // The root alone with n attributes.
    auto with_attributes = [](size_t n) {
        std::string root = "<?xml version=\"1.0\"?><ISO15745Profile";
        for (size_t i = 0; i < n; ++i)
            root += " a" + std::to_string(i) + "=\"1\"";
        return root + "/>";
    };
    // The root and its attributes count, then each child.
    auto with_nodes = [](size_t n) {
        std::string doc = "<?xml version=\"1.0\"?><ISO15745Profile>";
        doc.reserve(doc.size() + 4 * n + 20);
        for (size_t i = 1; i < n; ++i)
            doc += "<a/>";
        return doc + "</ISO15745Profile>";
    };
    const std::string read_schema = "cannot read the schema";
    const struct {
        const char* what;
        std::string xml;
        std::string says;
    } cases[] = {
        {"256 attributes", with_attributes(256), read_schema},
        {"257 attributes", with_attributes(257), "<ISO15745Profile> has 257 attributes, more than 256: not validated"},
        {"2,000,000 nodes", with_nodes(2'000'000), read_schema},
        {"2,000,001 nodes", with_nodes(2'000'001), "more than 2000000 elements and attributes: not validated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = schemas.path() / G;
        write_file(file, c.xml);
        const auto r = rovd({"check", file.string()}, env);
        // Every case exits 2: those past a bound are refused, and those inside one fail on the
        // empty schema.
        EXPECT_EQ(r.status, 2) << r.out.substr(0, 300);
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out.substr(0, 300);
        // A case inside the bounds must not be refused, and a case past one must never reach the
        // schema.
        EXPECT_EQ(r.out.find(c.says == read_schema ? "not validated against" : read_schema), std::string::npos)
            << r.out.substr(0, 300);
    }
}

// The frame bound of one connection at its edge: a submodule with input
// and output carries its data plus two status bytes in each frame.
TEST_F(RovdCheck, OneConnectionsDataBoundHoldsAtItsEdge)
{
    // One submodule on the DAP with one input and one output DataItem, each given only a length.
    auto gsdml_with = [](int in, int out) {
        return "<?xml version=\"1.0\"?><ISO15745Profile><ProfileBody><ApplicationProcess><DeviceAccessPointList>"
               "<DeviceAccessPointItem ID=\"DAP\"><VirtualSubmoduleList><VirtualSubmoduleItem ID=\"S\"><IOData>"
               "<Input><DataItem Length=\"" + std::to_string(in) + "\"/></Input>"
               "<Output><DataItem Length=\"" + std::to_string(out) + "\"/></Output>"
               "</IOData></VirtualSubmoduleItem></VirtualSubmoduleList></DeviceAccessPointItem>"
               "</DeviceAccessPointList></ApplicationProcess></ProfileBody></ISO15745Profile>";
    };
    const struct {
        int in, out;
        bool in_over, out_over;
    } cases[] = {
        {1438, 1438, false, false},
        {1439, 1438, true, false},
        {1438, 1439, false, true},
        {1439, 1439, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.in) + " in, " + std::to_string(c.out) + " out");
        const auto r = check({{G, gsdml_with(c.in, c.out)}}, {"--no-validate"});
        EXPECT_EQ(r.out.find("DAP: input data of one connection is 1441 bytes, more than 1440") != std::string::npos,
                  c.in_over)
            << r.out;
        EXPECT_EQ(r.out.find("DAP: output data of one connection is 1441 bytes, more than 1440") != std::string::npos,
                  c.out_over)
            << r.out;
        // A total of exactly 1440 is never reported as a problem.
        EXPECT_EQ(r.out.find("of one connection is 1440 bytes"), std::string::npos) << r.out;
    }
}

} // namespace
} // namespace clitest
