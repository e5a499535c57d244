// The record's JSON: a small value tree, the one writer that serializes it
// and a reader for records read back. The writer is the canonical form a
// digest is computed over: members in the order they were added, no blank
// between tokens, strings as json_quote writes them, numbers as their text
// was read or written. The reader refuses what it cannot hold within its
// bounds (size, depth, member count), a duplicated member name and any
// text after the value.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A record of thousands of roles is well inside these; the value count
// bounds the memory a hostile file of tiny values could make us hold.
inline constexpr size_t RECORD_JSON_MAX_BYTES = size_t{16} << 20;
inline constexpr size_t RECORD_JSON_MAX_DEPTH = 16;
inline constexpr size_t RECORD_JSON_MAX_VALUES = size_t{1} << 18;

struct json_value {
    enum class kind { null, boolean, number, string, array, object };
    kind type = kind::null;
    bool flag = false;
    std::string text; // a string's UTF-8, or a number's text
    std::vector<json_value> items;
    std::vector<std::pair<std::string, json_value>> members;

    static json_value null_value() { return {}; }
    static json_value of(bool b);
    // Text as it reads back: bytes that are not UTF-8 become U+FFFD, as
    // json_quote writes them, so a written tree equals the tree read back.
    static json_value of(std::string_view s);
    static json_value of(const char* s) { return of(std::string_view(s)); }
    static json_value number(std::string text); // a JSON number's text
    static json_value count(size_t n);
    static json_value array() { json_value v; v.type = kind::array; return v; }
    static json_value object() { json_value v; v.type = kind::object; return v; }
    // An empty text is null.
    static json_value text_or_null(std::string_view s) { return s.empty() ? null_value() : of(s); }

    json_value& add(std::string name, json_value v); // an object's member
    json_value& push(json_value v);                  // an array's item
    const json_value* find(std::string_view name) const;
    bool operator==(const json_value&) const = default;
};

// The canonical serialization: compact, members in order.
std::string json_compact(const json_value& v);

// Parses a whole document. false with *why (and *line, 1-based, of the
// byte where reading stopped) when it is not JSON or not within bounds.
bool json_parse(std::string_view text, json_value* out, std::string* why, size_t* line);
