// What every GSDML fragment writer shares: the two text areas of one export
// (the document body and the Text lines of the ExternalTextList), the room
// passed to a writer, and the hand-over of a finished fragment.
//
// A writer formats its lines whole and hands them over in one piece: a
// fragment lands completely or not at all, so a shortage never leaves half an
// element in an area and never moves a write position past its end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Each area is 1 MiB; the driver allocates both at the start of an export.
constexpr size_t GSDML_AREA_SIZE = 1048576;

// Where a writer writes in one area and how many bytes are left there.
struct gsdml_room {
    char* pos = nullptr;
    size_t left = 0;
};

// Indentation steps of the document.
constexpr int GSDML_TEXT_INDENT = 20; // every Text line of the ExternalTextList

// Copies `body` into the body area and `texts` into the text area. Stores the
// text bytes appended in *text_bytes (0 when none). Returns the body bytes, or
// -1 when the body does not fit (nothing written, no Text line) or when the
// Text lines do not fit (the body stays written, no Text line).
int gsdml_put_fragment(gsdml_room body, gsdml_room text, int* text_bytes, std::string_view body_lines,
                       std::string_view text_lines);

// One Text line at indentation 20: <Text TextId="id" Value="value"/>, the
// value escaped for an attribute.
void gsdml_append_text_line(std::string& out, std::string_view text_id, std::string_view value);

// The driver's side of the contract: the two areas of one export with their
// write positions. Every writer result is added here; a shortage stops the
// assembly and names the element that did not fit, and no position ever moves
// backwards or past the end of its area.
class gsdml_cursor {
public:
    gsdml_cursor(char* body, size_t body_size, char* text, size_t text_size)
        : body_(body), body_size_(body_size), text_(text), text_size_(text_size)
    {
    }

    gsdml_room body() const { return {body_ + body_used_, body_size_ - body_used_}; }
    gsdml_room text() const { return {text_ + text_used_, text_size_ - text_used_}; }
    size_t body_used() const { return body_used_; }
    size_t text_used() const { return text_used_; }
    std::string_view text_lines() const { return {text_, text_used_}; }

    bool ok() const { return failed_.empty(); }
    // The element that ran out of room; empty while all went well.
    const std::string& failed() const { return failed_; }

    // Takes a writer's result: -1 is a shortage, and so is 0 when the writer
    // always writes something (`required`). Returns ok().
    bool add(int body_bytes, int text_bytes, std::string_view what, bool required = false);
    // One line of the driver's own skeleton.
    bool line(int indent, std::string_view text);
    // Bytes copied as they stand (the Text lines into PrimaryLanguage).
    bool raw(std::string_view bytes, std::string_view what);

private:
    char* body_;
    size_t body_size_;
    size_t body_used_ = 0;
    char* text_;
    size_t text_size_;
    size_t text_used_ = 0;
    std::string failed_;
};
