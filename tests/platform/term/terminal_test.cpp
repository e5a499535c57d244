// Standard input from a pipe: not a terminal, a bounded wait while it is
// empty, and a line read up to its end with the rest of a long line dropped.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/term/terminal.h"
#include "tests/platform/term/stdin_pipe.h"

namespace {

TEST(StdinFromAPipe, WaitsBoundedThenReadsLines)
{
    stdin_pipe in;
    ASSERT_TRUE(in.ok());
    EXPECT_FALSE(is_terminal(std_stream::in));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(stdin_wait_readable(150), 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(100));
    EXPECT_LT(waited, std::chrono::seconds(20));

    ASSERT_TRUE(in.write("secret-longer-line\nnext\r\n"));
    EXPECT_EQ(stdin_wait_readable(5000), 1);
    char buf[8];
    size_t n = 99;
    bool prompted = false;
    EXPECT_TRUE(read_line_without_echo([&] { prompted = true; }, buf, sizeof buf, &n));
    EXPECT_TRUE(prompted);
    EXPECT_EQ(std::string(buf, n), "secret-"); // cap - 1 kept, the rest dropped
    EXPECT_TRUE(read_line_without_echo(nullptr, buf, sizeof buf, &n));
    EXPECT_EQ(std::string(buf, n), "next"); // ends at the '\r'
    EXPECT_TRUE(read_line_without_echo(nullptr, buf, sizeof buf, &n));
    EXPECT_EQ(n, 0u); // the '\n' after it
    in.close_writer();
    EXPECT_FALSE(read_line_without_echo(nullptr, buf, sizeof buf, &n)) << "the end of input is no line";
    EXPECT_EQ(stdin_read(buf, sizeof buf), 0);
}

} // namespace
