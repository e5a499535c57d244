// The port-map companion of a `.dev` file: its path and its records.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "config/nat_text_file.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

TEST(nat_text_file, path_is_cut_at_the_first_dot_of_the_file_name)
{
    const struct {
        const char* dev;
        const char* nat;
    } cases[] = {
        {"/data/box.dev", "/data/box-nat.txt"},
        {"/data/a.b.c.dev", "/data/a-nat.txt"},
        {"/data/v1.2/box.dev", "/data/v1.2/box-nat.txt"}, // a dot in a folder is not the cut
        {"/da.ta/noext", "/da.ta/noext-nat.txt"},         // no dot: the whole path
        {"/data/noext", "/data/noext-nat.txt"},
        {"box.dev", "box-nat.txt"},
        {"./rel/x.dev", "./rel/x-nat.txt"},
        {"/data/.dev", "/data/-nat.txt"},
        {"/data/设备.dev", "/data/设备-nat.txt"},
    };
    // The names are UTF-8 on every system; the result is compared as UTF-8
    // text with '/' between its parts (on Linux, its native form).
    const auto utf8_path = [](const char* s) {
        return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(s)));
    };
    for (const auto& c : cases) {
        const std::u8string got = nat_text_path(utf8_path(c.dev)).generic_u8string();
        EXPECT_EQ(std::string(got.begin(), got.end()), c.nat) << c.dev;
    }
}

nat_record rec(std::string a, std::string b, std::string c, std::string d, std::string e, std::string f)
{
    return nat_record{{a, b, c, d, e, f}};
}

TEST(nat_text_file, parser_table)
{
    const struct {
        const char* name;
        std::string text;
        std::vector<nat_record> want;
    } cases[] = {
        {"empty", "", {}},
        {"one record", "1|2|3|4|5|6|@", {rec("1", "2", "3", "4", "5", "6")}},
        {"text before @ is ignored",
         "1|2|3|4|5|6|junk@a|b|c|d|e|f|\r\n@",
         {rec("1", "2", "3", "4", "5", "6"), rec("a", "b", "c", "d", "e", "f")}},
        {"no @: record ends at its sixth bar",
         "1|2|3|4|5|6|a|b|c|d|e|f|",
         {rec("1", "2", "3", "4", "5", "6"), rec("a", "b", "c", "d", "e", "f")}},
        {"stops at an incomplete record", "1|2|3|4|5|6|@a|b|c|@x|y|", {rec("1", "2", "3", "4", "5", "6")}},
        {"five bars only", "1|2|3|4|5|@", {}},
        {"empty fields", "||||||@", {rec("", "", "", "", "", "")}},
        {"UTF-8 fields", "端口|192.168.1.2|80|8080|TCP|x|@", {rec("端口", "192.168.1.2", "80", "8080", "TCP", "x")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nat_text_parse(c.text), c.want) << c.name;
}

TEST(nat_text_file, only_the_first_8192_bytes_count)
{
    const std::string first = "1|2|3|4|5|6|";
    // The '@' of the first record is byte 8191, the last one read; a second
    // record after it lies past the limit.
    std::string text = first + std::string(8192 - first.size() - 1, 'x') + "@" + "a|b|c|d|e|f|@";
    EXPECT_EQ(nat_text_parse(text).size(), 1u);

    // A sixth '|' at byte 8192 is not read, so the record is incomplete.
    std::string late = std::string(8192 - 6, 'y') + "1|2|3|4|5|6|";
    ASSERT_EQ(late.find_last_of('|'), 8192u + 5);
    EXPECT_TRUE(nat_text_parse(late).empty());
}

TEST(nat_text_file, read_finds_the_companion_beside_the_dev_file)
{
    testsupport::temp_dir dir;
    fs::create_directory(dir.path() / "v1.2");
    fs::path dev = dir.path() / "v1.2" / "box.v3.dev";
    std::vector<nat_record> got;
    EXPECT_FALSE(nat_text_read(dev, &got));

    std::ofstream(dir.path() / "v1.2" / "box-nat.txt") << "a|b|c|d|e|f|@";
    ASSERT_TRUE(nat_text_read(dev, &got));
    EXPECT_EQ(got, (std::vector<nat_record>{rec("a", "b", "c", "d", "e", "f")}));
}

} // namespace
