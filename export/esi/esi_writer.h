// Conventions shared by every esi_write_* writer of the EtherCAT description.
//
// A writer gets `room` (bytes still free in the document buffer) and `out`
// (where its text begins) and returns the bytes it wrote. With less than
// ESI_WRITER_MIN_ROOM free it writes nothing and returns 0. Lines are
// indentation blanks, the text, CR LF; each nesting level adds 4 blanks.
//
// A writer never writes past `room`: when its whole text does not fit in the
// room it was given, it returns ESI_WRITER_NO_ROOM and the caller must treat
// the bytes in the room as garbage (the document driver grows its buffer and
// calls the writer again).
#pragma once

#include <cstdint>
#include <string_view>

constexpr int32_t ESI_WRITER_MIN_ROOM = 500;
constexpr int32_t ESI_WRITER_NO_ROOM = -1;

// Formats one writer's text straight into the document buffer. Every append
// is bounded by the room; the first one that does not fit makes the result
// ESI_WRITER_NO_ROOM and turns every later append into a no-op.
class esi_text {
public:
    esi_text(char* out, int32_t room) : out_(out), room_(room < 0 ? 0 : room) {}

    // False when the writer must write nothing and return 0.
    bool has_min_room() const { return room_ >= ESI_WRITER_MIN_ROOM; }

    esi_text& text(std::string_view s);
    // Element text taken from the model or the settings: markup characters
    // are written as references.
    esi_text& escaped(std::string_view s);
    esi_text& dec(uint32_t v);
    // Upper-case hex with leading zeros to `digits` digits.
    esi_text& hex(uint32_t v, int digits);
    // Lower-case hex without leading zeros (the vendor Id format).
    esi_text& hex_lower(uint32_t v);
    // `DefaultData` hex of a number, least significant byte first.
    esi_text& hex_le(uint32_t v, int bytes);
    // Every byte of `s` as two upper-case hex digits.
    esi_text& hex_bytes(std::string_view s);
    esi_text& indent(int blanks);
    esi_text& eol() { return text("\r\n"); }

    // Whole lines: "<tag>", "</tag>", and the leaf "<tag>" content "</tag>".
    esi_text& open(int indent_blanks, std::string_view tag);
    esi_text& close(int indent_blanks, std::string_view tag);
    esi_text& leaf(int indent_blanks, std::string_view tag, std::string_view content);
    esi_text& leaf_escaped(int indent_blanks, std::string_view tag, std::string_view content);
    esi_text& leaf_dec(int indent_blanks, std::string_view tag, uint32_t v);
    // The two halves of a leaf line, for content built from several pieces.
    esi_text& leaf_start(int indent_blanks, std::string_view tag);
    esi_text& leaf_end(std::string_view tag);

    int32_t written() const { return pos_; }
    bool overflowed() const { return overflow_; }
    // The writer's result: the bytes written, or ESI_WRITER_NO_ROOM.
    int32_t result() const { return overflow_ ? ESI_WRITER_NO_ROOM : pos_; }

private:
    bool reserve(int32_t n);

    char* out_;
    int32_t room_;
    int32_t pos_ = 0;
    bool overflow_ = false;
};

// "DT" and an object or PDO index in four upper-case hex digits: the data
// type names of the numbered objects (DT1600, DT7020, DT60B0 ...).
class esi_type_name {
public:
    explicit esi_type_name(uint16_t index);
    std::string_view view() const { return {text_, 6}; }

private:
    char text_[7];
};

// Hex-text routines of the DefaultData values. Each first fills its buffer
// with zeros; the text stays zero-terminated.
constexpr int ESI_HEX_STRING_BUF = 512;
constexpr int ESI_HEX_NUMBER_BUF = 64;
// Each byte of a zero-terminated text of at most 255 bytes (a longer text is
// taken up to its 255th byte) as two upper-case digits; returns the bytes taken.
int esi_hex_string(char* buf, const char* text);
// The four (two) bytes of `v`, least significant first; returns 8 (4).
int esi_hex_le32(char* buf, uint32_t v);
int esi_hex_le16(char* buf, uint16_t v);
