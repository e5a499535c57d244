// The simulated device's program asked for its usage: it says it and
// starts no device (a word of help is no address).
#include <gtest/gtest.h>

#include "tests/test_support.h"

namespace {

#ifdef ROVD_SIM_PROGRAM
// Each case runs the simulator with the given arguments and no input. A help run should return at
// once, so hitting the 30 s limit means the program went on to serve devices.
TEST(RovdSimProgram, HelpPrintsItsUsageAndStartsNothing)
{
    const struct {
        std::vector<std::string> args;
        int status;
        bool usage_on_stdout;
    } cases[] = {
        {{"--help"}, 0, true},
        {{"-h"}, 0, true},
        {{"127.0.0.2", "--help"}, 0, true},
        {{"--bogus-option"}, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        std::vector<std::string> argv{ROVD_SIM_PROGRAM};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = testsupport::run_program_fed(argv, {}, std::chrono::seconds(30), std::string());
        EXPECT_FALSE(r.timed_out) << "it started devices instead";
        EXPECT_EQ(r.status, c.status) << r.err;
        // rfind with position 0 is a prefix test: the usage must open standard output, not merely
        // appear somewhere in it.
        EXPECT_EQ(r.out.rfind("usage: rovd_sim ", 0) == 0, c.usage_on_stdout) << r.out;
        if (c.usage_on_stdout) {
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out.find("listening"), std::string::npos) << r.out;
        } else {
            // For an unknown option the usage goes to standard error instead, together with exit
            // status 2.
            EXPECT_NE(r.err.find("usage: rovd_sim "), std::string::npos) << r.err;
        }
    }
}
#endif

} // namespace
