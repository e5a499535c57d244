/*
 * Builds, serializes and parses the record's JSON tree. The builders append members and items in
 * call order, and `write` emits them in that same order with no whitespace, which `json_compact`
 * exposes as the form digests are taken over. `json_parse` first checks the byte size, then a
 * `reader` walks the text once with a single cursor. Every value and every nesting level is
 * counted against the header's limits, and only the first failure's reason is kept. The line it
 * reports is counted up to the cursor where reading stopped.
 */
#include "cli/cli_site_record_json.h"

#include "cli/cli_commands.h"

json_value json_value::of(bool b)
{
    json_value v;
    v.type = kind::boolean;
    v.flag = b;
    return v;
}

json_value json_value::of(std::string_view s)
{
    json_value v;
    std::string why;
    size_t line = 0;
    // The string is quoted and then parsed back, so the stored text is exactly what reading the
    // written form would give. The equality between a written tree and the tree read back depends
    // on this round trip.
    if (!json_parse(json_quote(s), &v, &why, &line))
        v = json_value{}; // cannot happen: json_quote writes a JSON string
    return v;
}

json_value json_value::number(std::string text)
{
    json_value v;
    v.type = kind::number;
    v.text = std::move(text);
    return v;
}

// Stored as its decimal text, e.g. 42 becomes the number text "42".
json_value json_value::count(size_t n) { return number(std::to_string(n)); }

json_value& json_value::add(std::string name, json_value v)
{
    members.emplace_back(std::move(name), std::move(v));
    // Returns the new member so a caller can fill a nested object in place. The reference stays
    // valid only until the next `add` on the same object, because the vector may reallocate.
    return members.back().second;
}

json_value& json_value::push(json_value v)
{
    items.push_back(std::move(v));
    return items.back();
}

const json_value* json_value::find(std::string_view name) const
{
    // Linear search that returns the first match. `add` does not check for duplicates; only the
    // parser refuses them.
    for (const auto& [n, v] : members)
        if (n == name)
            return &v;
    return nullptr;
}

namespace {

// A number's text is emitted verbatim, so a parsed "1.0" is written back as "1.0" rather than
// normalized. A re-serialized record therefore digests the same as the file it came from.
void write(const json_value& v, std::string& o)
{
    switch (v.type) {
    case json_value::kind::null: o += "null"; break;
    case json_value::kind::boolean: o += v.flag ? "true" : "false"; break;
    case json_value::kind::number: o += v.text; break;
    case json_value::kind::string: o += json_quote(v.text); break;
    case json_value::kind::array:
        o += '[';
        for (size_t i = 0; i < v.items.size(); ++i) {
            if (i)
                o += ',';
            write(v.items[i], o);
        }
        o += ']';
        break;
    case json_value::kind::object:
        o += '{';
        for (size_t i = 0; i < v.members.size(); ++i) {
            if (i)
                o += ',';
            o += json_quote(v.members[i].first);
            o += ':';
            write(v.members[i].second, o);
        }
        o += '}';
        break;
    }
}

class reader {
public:
    explicit reader(std::string_view t) : t_(t) {}

    bool document(json_value* out)
    {
        blank();
        if (!value(out, 0))
            return false;
        blank();
        // Whitespace may surround the value; any other byte after it fails.
        return at_ == t_.size() || fail("text after the document");
    }
    const std::string& why() const { return why_; }
    // 1-based count of newlines before the cursor, e.g. stopping on the first byte of the third
    // line gives 3.
    size_t line() const
    {
        size_t n = 1;
        for (size_t i = 0; i < at_ && i < t_.size(); ++i)
            n += t_[i] == '\n';
        return n;
    }

private:
    // Keeps only the first reason, since outer calls also fail as the error unwinds. Returns false
    // so callers can write `return fail(...)`.
    bool fail(const char* why)
    {
        if (why_.empty())
            why_ = why;
        return false;
    }
    void blank()
    {
        while (at_ < t_.size() && (t_[at_] == ' ' || t_[at_] == '\t' || t_[at_] == '\n' || t_[at_] == '\r'))
            ++at_;
    }
    bool literal(std::string_view word)
    {
        if (t_.substr(at_, word.size()) != word)
            return fail("not a JSON value");
        at_ += word.size();
        return true;
    }

