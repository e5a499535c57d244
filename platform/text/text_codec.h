// What the text conversions need of the system: whole-text conversions
// between UTF-8, UTF-16 and the ANSI code page, and the C locale for
// numbers. Written once per system (posix/, win/); the buffer forms and
// number parsing of text.h are built on them.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/text/printf_format.h"

enum class text_enc { utf8, acp };

// Invalid input becomes the target's replacement (U+FFFD, or '?' in the
// code page) once per broken character, never dropped; an unknown code
// page gives an empty result.
std::u16string text_to_u16(text_enc from, std::string_view in);
std::string text_from_u16(text_enc to, std::u16string_view in);
std::string text_recode(text_enc from, text_enc to, std::string_view in);

// vsnprintf and strtod in the C locale, whatever the
// process's locale is.
int c_vsnprintf(char* buf, size_t size, const char* fmt, va_list ap) PRINTF_LIKE(3, 0);
double c_strtod(const char* s, char** end);
