// The text helpers every description writer shares.
#include <gtest/gtest.h>

#include <string>

#include "export/xml/xml_text.h"
#include "tests/export/esi_xml_tree.h"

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

// A name cleaned once reads the same in a binary image as a reader gets it
// back from the escaped document: the test's own XML decoder is the judge.
TEST(XmlText, CleanTextIsWhatAReaderGetsBackFromTheEscapedText)
{
    const std::string cases[] = {
        "plain", "a\"b&<c", "t\tl\nr\r", std::string("n\x01\x1F\0", 4), "\xE6\xB5\x8B", "x\xFFy",
        "\xC0\xAF", "\xED\xA0\x80", "\xEF\xBF\xBE", "\xE6\xB5", "\x7F", "\xF0\x9F\x98\x80",
    };
    for (const std::string& in : cases) {
        const std::string clean = xml_clean_text(in);
        EXPECT_EQ(clean, esi_xml::decode(xml_escape(in))) << in;
        EXPECT_EQ(clean.size(), in.size()) << in;
        EXPECT_EQ(xml_clean_text(clean), clean) << in; // cleaning twice changes nothing
    }
    EXPECT_EQ(xml_clean_text(std::string("a\x01" "b\xFF", 4)), "a?b?");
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