    // The top level is depth 0, so at most `RECORD_JSON_MAX_DEPTH` levels are read. `values_`
    // counts every value in the whole document, nested ones included, and is checked before any
    // value is read.
    bool value(json_value* v, size_t depth)
    {
        if (depth >= RECORD_JSON_MAX_DEPTH)
            return fail("nested too deep");
        if (++values_ > RECORD_JSON_MAX_VALUES)
            return fail("more values than a record can hold");
        if (at_ >= t_.size())
            return fail("the document ends early");
        const char c = t_[at_];
        if (c == '{')
            return object(v, depth);
        if (c == '[')
            return array(v, depth);
        if (c == '"') {
            v->type = json_value::kind::string;
            return string(&v->text);
        }
        // The type is set before the word is checked; on a mismatch the caller only sees false.
        if (c == 't' || c == 'f') {
            v->type = json_value::kind::boolean;
            v->flag = c == 't';
            return literal(c == 't' ? "true" : "false");
        }
        // `null` leaves `v` as the default null value it arrived as.
        if (c == 'n')
            return literal("null");
        // Any other first byte is tried as a number, so a stray letter fails with "not a JSON
        // value".
        return number(v);
    }

    // Follows JSON's grammar: an optional minus, then a lone 0 or a run of digits. So "01" reads
    // as 0 and the 1 then fails at the enclosing level. "+1" and a bare "-" fail here.
    bool number(json_value* v)
    {
        const size_t start = at_;
        auto digits = [&] {
            const size_t from = at_;
            while (at_ < t_.size() && t_[at_] >= '0' && t_[at_] <= '9')
                ++at_;
            return at_ > from;
        };
        if (at_ < t_.size() && t_[at_] == '-')
            ++at_;
        if (at_ < t_.size() && t_[at_] == '0')
            ++at_;
        else if (!digits())
            return fail("not a JSON value");
        if (at_ < t_.size() && t_[at_] == '.') {
            ++at_;
            if (!digits())
                return fail("a number without digits after its point");
        }
        if (at_ < t_.size() && (t_[at_] == 'e' || t_[at_] == 'E')) {
            ++at_;
            if (at_ < t_.size() && (t_[at_] == '+' || t_[at_] == '-'))
                ++at_;
            if (!digits())
                return fail("a number without digits in its exponent");
        }
        v->type = json_value::kind::number;
        v->text = std::string(t_.substr(start, at_ - start));
        return true;
    }

    bool hex4(uint32_t* out)
    {
        // Needs four bytes left; the cursor never passes the end here, so the subtraction cannot
        // wrap.
        if (t_.size() - at_ < 4)
            return fail("a short \\u escape");
        uint32_t n = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = t_[at_++];
            n <<= 4;
            if (c >= '0' && c <= '9')
                n |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                n |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                n |= static_cast<uint32_t>(c - 'A' + 10);
            else
                return fail("a \\u escape that is not hex");
        }
        *out = n;
        return true;
    }

