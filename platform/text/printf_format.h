// The format check of printf-style functions. MinGW's own printf (the one
// the C++ library uses there) is C99's, while GCC checks "printf" formats
// against the Windows C runtime's older one: it names C99's gnu_printf.
#pragma once

#ifdef __MINGW32__
#define PRINTF_LIKE(fmt_index, first_arg) __attribute__((format(gnu_printf, fmt_index, first_arg)))
#else
#define PRINTF_LIKE(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))
#endif
