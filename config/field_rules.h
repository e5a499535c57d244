// The rule a settings page applies when it stores one cell text into one
// field of the image, as data: the pages' stores and the command line's
// `set` both go through field_store / field_accept, so a text the command
// line refuses is one the page does not take either, for the same reason.
//
// A page never shows a refusal: it keeps the field's old bytes or writes its
// fallback (0, 0.0.0.0, 255.255.255.255), as `fallback` says. The command
// line reports the reason instead and changes nothing. Accepted texts that
// the store changes on the way (a number keeps its low bits, a text is cut
// at its width) are accepted by both, and the change is told in `note`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class field_kind : uint8_t {
    text,   // UTF-8 in a fixed field: at most width - 1 bytes, whole characters, then a zero byte
    choice, // the index of a list entry (the first equal one), 1 or 2 bytes
    number, // "%d", keeping its low 8 * width bits
    count,  // "%d" from 0 to `max`; a larger value is refused with the page's own text
    ipv4,   // "%d.%d.%d.%d", each number its low 8 bits
    mac,    // six hex fields with ':' between them
    filter, // sixteen "<%d>", one byte each
    flag,   // one bit of a byte: its list's entry 1 sets it, entry 0 clears it
};

// What a page's store writes when the cell's text is refused.
enum class field_fallback : uint8_t {
    keep, // the old bytes stay
    zero, // zero bytes (choice index 0, 0.0.0.0, a cleared flag)
    ones, // 0xFF bytes (255.255.255.255)
};

struct field_rule {
    field_kind kind = field_kind::number;
    uint8_t width = 1;                    // bytes the field takes (flag: its byte)
    const char* const* options = nullptr; // choice, flag: entries ended by an empty text
    field_fallback fallback = field_fallback::keep;
    uint32_t max = 0;              // count: the largest value
    const char* refusal = nullptr; // count: the page's text for a larger one
    uint8_t bit = 0;               // flag: the bit's mask
    const char* replaced = nullptr; // text: characters the store replaces ...
    char replacement = 0;          // ... by this one
    uint8_t cell_chars = 0;        // text: the cell holds at most cell_chars - 1 UTF-16 units (0: no cut)
};

struct field_verdict {
    bool ok = false;
    std::string reason;         // refused: why (one line, no field name)
    std::string note;           // accepted, but stored otherwise than written
    std::vector<uint8_t> bytes; // accepted: what the store writes from the field's first byte
};

// What the rule makes of a text, touching nothing.
field_verdict field_accept(const field_rule& r, std::string_view text);

// How a text is read: as the page's cell reads it (field_accept), or
// strictly, as the command line does unless told otherwise: what the page
// would store otherwise than written is refused instead. A number outside
// the field's range (0 to its largest value, no wrapping), an IPv4 number
// over 255, a MAC that is not six pairs of hex digits with ':' between
// them, a filter that is not exactly sixteen "<n>" of 0 to 255, and a text
// longer than its field, are refused with the reason; anything after the
// value but blanks is refused too.
enum class field_reading : uint8_t { page, strict };
field_verdict field_accept(const field_rule& r, std::string_view text, field_reading reading);
// Writes an accepted verdict at `field` (a flag merges its bit into the byte).
void field_write(const field_rule& r, const field_verdict& v, uint8_t* field);
// The page's store: an accepted text is written, a refused one leaves what
// the rule's fallback says.
void field_store(const field_rule& r, std::string_view text, uint8_t* field);
// The text the field's bytes stand for: what a page shows for them, with a
// choice that has no entry shown as "#<value>" rather than an empty cell.
std::string field_show(const field_rule& r, const uint8_t* field);
// The field's value as an unsigned number (choice, number, count, flag), 0
// for the others.
uint32_t field_number(const field_rule& r, const uint8_t* field);

// "text", "choice", ... (for listings and --json).
const char* field_kind_name(field_kind k);
