/*
 * Turns one cell text into the bytes of one settings-image field under a field_rule, and turns
 * those bytes back into text. field_accept picks a reader by the rule's kind; the reader returns a
 * verdict, either bytes with an optional note or a refusal with its reason, and writes nothing.
 * The strict reading first runs strict_refusal and then the page reading, so any text both
 * readings accept gets the same bytes and note. field_write puts an accepted verdict in place, and
 * field_store adds the page's fallback for a refused text. field_show and field_number read the
 * stored bytes back.
 */
#include "config/field_rules.h"

#include <array>
#include <cctype>
#include <cstring>

#include "config/cell_text.h"
#include "config/le_bytes.h"
#include "config/option_text.h"
#include "platform/text/text.h"

namespace {

// Lists longer than this are not spelled out in a refusal.
constexpr size_t LISTED_ENTRIES_MAX = 12;

// A refusal leaves ok false and bytes empty, so field_write does nothing with it.
field_verdict refused(std::string reason)
{
    field_verdict v;
    v.reason = std::move(reason);
    return v;
}

// The note stays empty unless the reader stored something other than what was written.
field_verdict accepted(std::vector<uint8_t> bytes, std::string note = {})
{
    field_verdict v;
    v.ok = true;
    v.bytes = std::move(bytes);
    v.note = std::move(note);
    return v;
}

// Writes the value's low bytes, least significant first: 0x1234 at width 2 gives 0x34, 0x12.
std::vector<uint8_t> le_bytes_of(uint32_t value, size_t width)
{
    std::vector<uint8_t> b(width);
    for (size_t i = 0; i < width; ++i)
        b[i] = static_cast<uint8_t>(value >> (8 * i));
    return b;
}

// Width 4 or more keeps all 32 bits, which avoids a shift by 32. At width 1, 300 keeps 44.
uint32_t low_bits(uint32_t value, size_t width) { return width >= 4 ? value : value & ((1u << (8 * width)) - 1); }

// Strips the blanks isspace knows from both ends; an all-blank text gives an empty string.
std::string trimmed(std::string_view s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return std::string(s.substr(a, b - a));
}

// DNS_MODE_OPTIONS gives: not one of its list: "Auto", "Static". A list of more than twelve
// entries gives only its count, which keeps the reason to one line.
std::string not_in_list(const char* const* options)
{
    const size_t n = option_count(options);
    if (n > LISTED_ENTRIES_MAX)
        return c_format("not one of the %zu entries of its list (rovd help fields lists them)", n);
    std::string s = "not one of its list:";
    for (size_t i = 0; i < n; ++i)
        s += (i ? ", \"" : " \"") + std::string(options[i]) + "\"";
    return s;
}

// The steps run in order: refuse text that is not UTF-8 or that holds a zero byte, apply the
// cell's character cut, make the replacements, then cut to width - 1 bytes on a character
// boundary. Only the first change is noted.
field_verdict accept_text(const field_rule& r, std::string_view text)
{
    // What arrives from a window is always whole characters; bytes that are
    // not UTF-8 could never have been typed into a cell.
    if (u16_to_utf8(utf8_to_u16(text)) != text || std::memchr(text.data(), 0, text.size()))
        return refused("not UTF-8 text");
    std::string t(text);
    std::string note;
    if (r.cell_chars) {
        t = cut_to_chars(t, r.cell_chars);
        // The cell keeps at most cell_chars - 1 characters. The test compares byte lengths, so any
        // cut is noted.
        if (t.size() != text.size())
            note = c_format("cut to %d characters", r.cell_chars - 1);
    }
    if (r.replaced) {
        bool changed = false;
        for (char& c : t)
            if (std::strchr(r.replaced, c) && c != '\0') {
                c = r.replacement;
                changed = true;
            }
        if (changed && note.empty())
            note = c_format("stored with '%c' for each of \"%s\"", r.replacement, r.replaced);
    }
    // One byte is left for the terminator. With width 24, a 30-byte ASCII name keeps 23 bytes, is
    // stored as 24 bytes with the zero, and is noted as cut to 23 bytes.
    const size_t keep = utf8_cut_length(t, r.width - 1u);
    if (keep < t.size() && note.empty())
        note = c_format("cut to %zu bytes", keep);
    std::vector<uint8_t> bytes(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(keep));
    bytes.push_back(0);
    return accepted(std::move(bytes), std::move(note));
}

// scan_int decides what counts as a number. A number is kept modulo 2^(8 width), while a count
// refuses anything outside 0..max instead of wrapping.
field_verdict accept_number(const field_rule& r, std::string_view text)
{
    int v = 0;
    if (!scan_int(text, &v))
        return refused("not a number");
    const uint32_t u = static_cast<uint32_t>(v);
    const uint32_t kept = low_bits(u, r.width);
    if (r.kind == field_kind::count) {
        if (v < 0 || u > r.max)
            return refused(r.refusal ? r.refusal : c_format("more than %u", r.max));
    }
    std::string note;
    // At width 1, "-1" gives u = 0xFFFFFFFF and kept = 255, noted as stored as 255 (its low 8
    // bits). A negative value is noted even at width 4, where kept equals u.
    if (kept != u || v < 0)
        note = c_format("stored as %u (its low %d bits)", kept, 8 * r.width);
    else if (trimmed(text) != c_format("%d", v))
        note = c_format("read as %d", v);
    return accepted(le_bytes_of(kept, r.width), std::move(note));
}

field_verdict accept_list(const field_rule& r, std::string_view text)
{
    // Entries are compared exactly, with no trimming, and the first equal entry wins.
    const size_t n = option_count(r.options);
    for (size_t i = 0; i < n; ++i)
        if (text == r.options[i]) {
            // A flag stores 0 or 1 for entry 0 or 1; any later entry of its list is refused.
            if (r.kind == field_kind::flag)
                return i <= 1 ? accepted({static_cast<uint8_t>(i)}) : refused(not_in_list(r.options));
            return accepted(le_bytes_of(static_cast<uint32_t>(i), r.width));
        }
    return refused(not_in_list(r.options));
}

// The reason is compared by content, so a count's own refusal text replaces only a range failure.
constexpr const char* NOT_WHOLE = "not a number";

// A whole decimal number from `low` to `high`, blanks around it allowed.
// Read in 64 bits whatever the width of long (32 bits on Windows), so that
// a value past 32 bits is out of range, not "not a number", everywhere.
bool strict_number(std::string_view text, long long low, long long high, std::string* why)
{
    const std::string t = trimmed(text);
    // i skips one sign. An empty text or a lone sign leaves no digit, which makes it not a number.
    size_t i = t.empty() || (t[0] != '+' && t[0] != '-') ? 0 : 1;
    const bool negative = i == 1 && t[0] == '-';
    bool digits = i < t.size();
    // As strtoll: a value past the 64-bit range is no number.
    const unsigned long long limit = negative ? 1ull << 63 : (1ull << 63) - 1;
    unsigned long long magnitude = 0;
    for (; digits && i < t.size(); ++i) {
        const unsigned d = static_cast<unsigned>(t[i] - '0');
        // The overflow test runs before each step. With magnitude 922337203685477580, the digit 8
        // passes for a negative text, since (2^63 - 8) / 10 = 922337203685477580, but fails for a
        // positive one, whose bound is 922337203685477579. A non-digit ends the loop, so its
        // product is never used.
        digits = t[i] >= '0' && t[i] <= '9' && magnitude <= (limit - d) / 10;
        magnitude = magnitude * 10 + d;
    }
    if (!digits) {
        *why = NOT_WHOLE;
        return false;
    }
    // Negating in unsigned arithmetic turns 2^63 into the lowest long long without a signed
    // overflow.
    const long long v = negative ? static_cast<long long>(0ull - magnitude) : static_cast<long long>(magnitude);
    if (v < low || v > high) {
        *why = c_format("%s is out of range (%lld to %lld)", text_excerpt(t, TEXT_EXCERPT_BYTES).c_str(), low, high);
        return false;
    }
    return true;
}

// Exactly two hex digits, in either case.
bool hex_pair(std::string_view s)
{
    return s.size() == 2 && std::isxdigit(static_cast<unsigned char>(s[0])) &&
           std::isxdigit(static_cast<unsigned char>(s[1]));
}

// The strict form of each kind, checked before the page's reading; an
// empty reason lets the page's reading decide.
std::string strict_refusal(const field_rule& r, std::string_view text)
{
    std::string why;
    const std::string t = trimmed(text);
    switch (r.kind) {
    case field_kind::number:
    case field_kind::count: {
        // Width 2 gives 65535 and width 1 gives 255; a count's bound is its max. Negative values
        // fail as out of range because low is 0.
        const long long high = r.kind == field_kind::count ? static_cast<long long>(r.max)
                               : r.width >= 4             ? 0xFFFFFFFFLL
                                                          : (1LL << (8 * r.width)) - 1;
        if (strict_number(t, 0, high, &why))
            return {};
        // A count out of its range is told with the page's own text.
        return r.kind == field_kind::count && r.refusal && why != NOT_WHOLE ? std::string(r.refusal) : why;
    }
    case field_kind::ipv4: {
        size_t from = 0;
        for (int k = 0; k < 4; ++k) {
            // The last part runs to the end, so a fifth part falls into it: "10.0.0.1.5" fails on
            // "1.5". For "1.2.3" the third search for a dot fails.
            const size_t dot = k < 3 ? t.find('.', from) : t.size();
            if (dot == std::string::npos)
                return "not an IPv4 address (four numbers from 0 to 255 with dots)";
            const std::string part = t.substr(from, dot - from);
            // Only digits pass here, so a sign or an inner blank is refused even though
            // strict_number would take them.
            if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos ||
                !strict_number(part, 0, 255, &why))
                return "not an IPv4 address (four numbers from 0 to 255 with dots): \"" +
                       text_excerpt(part, TEXT_EXCERPT_BYTES) + "\"";
            from = dot + 1;
        }
        return {};
    }
    case field_kind::mac: {
        // "00:11:22:33:44:55": 17 characters, a pair of hex digits at every third.
        bool six_pairs = t.size() == 17;
        // The pairs start at 0, 3, ..., 15, and a ':' follows every pair but the last.
        for (size_t k = 0; six_pairs && k < 6; ++k)
            six_pairs = hex_pair(std::string_view(t).substr(3 * k, 2)) && (k == 5 || t[3 * k + 2] == ':');
        return six_pairs ? std::string() : "not a MAC address (six pairs of hex digits with ':', 00:11:22:33:44:55)";
    }
    case field_kind::filter: {
        size_t pos = 0;
        // Each "<n>" must start right where the previous one ended; strict_number trims, so blanks
        // inside the brackets pass.
        for (int k = 0; k < 16; ++k) {
            const size_t close = t.find('>', pos);
            if (pos >= t.size() || t[pos] != '<' || close == std::string::npos)
                return "not sixteen \"<n>\" values";
            if (!strict_number(std::string_view(t).substr(pos + 1, close - pos - 1), 0, 255, &why))
                return c_format("entry %d: ", k + 1) + why;
            pos = close + 1;
        }
        // Any text after the sixteenth value, blanks excepted since t is trimmed, is refused.
        return pos == t.size() ? std::string() : "more than sixteen \"<n>\" values";
    }
    case field_kind::text: {
        // The page cuts a text to its field; one character is replaced by
        // one, so a stored text shorter than the given one was cut.
        const field_verdict v = accept_text(r, text);
        // bytes.size() - 1 is the stored length without the terminator. A refused text is left to
        // the page reading, which refuses it with its own reason.
        if (!v.ok || v.bytes.size() - 1 >= text.size())
            return {};
        return c_format("longer than its field: %zu bytes where at most %d fit", text.size(), r.width - 1) +
               (r.cell_chars ? c_format(" (and %d characters)", r.cell_chars - 1) : std::string());
    }
    // Lists are matched exactly in both readings, so the strict reading adds nothing for them.
    case field_kind::choice:
    case field_kind::flag: return {};
    }
    return {};
}

} // namespace

