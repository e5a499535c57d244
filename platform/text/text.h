// Text conversions (UTF-8, UTF-16, the ANSI code page) and C-locale numbers.
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/printf_format.h"

// Buffer conversions of the kind the dialogs use: they convert into a buffer
// of `dst_size` units, truncate at a character boundary and always terminate
// (dst_size 0 writes nothing). They return the units written before the
// terminator.
size_t utf8_to_wide(std::string_view src, char16_t* dst, size_t dst_chars);
size_t wide_to_utf8(std::u16string_view src, char* dst, size_t dst_bytes);
size_t wide_to_acp(std::u16string_view src, char* dst, size_t dst_bytes);
size_t acp_to_wide(std::string_view src, char16_t* dst, size_t dst_chars);

// A UTF-8 text as a dialog shows it when it decodes into a buffer of `chars`
// UTF-16 units: cut to chars - 1 units at a character boundary.
std::string view_text_cut(std::string_view utf8, size_t chars);

// Whole-string forms. Invalid input is replaced, never dropped silently:
// U+FFFD for bad UTF-8, '?' for what the code page cannot hold.
std::u16string utf8_to_u16(std::string_view src);
std::string u16_to_utf8(std::u16string_view src);
std::string utf8_to_acp(std::string_view src);
std::string acp_to_utf8(std::string_view src);

// The ANSI code page by its iconv name. The default is "CP936" on POSIX
// systems and, on Windows, the system's own (CP_ACP, named "CP" and its
// number); a null name goes back to the default. Windows takes the usual
// iconv names (CPnnn, WINDOWS-nnn, UTF-8, GBK, ISO-8859-n ...); a name it
// does not know converts to nothing, as an unknown iconv name does.
void text_set_acp(const char* iconv_name);
const char* text_acp();

// Length of the longest prefix of `s` of at most `max_bytes` bytes that ends
// at a UTF-8 character boundary.
size_t utf8_cut_length(std::string_view s, size_t max_bytes);
// A zero-terminated field of `width` bytes read without passing its end.
std::string_view bounded_cstr(const uint8_t* field, size_t width);

// Outside text quoted in a message: at most max_bytes of it, cut at a
// character boundary and then told as "... (N bytes)", with each control
// character replaced by '?', so one hostile value can neither flood a
// terminal nor break a message of one line. The message is escaped for
// the terminal when it is shown, as everything is.
std::string text_excerpt(std::string_view text, size_t max_bytes);
constexpr size_t TEXT_EXCERPT_BYTES = 40;

// printf-style formatting and number parsing in the C locale, whatever the
// process locale is (Qt sets the user's locale at start-up).
std::string c_format(const char* fmt, ...) PRINTF_LIKE(1, 2);
// A whole number text with optional surrounding blanks; false when nothing
// parses, something follows the number, or it is not finite (inf, nan, or
// too large for a double).
bool c_parse_double(std::string_view s, double* out);
// Decimal integer with optional sign and surrounding blanks, read in 64
// bits on every system (long is 32 bits on Windows, so a reading through it
// would take other ranges there); false when nothing parses, something
// follows the number, or the value does not fit in 64 bits.
bool c_parse_int64(std::string_view s, int64_t* out);
// A MAC address as six fields of one or two hex digits joined by ':'
// ("C2:80:0:0:0:C9"); what follows the sixth field is not looked at. out
// may be null (a check only); it is untouched on failure.
bool c_parse_mac(std::string_view text, std::array<uint8_t, 6>* out);
