// rovd in English: every message and status text it prints for a device
// (the operations' and the login's own Chinese texts) comes out in English
// unless --lang zh or a Chinese locale asks for Chinese, and then byte for
// byte as the operations hold them. One language a run: a "C" locale is
// English, as rovd's help is. Results (field values, JSON) do not change
// with the language.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "tests/cli/rovd_program.h"
#include "tests/link/link_sim_fixture.h"
#include "tests/sim/sim_fleet.h"

namespace clitest {
namespace {

// A CJK ideograph or CJK punctuation in UTF-8 (U+3000 .. U+9FFF, U+FF00 ..).
bool has_cjk_bytes(const std::string& s)
{
    for (size_t i = 0; i + 2 < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if ((c >= 0xE3 && c <= 0xE9) || (c == 0xEF && static_cast<unsigned char>(s[i + 1]) >= 0xBC))
            return true;
    }
    return false;
}

// Devices answer in parallel: their lines in any order.
std::vector<std::string> sorted_lines(const std::string& s)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < s.size();) {
        const size_t nl = std::min(s.find('\n', at), s.size());
        lines.push_back(s.substr(at, nl - at));
        at = nl + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

class RovdEnglish : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(devices.start(linktest::current_test_key(), 3));
        config_workspace ws = factory_workspace();
        ws.config.set_name("en");
        for (size_t i = 0; i < 3; ++i)
            devices[i].dev.edit([&](sim::device_state& s) { s.image.assign(ws.config.raw.begin(), ws.config.raw.end()); });
        devices[1].dev.edit([](sim::device_state& s) { s.password = "wanted"; });
        devices[2].dev.edit([](sim::device_state& s) { s.corrupt_write_at = 7; });
        tmpl = write_dev(dir.path() / "t.dev", ws.config).string();
        ws.config.set_name("other");
        other = write_dev(dir.path() / "o.dev", ws.config).string();
        csv = (dir.path() / "t.csv").string();
        std::ofstream(csv) << "address,basic.device_name,profinet.rtu_count\n"
                           << devices[0].address << ",a,0\n"
                           << devices[1].address << ",b,0\n"
                           << devices[2].address << ",c,0\n"
                           << "127.0.0.1,d,131\n";
    }
    // Runs that print every kind of text rovd has for devices: success and
    // failure of read and write, the login refused, a read-back that
    // differs, a refused value, the summary table.
    std::vector<testsupport::program_result> runs(const std::vector<std::string>& lang_args,
                                                  const std::vector<std::string>& env)
    {
        auto with = [&](std::vector<std::string> a) {
            a.insert(a.end(), lang_args.begin(), lang_args.end());
            return rovd(a, env);
        };
        const std::string out = (dir.path() / "r.dev").string();
        return {
            with({"read", devices[0].address, "-o", out}),
            with({"read", devices[1].address, "-o", out}),
            with({"write", devices[2].address, other, "--yes"}),
            with({"apply", tmpl, csv, "--yes", "--jobs", "3"}),
            with({"show", (dir.path() / "none.dev").string()}),
        };
    }

    testsupport::temp_dir dir;
    sim::fleet devices;
    std::string tmpl, other, csv;
};