    // Encodes a code point as UTF-8, e.g. U+00E9 gives 0xC3 0xA9. A combined surrogate pair
    // reaches at most U+10FFFF, which fits in the four-byte branch.
    static void put_utf8(uint32_t cp, std::string* o)
    {
        if (cp < 0x80) {
            *o += static_cast<char>(cp);
        } else if (cp < 0x800) {
            *o += static_cast<char>(0xC0 | (cp >> 6));
            *o += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *o += static_cast<char>(0xE0 | (cp >> 12));
            *o += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *o += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *o += static_cast<char>(0xF0 | (cp >> 18));
            *o += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *o += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *o += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Called with the cursor on the opening quote. Bytes from 0x20 up, other than the quote and
    // backslash, are copied unchanged.
    bool string(std::string* o)
    {
        ++at_; // the quote
        for (;;) {
            if (at_ >= t_.size())
                return fail("a string that does not end");
            const auto c = static_cast<unsigned char>(t_[at_]);
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c < 0x20)
                return fail("a control character in a string");
            if (c != '\\') {
                *o += static_cast<char>(c);
                ++at_;
                continue;
            }
            if (++at_ >= t_.size())
                return fail("a string that does not end");
            const char e = t_[at_++];
            switch (e) {
            case '"': *o += '"'; break;
            case '\\': *o += '\\'; break;
            case '/': *o += '/'; break;
            case 'b': *o += '\b'; break;
            case 'f': *o += '\f'; break;
            case 'n': *o += '\n'; break;
            case 'r': *o += '\r'; break;
            case 't': *o += '\t'; break;
            case 'u': {
                uint32_t cp = 0;
                if (!hex4(&cp))
                    return false;
                if (cp >= 0xD800 && cp < 0xDC00) {
                    uint32_t lo = 0;
                    if (t_.substr(at_, 2) != "\\u")
                        return fail("half a surrogate pair");
                    at_ += 2;
                    if (!hex4(&lo))
                        return false;
                    if (lo < 0xDC00 || lo >= 0xE000)
                        return fail("half a surrogate pair");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                } else if (cp >= 0xDC00 && cp < 0xE000) {
                    return fail("half a surrogate pair");
                }
                put_utf8(cp, o);
                break;
            }
            default: return fail("an unknown escape in a string");
            }
        }
    }

    bool array(json_value* v, size_t depth)
    {
        v->type = json_value::kind::array;
        ++at_;
        blank();
        // An empty array, with or without blanks inside. A trailing comma such as "[1,]" fails
        // because the `]` is then read as a value.
        if (at_ < t_.size() && t_[at_] == ']') {
            ++at_;
            return true;
        }
        for (;;) {
            json_value item;
            blank();
            if (!value(&item, depth + 1))
                return false;
            v->items.push_back(std::move(item));
            blank();
            if (at_ < t_.size() && t_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < t_.size() && t_[at_] == ']') {
                ++at_;
                return true;
            }
            return fail("an array without , or ]");
        }
    }

    bool object(json_value* v, size_t depth)
    {
        v->type = json_value::kind::object;
        ++at_;
        blank();
        if (at_ < t_.size() && t_[at_] == '}') {
            ++at_;
            return true;
        }
        for (;;) {
            blank();
            std::string name;
            if (at_ >= t_.size() || t_[at_] != '"')
                return fail("an object member without a name");
            if (!string(&name))
                return false;
            // Refused so that `find`, which returns the first match, cannot hide a second value
            // under the same name.
            if (v->find(name))
                return fail("a member named twice");
            blank();
            if (at_ >= t_.size() || t_[at_] != ':')
                return fail("an object member without :");
            ++at_;
            blank();
            json_value item;
            if (!value(&item, depth + 1))
                return false;
            v->members.emplace_back(std::move(name), std::move(item));
            blank();
            if (at_ < t_.size() && t_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < t_.size() && t_[at_] == '}') {
                ++at_;
                return true;
            }
            return fail("an object without , or }");
        }
    }

    std::string_view t_;
    size_t at_ = 0;
    size_t values_ = 0;
    std::string why_;
};

} // namespace

std::string json_compact(const json_value& v)
{
    std::string o;
    write(v, o);
    return o;
}

bool json_parse(std::string_view text, json_value* out, std::string* why, size_t* line)
{
    *out = json_value{};
    if (text.size() > RECORD_JSON_MAX_BYTES) {
        *why = "larger than a record can be";
        *line = 1;
        return false;
    }
    reader r(text);
    if (r.document(out))
        return true;
    *why = r.why();
    *line = r.line();
    return false;
}