field_verdict field_accept(const field_rule& r, std::string_view text, field_reading reading)
{
    // The strict check only adds refusals; the bytes and note of an accepted text still come from
    // the page reading.
    if (reading == field_reading::strict) {
        std::string why = strict_refusal(r, text);
        if (!why.empty())
            return refused(std::move(why));
    }
    return field_accept(r, text);
}

field_verdict field_accept(const field_rule& r, std::string_view text)
{
    switch (r.kind) {
    case field_kind::text: return accept_text(r, text);
    case field_kind::choice:
    case field_kind::flag: return accept_list(r, text);
    case field_kind::number:
    case field_kind::count: return accept_number(r, text);
    case field_kind::ipv4: {
        std::array<uint8_t, 4> a{};
        if (!scan_dotted_quad(text, &a))
            return refused("not an IPv4 address (four numbers with dots)");
        const std::string shown = c_format("%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
        // If scan_dotted_quad read the text in some other form, the note gives the dotted form
        // that is stored.
        return accepted({a.begin(), a.end()}, trimmed(text) == shown ? "" : "stored as " + shown);
    }
    case field_kind::mac: {
        std::array<uint8_t, 6> m{};
        if (!scan_mac_cell(text, &m))
            return refused("not a MAC address (six hex fields with ':')");
        return accepted({m.begin(), m.end()});
    }
    case field_kind::filter: {
        const auto f = parse_filter_text(text);
        if (!f)
            return refused("not sixteen \"<n>\" values");
        return accepted({f->begin(), f->end()});
    }
    }
    // Reached only for a kind value outside the enum.
    return refused("no rule");
}

void field_write(const field_rule& r, const field_verdict& v, uint8_t* field)
{
    // A refused verdict writes nothing.
    if (!v.ok)
        return;
    if (r.kind == field_kind::flag) {
        *field = static_cast<uint8_t>(v.bytes.at(0) ? (*field | r.bit) : (*field & ~r.bit));
        return;
    }
    // Never writes past the field's width. A text writes its kept bytes and terminator, and the
    // bytes after them keep their old values.
    std::memcpy(field, v.bytes.data(), std::min<size_t>(v.bytes.size(), r.width));
}

void field_store(const field_rule& r, std::string_view text, uint8_t* field)
{
    const field_verdict v = field_accept(r, text);
    if (v.ok) {
        field_write(r, v, field);
        return;
    }
    switch (r.fallback) {
    case field_fallback::keep: break;
    // On a flag, the zero fallback clears only its bit.
    case field_fallback::zero:
        if (r.kind == field_kind::flag)
            *field = static_cast<uint8_t>(*field & ~r.bit);
        else
            std::memset(field, 0, r.width);
        break;
    case field_fallback::ones: std::memset(field, 0xFF, r.width); break;
    }
}

uint32_t field_number(const field_rule& r, const uint8_t* f)
{
    switch (r.kind) {
    case field_kind::flag: return (*f & r.bit) ? 1 : 0;
    case field_kind::choice:
    case field_kind::number:
    case field_kind::count: {
        uint32_t v = 0;
        // Read least significant byte first, over at most 4 bytes.
        for (size_t i = 0; i < r.width && i < 4; ++i)
            v |= static_cast<uint32_t>(f[i]) << (8 * i);
        return v;
    }
    default: return 0;
    }
}

std::string field_show(const field_rule& r, const uint8_t* f)
{
    switch (r.kind) {
    case field_kind::text: {
        // A field may lack its terminator: read to its width, whole characters.
        const std::string_view s = read_text_field(f, r.width);
        // Applies the cut a store makes at width - 1 bytes on a character boundary, then the
        // cell's character cut.
        std::string t(s.substr(0, utf8_cut_length(s, r.width - 1u)));
        return r.cell_chars ? cut_to_chars(t, r.cell_chars) : t;
    }
    case field_kind::choice: {
        const uint32_t v = field_number(r, f);
        // Value 5 of a two-entry list shows as "#5".
        return v < option_count(r.options) ? std::string(option_text(r.options, v)) : c_format("#%u", v);
    }
    // A flag shows entry 0 or 1 of its list.
    case field_kind::flag: return option_text(r.options, field_number(r, f));
    case field_kind::number:
    case field_kind::count: return c_format("%u", field_number(r, f));
    case field_kind::ipv4: return c_format("%d.%d.%d.%d", f[0], f[1], f[2], f[3]);
    case field_kind::mac: return mac_cell_text(f);
    case field_kind::filter: return filter_text(f);
    }
    return {};
}

const char* field_kind_name(field_kind k)
{
    // The names are in the enum's order and are indexed by the kind's value.
    static constexpr const char* names[] = {"text", "choice", "number", "count", "ipv4", "mac", "filter", "flag"};
    return names[static_cast<size_t>(k)];
}