TEST_F(RovdEnglish, NoChineseLeftInEnglishAndChineseByDefault)
{
    const std::vector<std::string> env = {"ROVD_PASSWORD=not-it", "LC_ALL=", "LC_MESSAGES=", "LANG=zh_CN.UTF-8"};
    const auto zh = runs({}, env);
    const auto en = runs({"--lang", "en"}, env);
    std::vector<std::string> locale_env = env;
    locale_env.push_back("LC_MESSAGES=en_GB.UTF-8");
    const auto by_locale = runs({}, locale_env);
    ASSERT_EQ(zh.size(), en.size());
    for (size_t i = 0; i < en.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(has_cjk_bytes(en[i].err)) << en[i].err;
        EXPECT_FALSE(has_cjk_bytes(en[i].out)) << en[i].out;
        EXPECT_EQ(sorted_lines(by_locale[i].err), sorted_lines(en[i].err));
        EXPECT_EQ(en[i].status, zh[i].status);
        EXPECT_FALSE(en[i].err.empty());
    }
    // The Chinese the operations hold, as they hold it.
    EXPECT_NE(zh[0].err.find(": 读取OK\n"), std::string::npos) << zh[0].err;
    EXPECT_NE(zh[1].err.find(": 密码更新错误\n"), std::string::npos) << zh[1].err;
    EXPECT_NE(zh[3].out.find("更新设备成功"), std::string::npos) << zh[3].out;
    EXPECT_NE(zh[3].out.find("读取设备配置错误"), std::string::npos) << zh[3].out;
    EXPECT_NE(en[0].err.find(": Read OK\n"), std::string::npos) << en[0].err;
    EXPECT_NE(en[1].err.find(": Password refused\n"), std::string::npos) << en[1].err;
    EXPECT_NE(en[3].err.find("Device updated"), std::string::npos) << en[3].err;
    EXPECT_NE(en[3].out.find("Reading the device configuration failed"), std::string::npos) << en[3].out;
    EXPECT_NE(en[3].err.find("At most 130 RTU commands"), std::string::npos) << en[3].err;

    // A result is the same in every language.
    const auto show_zh = rovd({"show", tmpl, "--json"}, env);
    const auto show_en = rovd({"show", tmpl, "--json", "--lang", "en"}, env);
    EXPECT_EQ(show_zh.out, show_en.out);
    EXPECT_EQ(rovd({"--lang", "en", "--version"}).out, rovd({"--version"}).out);
}

// The language of a run, by what chooses it: a device's texts come in the
// language of rovd's help unless Chinese is asked for. The login's
// "密码更新成功" says what it means there: the password was accepted.
TEST_F(RovdEnglish, OneLanguageARunChosenByTheOptionOrTheLocale)
{
    const std::string out = (dir.path() / "r.dev").string();
    const std::string addr = devices[1].address; // asks for "wanted"
    const std::string english = "rovd: " + addr + ": Password accepted\nrovd: " + addr + ": Read OK\n";
    const std::string chinese = "rovd: " + addr + ": 密码更新成功\nrovd: " + addr + ": 读取OK\n";
    struct lang_case {
        std::vector<std::string> env;
        std::vector<std::string> args;
        const std::string& err;
    } cases[] = {
        {{"LANG=C"}, {}, english},
        {{"LANG=C.UTF-8"}, {}, english},
        {{"LANG=POSIX"}, {}, english},
        {{"LANG="}, {}, english},
        {{"LANG=de_DE.UTF-8"}, {}, english}, // no catalogue: the help's language
        {{"LANG=en_US.UTF-8"}, {}, english},
        {{"LANG=zh_CN.UTF-8", "LC_ALL=C.UTF-8"}, {}, english}, // the first one set chooses
        {{"LANG=zh_CN.UTF-8"}, {}, chinese},
        {{"LANG=C.UTF-8"}, {"--lang", "zh"}, chinese},
        {{"LANG=zh_TW.UTF-8"}, {"--lang=en"}, english},
    };
    for (const lang_case& c : cases) {
        std::vector<std::string> env = c.env;
        env.push_back("ROVD_PASSWORD=wanted");
        std::vector<std::string> args = {"read", addr, "-o", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(::testing::PrintToString(c.env) + " " + ::testing::PrintToString(c.args));
        const auto r = rovd(args, env);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, out + "\n");
    }
}

