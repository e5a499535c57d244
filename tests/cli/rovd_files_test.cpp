// rovd show, diff and set on files, run as the real program.
#include <gtest/gtest.h>

#include <cstring>

#include "config/image_fields.h"
#include "platform/files/files.h"
#include "tests/cli/rovd_program.h"

namespace clitest {
namespace {

// Each test starts from a.dev, holding a factory image with ip mode 0 and station 3 on RTU channel
// 4. The diff test reads these as its old values, "DHCP" and "3".
class RovdFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        base = factory_workspace().config;
        base.set_u8(CFG_IP_MODE, 0);
        // Channel indices here start at 0 and field names at 1: channel 4 is profinet.rtu[5] in
        // the diff output, as channel 2 is profinet.rtu[3] in the show test.
        cfg_rtu_channel(base, 4).set_station(3);
        a = write_dev(dir.path() / "a.dev", base);
    }
    testsupport::temp_dir dir;
    device_config base;
    std::filesystem::path a;
};

TEST_F(RovdFiles, ShowListsEveryNamedFieldWithItsValue)
{
    device_config cfg = base;
    cfg.set_name("unit-7");
    cfg.set_ipv4(CFG_IP_ADDR, 127, 0, 0, 9);
    cfg_rtu_channel(cfg, 2).set_address(4711);
    // The edited image overwrites a.dev, so the run below shows cfg rather than base.
    write_dev(a, cfg);
    const auto r = rovd({"show", a.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("basic.device_name: unit-7\n"), std::string::npos);
    EXPECT_NE(r.out.find("wan.ip_address: 127.0.0.9\n"), std::string::npos);
    EXPECT_NE(r.out.find("profinet.rtu[3].register_address: 4711\n"), std::string::npos);
    // Each field is printed as one "name: value" line, so the count of newlines must equal the
    // number of named fields. A field left out or printed twice changes the count.
    size_t lines = 0;
    for (char c : r.out)
        lines += c == '\n';
    EXPECT_EQ(lines, image_fields().size());
    EXPECT_TRUE(r.err.empty()) << r.err;

    const auto j = rovd({"show", a.string(), "--json"});
    ASSERT_EQ(j.status, 0) << j.err;
    // rfind with position 0 only matches at the start, so this checks that the JSON begins with
    // its source key.
    EXPECT_EQ(j.out.rfind("{\"source\": ", 0), 0u);
    EXPECT_NE(j.out.find("{\"name\": \"wan.ip_address\", \"offset\": 50, \"type\": \"ipv4\", \"width\": 4, "
                         "\"value\": \"127.0.0.9\"}"),
              std::string::npos);
}

TEST_F(RovdFiles, DiffOfEqualFilesSaysNothingAndExitsZero)
{
    const auto b = write_dev(dir.path() / "b.dev", base);
    const auto r = rovd({"diff", a.string(), b.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const auto j = rovd({"diff", a.string(), b.string(), "--json"});
    EXPECT_EQ(j.status, 0);
    // Equal files still give the full JSON object, with an empty differences array.
    EXPECT_EQ(j.out, "{\"equal\": true, \"differences\": [\n]}\n");
}

TEST_F(RovdFiles, DiffNamesEachDifferingFieldOldThenNew)
{
    device_config other = base;
    other.set_u8(CFG_IP_MODE, 1);
    cfg_rtu_channel(other, 4).set_station(17);
    other.set_u8(CFG_FLAG_401, 9); // no page edits it: not a named difference
    const auto b = write_dev(dir.path() / "b.dev", other);
    const auto r = rovd({"diff", a.string(), b.string()});
    // Status 1 means the files differ, where the equal files above give 0. The flag changed at
    // CFG_FLAG_401 is left out of the output because no field names it.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "wan.ip_mode: DHCP -> StaticIP\nprofinet.rtu[5].station: 3 -> 17\n");
}

TEST_F(RovdFiles, DiffOfAMissingSourceIsAnInputError)
{
    const auto r = rovd({"diff", a.string(), (dir.path() / "none.dev").string()});
    // Status 2 marks an input error. Nothing reaches stdout, so a script cannot mistake the run
    // for an empty diff.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("none.dev: no such file"), std::string::npos) << r.err;
}

TEST_F(RovdFiles, SetStoresAcceptedValuesByThePagesRules)
{
    const auto out = dir.path() / "out.dev";
    // With -o, set writes a new file and prints its path on stdout. --as-page applies the page's
    // rules, which change or cut some values instead of refusing them.
    const auto r = rovd({"set", a.string(), "basic.device_name=my_dev", "wan.ip_address=127.0.0.5",
                         "basic.bandwidth_in[2]=300", "profinet.rtu[3].name=a-b", "-o", out.string(), "--as-page"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, out.string() + "\n");
    // The low 8 bits of 300, as the page stores them, and said so.
    EXPECT_NE(r.err.find("basic.bandwidth_in[2]: stored as 44"), std::string::npos) << r.err;
    device_config want = base;
    // The page's rules turn "my_dev" into "my-dev" and the RTU name "a-b" into "a#b". The copy of
    // 4 bytes includes the terminating NUL.
    want.set_name("my-dev");
    want.set_ipv4(CFG_IP_ADDR, 127, 0, 0, 5);
    // Like rtu, bandwidth_in is indexed from 1 in its name, so bandwidth_in[2] is the byte at
    // CFG_BW_IN + 1. 300 is 256 + 44, so the low byte is 44.
    want.set_u8(CFG_BW_IN + 1, 44);
    std::memcpy(cfg_rtu_channel(want, 2).data() + RTU_NAME, "a#b", 4);
    EXPECT_EQ(read_dev(out).raw, want.raw);
    EXPECT_EQ(read_dev(a).raw, base.raw) << "the source stays without -o OUT";
}

TEST_F(RovdFiles, ARefusedValueChangesNothingAndNamesFieldAndReason)
{
    std::string before;
    // The exact bytes before any run, to compare after each refused set.
    ASSERT_TRUE(read_file_bytes(a, &before));
    const struct {
        const char* assignment;
        const char* message;
    } cases[] = {
        {"wan.ip_mode=Static", "wan.ip_mode: not one of its list: \"DHCP\", \"StaticIP\""},
        {"wan.netmask=255.255.0", "wan.netmask: not an IPv4 address"},
        {"basic.mac_filter_count=6", "basic.mac_filter_count: 最大支持5个过滤主机MAC"},
        {"profinet.io_update_ms=fast", "profinet.io_update_ms: not a number"},
        {"profinet.no_such=1", "profinet.no_such: no such field"},
        {"wan.dns1", "wan.dns1: not NAME=VALUE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.assignment);
        // A good assignment first: it must not be written either.
        const auto r = rovd({"set", a.string(), "basic.device_name=changed", c.assignment});
        // One bad assignment fails the whole run with status 2. The good device_name assignment
        // before it must not reach the file either.
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        std::string after;
        ASSERT_TRUE(read_file_bytes(a, &after));
        EXPECT_EQ(after, before);
    }
}

TEST_F(RovdFiles, UsageErrorsAndHelp)
{
    EXPECT_EQ(rovd({"--version"}).status, 0);
    const auto h = rovd({"help", "diff"});
    EXPECT_EQ(h.status, 0);
    // The help text must begin with its usage line, and "diff --help" must give exactly the same
    // text.
    EXPECT_EQ(h.out.rfind("usage: rovd diff A B [--json]\n", 0), 0u) << h.out;
    EXPECT_EQ(rovd({"diff", "--help"}).out, h.out);
    const auto f = rovd({"help", "fields"});
    // The field list runs to the last RTU channel, 130, with each entry's offset.
    EXPECT_NE(f.out.find("profinet.rtu[130].pn_polling  offset "), std::string::npos);
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"frobnicate"}, "no command frobnicate"},
        {{"show", a.string(), "-o", "x"}, "rovd show takes no -o"},
        {{"show", a.string(), "--password=secret"}, "a password is never given on the command line"},
        {{"show", "127.0.0.2:80"}, "127.0.0.2:80: a device is reached on its command port 65333 only"},
        {{"show"}, "usage: rovd show SOURCE"},
    };
    for (const auto& c : cases) {
        const auto r = rovd(c.args);
        // Each usage error exits with 2, prints nothing on stdout and names its reason on stderr.
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.out, "") << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

} // namespace
} // namespace clitest
