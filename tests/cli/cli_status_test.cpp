// The stable codes of status texts: the fixed texts by their bytes, the
// patch run's per-device lines by their pattern, whatever the device's
// name or list line put into them, and at a cost that a huge line cannot
// blow up.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "cli/cli_status.h"

namespace {

TEST(StatusCodes, FixedTextsExactlyAndPatchLinesByTheirPattern)
{
    const struct {
        std::string text;
        const char* code;
    } cases[] = {
        {"读取OK", "read_ok"},
        {"读取OK ", "other"}, // a fixed text is the whole text
        {"x读取OK", "other"},
        {"密码更新错误", "login_refused"},
        {"LAN 发送错误", "restart_send_failed"},
        {"成功", "patch_all_ok"},
        {"device indx=0 IP info null update failed", "patch_no_address"},
        {"device indx=3 IP=<1.2.3> failed", "patch_bad_address"},
        {"device indx=3 IP=<127.0.0.2> connect failed", "patch_connect_failed"},
        {"device indx=12 IP=<127.0.0.2> password failed", "patch_login_failed"},
        {"device indx=0 Name=<line 4> file=<cp -f /mnt/udisk/a /usr/bin/> failed", "patch_line_failed"},
        {"device indx=0 Name=<> file=<> failed", "patch_line_failed"},
        {"device indx=0 Name=<line 4> file end failed", "patch_end_failed"},
        {"device indx=0 Name=<line 4> OK", "patch_ok"},
        {"device indx=-1 Name=<a> OK", "patch_ok"},
        // A name or line that holds the words around it keeps its kind.
        {"device indx=0 Name=<a> OK> OK", "patch_ok"},
        {"device indx=0 Name=<a> file=<b> failed> file=<c> failed", "patch_line_failed"},
        // Not the run's lines: the number missing or not a number, a word
        // before or after.
        {"device indx= Name=<a> OK", "other"},
        {"device indx=- Name=<a> OK", "other"},
        {"device indx=x Name=<a> OK", "other"},
        {"device indx=0 Name=<a> OK!", "other"},
        {" device indx=0 Name=<a> OK", "other"},
        {"device indx=0 Name=<a OK", "other"},
        {"not started", "not_started"},
        {"cannot create its log file 127.0.0.2.log: not patched", "log_not_created"},
        {"", "other"},
        {"RK7300 V1.0.0", "other"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(status_code(c.text), c.code) << c.text;
}

// A list line of megabytes, full of the words the patterns look for, is
// classed in about the time it takes to read it, not in its square.
TEST(StatusCodes, AHugeLineIsClassedInBoundedTime)
{
    std::string filler;
    for (int i = 0; i < 100000; ++i)
        filler += "> file=<";
    const std::string line = "device indx=0 Name=<n> file=<" + filler + "> failed";
    const std::string near = "device indx=0 Name=<n> file=<" + filler + "> faile";
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_STREQ(status_code(line), "patch_line_failed");
    EXPECT_STREQ(status_code(near), "other");
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(took, std::chrono::seconds(5));
}

} // namespace