// The machine-readable outputs too: in an English run the status texts of
// the table, the CSV and the JSON are English, each with its code beside
// it, and the code is the same in every language.
TEST_F(RovdEnglish, StatusTextsInTheRunsLanguageWithStableCodes)
{
    const std::vector<std::string> env = {"ROVD_PASSWORD=not-it", "LC_ALL=", "LC_MESSAGES=", "LANG=zh_CN.UTF-8"};
    const std::string a = devices[0].address, b = devices[1].address; // b refuses the password
    // A patch of one shell line: a is patched, b refuses the login. Its
    // statuses are worded per device, so they are found by their pattern.
    const std::string patch = (dir.path() / "patch").string();
    std::filesystem::create_directories(patch);
    std::ofstream(dir.path() / "patch" / "list.txt", std::ios::binary) << "chmod +x /usr/bin/prog\r\n";
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> english, chinese, codes;
    } cases[] = {
        {{"inventory", a, b}, {"Read OK", "Password refused"}, {"读取OK", "密码更新错误"}, {}},
        {{"inventory", a, b, "--csv"}, {"Read OK", "Password refused"}, {"读取OK", "密码更新错误"},
         {",read_ok\r\n", ",login_refused\r\n"}},
        {{"inventory", a, b, "--json"}, {"\"status\": \"Read OK\"", "\"status\": \"Password refused\""},
         {"\"status\": \"读取OK\"", "\"status\": \"密码更新错误\""},
         {"\"status_code\": \"read_ok\"", "\"status_code\": \"login_refused\""}},
        {{"version", b, "--json"}, {"\"status\": \"Password refused\""}, {"\"status\": \"密码更新错误\""},
         {"\"status_code\": \"login_refused\""}},
        {{"apply", tmpl, csv, "--yes", "--jobs", "3", "--json"}, {"Device updated"}, {"更新设备成功"},
         {"\"status_code\": \"write_ok\""}},
        {{"patch", patch, "list.txt", a, b, "--jobs", "2", "--json"},
         {"\"status\": \"device indx=0 Name=<" + a + "> OK\", \"status_code\": \"patch_ok\"",
          "\"status\": \"device indx=1 IP=<" + b + "> password failed\", \"status_code\": \"patch_login_failed\"",
          "\"statuses\": [\"Password refused\", \"version before: Reading the firmware version failed\"",
          "\"status_codes\": [\"login_refused\", \"version_failed\""},
         {"\"statuses\": [\"密码更新错误\", \"version before: 读取固件版本失败\""},
         {"\"status_codes\": [\"login_refused\", \"version_failed\"", "\"status_code\": \"patch_ok\"",
          "\"status_code\": \"patch_login_failed\""}},
    };
    // Each run starts from the image the device was given, so that apply
    // writes in both languages (the first run would leave the second
    // nothing to do).
    auto as_given = [&] {
        config_workspace ws = factory_workspace();
        ws.config.set_name("en");
        devices[0].dev.edit([&](sim::device_state& s) { s.image.assign(ws.config.raw.begin(), ws.config.raw.end()); });
    };
    for (const auto& c : cases) {
        std::vector<std::string> en_args = c.args, zh_args = c.args;
        en_args.insert(en_args.end(), {"--lang", "en"});
        zh_args.insert(zh_args.end(), {"--lang", "zh"});
        SCOPED_TRACE(en_args.back() + " " + c.args[0] + " " + c.args.back());
        as_given();
        const auto en = rovd(en_args, env);
        as_given();
        const auto zh = rovd(zh_args, env);
        EXPECT_EQ(en.status, 1) << en.err;
        EXPECT_EQ(zh.status, en.status);
        EXPECT_FALSE(has_cjk_bytes(en.out)) << en.out;
        for (const std::string& t : c.english)
            EXPECT_NE(en.out.find(t), std::string::npos) << t << "\n" << en.out;
        for (const std::string& t : c.chinese)
            EXPECT_NE(zh.out.find(t), std::string::npos) << t << "\n" << zh.out;
        for (const std::string& t : c.codes) {
            EXPECT_NE(en.out.find(t), std::string::npos) << t << "\n" << en.out;
            EXPECT_NE(zh.out.find(t), std::string::npos) << t << "\n" << zh.out;
        }
    }
}

} // namespace
} // namespace clitest
