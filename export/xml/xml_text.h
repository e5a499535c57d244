// Text helpers shared by the description writers (ESI, GSDML and the settings
// backup block): the room rule, line forms, XML escaping, text that is safe
// inside an XML comment, and cuts of UTF-8 fields at character boundaries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A writer formats its fragment whole, then hands it over with put_fragment:
// either all of it lands in the caller's area or nothing does, so a fragment
// that ran out of room never leaves half an element behind.
// Returns the bytes copied, or -1 (nothing written) when `room` is too small.
int put_fragment(char* dst, size_t room, std::string_view fragment);

// `indent` blanks, the text, CR LF.
void append_line(std::string& out, int indent, std::string_view text);
// `indent` blanks, "<!--", the content, "-->", CR LF. The content is taken as
// it stands: names inside it must have gone through xml_comment_text first.
void append_comment_line(std::string& out, int indent, std::string_view content);

// Text for an attribute value or element content: & < > " ' become entities,
// tab, LF and CR character references; the other control characters, which
// XML 1.0 cannot carry in any form, and bytes that are not valid UTF-8 become
// '?'. Valid UTF-8 passes unchanged.
std::string xml_escape(std::string_view s);
void xml_escape_append(std::string& out, std::string_view s);

// The text an XML reader gets back from xml_escape(s): control characters
// other than tab, LF and CR, and bytes that are not valid UTF-8, become '?'.
// Names that go both into a description and into a binary image are cleaned
// with it first, so the two carry the same bytes. The length never changes.
std::string xml_clean_text(std::string_view s);

// Text for inside an XML comment of the settings backup block: a '-' right
// after a '-' becomes '#' (a comment may not hold "--"), '$' (the block's name
// delimiter) becomes '#', control characters become '#' (the page's own
// replacement for tab, CR and LF in names) and bytes that are not valid UTF-8
// become '?'. The length in bytes never changes.
std::string xml_comment_text(std::string_view s);

// The longest prefix of `s` of at most `max_bytes` bytes that ends on a UTF-8
// character boundary.
std::string_view utf8_cut(std::string_view s, size_t max_bytes);

// A zero-terminated UTF-8 field of `width` bytes from an image: read up to its
// zero but never past `width`, then cut at a character boundary to at most
// width - 1 bytes (the most the field can hold with its terminator).
std::string_view image_field_text(const uint8_t* field, size_t width);
