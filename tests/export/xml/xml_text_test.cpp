// The text helpers every description writer shares.
#include <gtest/gtest.h>

#include <string>

#include "export/xml/xml_text.h"

TEST(XmlText, EscapeForAttributesAndElementText)
{
    struct escape_case {
        std::string in, out;
    };
    const escape_case cases[] = {
        {"plain", "plain"},
        {"a\"b&<c", "a&quot;b&amp;&lt;c"},
        {"'>'", "&apos;&gt;&apos;"},
        {"t\tl\nr\r", "t&#9;l&#10;r&#13;"},
        {std::string("n\x01\x1F", 3), "n??"},
        {"\xE6\xB5\x8B\xE8\xAF\x95", "\xE6\xB5\x8B\xE8\xAF\x95"}, // valid UTF-8 passes
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"x\xFFy", "x?y"},
        {"\xC0\xAF", "??"},           // overlong '/'
        {"\xED\xA0\x80", "???"},      // a surrogate
        {"\xEF\xBF\xBE", "???"},      // U+FFFE is no XML character
        {"\xE6\xB5", "??"},           // cut short
    };
    for (const escape_case& c : cases)
        EXPECT_EQ(xml_escape(c.in), c.out) << c.in;
}

TEST(XmlText, CommentTextNeverHoldsDoubleDashOrTheDelimiter)
{
    struct comment_case {
        std::string in, out;
    };
    const comment_case cases[] = {
        {"a-b", "a-b"}, {"a--b", "a-#b"}, {"---", "-#-"}, {"----", "-#-#"},
        {"$", "#"},     {"a$-", "a#-"},   {"\r\n", "##"}, {"<&>", "<&>"},
    };
    for (const comment_case& c : cases) {
        const std::string got = xml_comment_text(c.in);
        EXPECT_EQ(got, c.out) << c.in;
        EXPECT_EQ(got.size(), c.in.size());
    }
}

TEST(XmlText, CutsAndRoom)
{
    const std::string s = "ab\xE6\xB5\x8B"; // 2 + 3 bytes
    EXPECT_EQ(utf8_cut(s, 5), s);
    EXPECT_EQ(utf8_cut(s, 4), "ab");
    EXPECT_EQ(utf8_cut(s, 2), "ab");
    const uint8_t field[4] = {'a', 'b', 'c', 'd'}; // no terminator
    EXPECT_EQ(image_field_text(field, 4), "abc");

    char area[4] = {'Z', 'Z', 'Z', 'Z'};
    EXPECT_EQ(put_fragment(area, 3, "abcd"), -1);
    EXPECT_EQ(std::string(area, 4), "ZZZZ");
    EXPECT_EQ(put_fragment(area, 4, "abcd"), 4);
    EXPECT_EQ(std::string(area, 4), "abcd");
}
