// The record's JSON reader against hostile text: each kind of refusal
// (depth, value count, size, a member named twice, a control character,
// half a surrogate, text after the document), and a written tree read back
// equal, bytes that are not UTF-8 included.
#include <gtest/gtest.h>

#include <string>

#include "cli/cli_site_record_json.h"

namespace {

struct refusal_case {
    const char* what;
    std::string text;
    const char* why;
};

TEST(RecordJson, RefusesWhatItCannotHoldAndSaysWhy)
{
    const refusal_case cases[] = {
        {"too deep", std::string(RECORD_JSON_MAX_DEPTH + 1, '[') + std::string(RECORD_JSON_MAX_DEPTH + 1, ']'),
         "nested too deep"},
        {"too many small values",
         [] {
             std::string t = "[";
             for (size_t i = 0; i < RECORD_JSON_MAX_VALUES + 1; ++i)
                 t += i ? ",0" : "0";
             return t + "]";
         }(),
         "more values than a record can hold"},
        {"too large", std::string(RECORD_JSON_MAX_BYTES + 1, ' '), "larger than a record can be"},
        {"a member named twice", R"({"a":1,"a":2})", "a member named twice"},
        {"a control character", "[\"a\x01\"]", "a control character in a string"},
        {"half a surrogate", R"(["\ud800x"])", "half a surrogate pair"},
        {"text after", "{} {}", "text after the document"},
        {"an open string", "[\"abc", "a string that does not end"},
        {"a bare word", "[tru]", "not a JSON value"},
        {"a number without digits", "[1.]", "a number without digits after its point"},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.what);
        json_value v;
        std::string why;
        size_t line = 0;
        EXPECT_FALSE(json_parse(c.text, &v, &why, &line));
        EXPECT_EQ(why, c.why);
        EXPECT_GE(line, 1u);
    }
}

TEST(RecordJson, AWrittenTreeReadsBackEqual)
{
    json_value doc = json_value::object();
    doc.add("text", json_value::of("tab\t quote\" back\\ \xE4\xB8\xAD newline\n"));
    doc.add("not utf8", json_value::of(std::string("a\xFF" "b")));
    doc.add("n", json_value::number("-12.5e+3"));
    doc.add("flag", json_value::of(true));
    doc.add("none", json_value::null_value());
    json_value list = json_value::array();
    list.push(json_value::count(7));
    list.push(json_value::of("\xF0\x9F\x98\x80"));
    doc.add("list", std::move(list));
    const std::string text = json_compact(doc);
    json_value back;
    std::string why;
    size_t line = 0;
    ASSERT_TRUE(json_parse(text, &back, &why, &line)) << why << ": " << text;
    EXPECT_EQ(back, doc) << text;
    EXPECT_EQ(json_compact(back), text);
    EXPECT_EQ(doc.find("not utf8")->text, "a\xEF\xBF\xBD" "b");
    // An escape reads as the character it stands for.
    ASSERT_TRUE(json_parse(R"(["\u4e2d\ud83d\ude00\/"])", &back, &why, &line)) << why;
    EXPECT_EQ(back.items.at(0).text, "\xE4\xB8\xAD\xF0\x9F\x98\x80/");
}

} // namespace
