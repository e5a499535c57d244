// The shared command line: options, operands, and where a device password
// may come from (never from the command line itself).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "cli/cli_args.h"
#include "tests/cli/rovd_program.h"
#include "tests/system_support.h"
#include "tests/test_support.h"

namespace {

TEST(CliArgs, OptionsAndOperandsInAnyOrder)
{
    // Options and operands may come in any order; operands keep their relative order.
    const cli_args a = parse_cli_args({"export", "--name=dev 1", "gsdml", "-o", "out", "a.dev", "--json"});
    EXPECT_TRUE(a.error.empty()) << a.error;
    EXPECT_EQ(a.command, "export");
    EXPECT_EQ(a.operands, (std::vector<std::string>{"gsdml", "a.dev"}));
    EXPECT_EQ(a.name, "dev 1");
    EXPECT_EQ(a.output, "out");
    EXPECT_TRUE(a.json);
    // After "--" every word is an operand, even one that looks like an option.
    EXPECT_EQ(parse_cli_args({"set", "x.dev", "--", "-o=1"}).operands, (std::vector<std::string>{"x.dev", "-o=1"}));

    const struct {
        std::vector<std::string> words;
        const char* error;
    } bad[] = {
        {{"show", "--password", "x"}, "a password is never given on the command line"},
        {{"show", "--password=x"}, "a password is never given on the command line"},
        {{"show", "-o"}, "option -o needs a value"},
        {{"show", "--json=1"}, "option --json takes no value"},
        {{"show", "--frob"}, "unknown option --frob"},
    };
    for (const auto& c : bad)
        EXPECT_EQ(parse_cli_args(c.words).error.rfind(c.error, 0), 0u) << parse_cli_args(c.words).error;
}

TEST(CliArgs, PasswordFromItsFileOrTheEnvironment)
{
    testsupport::temp_dir dir;
    const auto file = dir.path() / "pw";
    clitest::write_password_file(file, "s3cret\nsecond line\n");
    std::string error;
    // With the variable cleared and no file option, no password is found.
    testsupport::set_environment("ROVD_PASSWORD", nullptr);
    EXPECT_FALSE(cli_password(parse_cli_args({"show", "x"}), &error).has_value());
    testsupport::set_environment("ROVD_PASSWORD", "from-env");
    EXPECT_EQ(cli_password(parse_cli_args({"show", "x"}), &error), "from-env");
    // The file wins over the environment; only its first line counts.
    EXPECT_EQ(cli_password(parse_cli_args({"show", "x", "--password-file", file.string()}), &error), "s3cret");
    testsupport::set_environment("ROVD_PASSWORD", nullptr);
    // 65 bytes is one past the 64-byte limit, so the password is refused with an error.
    clitest::write_password_file(file, std::string(65, 'x') + "\n");
    EXPECT_FALSE(cli_password(parse_cli_args({"show", "x", "--password-file", file.string()}), &error).has_value());
    EXPECT_EQ(error, "the password is longer than 64 bytes");
    // A file that does not exist yields no password and a read error.
    EXPECT_FALSE(cli_password(parse_cli_args({"show", "x", "--password-file", (dir.path() / "none").string()}), &error));
    EXPECT_NE(error.find("cannot read the password file"), std::string::npos);
}

} // namespace
