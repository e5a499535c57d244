// Numbers in the C locale whatever the process locale is. The Windows C
// runtime (msvcrt.dll) has one locale for the whole process and no
// per-thread switch, so the locale is never changed here: text is read and
// written as the C locale has it and only the decimal point, the one thing
// a locale changes in these conversions, is put right.
#include "platform/text/text_codec.h"

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The decimal point of the process's locale when it is not '.'; 0 when it
// is '.' (or longer than one byte, which no Windows locale has).
char foreign_point()
{
    const lconv* l = std::localeconv();
    if (!l || !l->decimal_point || std::strlen(l->decimal_point) != 1)
        return 0;
    return l->decimal_point[0] == '.' ? 0 : l->decimal_point[0];
}

// One conversion of the format, formatted alone.
template <class T>
std::string one(const std::string& spec, const int* star, int stars, T value)
{
    char small[128];
    int n = stars == 2   ? std::snprintf(small, sizeof small, spec.c_str(), star[0], star[1], value)
            : stars == 1 ? std::snprintf(small, sizeof small, spec.c_str(), star[0], value)
                         : std::snprintf(small, sizeof small, spec.c_str(), value);
    if (n < 0)
        return {};
    if (static_cast<size_t>(n) < sizeof small)
        return std::string(small, static_cast<size_t>(n));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    if (stars == 2)
        std::snprintf(big.data(), big.size(), spec.c_str(), star[0], star[1], value);
    else if (stars == 1)
        std::snprintf(big.data(), big.size(), spec.c_str(), star[0], value);
    else
        std::snprintf(big.data(), big.size(), spec.c_str(), value);
    big.resize(static_cast<size_t>(n));
    return big;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
// The format taken apart conversion by conversion, for a locale whose
// decimal point is not '.': each floating-point conversion gets '.' back.
std::string format_by_parts(const char* fmt, va_list ap, char point)
{
    std::string out;
    const char* p = fmt;
    while (*p) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        const char* start = p++;
        if (*p == '%') {
            out += '%';
            ++p;
            continue;
        }
        int star[2] = {0, 0};
        int stars = 0;
        while (*p && std::strchr("-+ #0", *p))
            ++p;
        if (*p == '*') {
            star[stars++] = va_arg(ap, int);
            ++p;
        }
        while (*p >= '0' && *p <= '9')
            ++p;
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                star[stars++] = va_arg(ap, int);
                ++p;
            }
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        std::string length;
        while (*p && std::strchr("hljztL", *p))
            length += *p++;
        if (!*p)
            break;
        const char conv = *p++;
        const std::string spec(start, p);
        switch (conv) {
        case 'd': case 'i':
            if (length == "ll" || length == "j") out += one(spec, star, stars, va_arg(ap, long long));
            else if (length == "l") out += one(spec, star, stars, va_arg(ap, long));
            else if (length == "z" || length == "t") out += one(spec, star, stars, va_arg(ap, intptr_t));
            else out += one(spec, star, stars, va_arg(ap, int));
            break;
        case 'o': case 'u': case 'x': case 'X':
            if (length == "ll" || length == "j") out += one(spec, star, stars, va_arg(ap, unsigned long long));
            else if (length == "l") out += one(spec, star, stars, va_arg(ap, unsigned long));
            else if (length == "z" || length == "t") out += one(spec, star, stars, va_arg(ap, uintptr_t));
            else out += one(spec, star, stars, va_arg(ap, unsigned));
            break;
        case 'c':
            out += one(spec, star, stars, va_arg(ap, int));
            break;
        case 's':
            out += one(spec, star, stars, va_arg(ap, const char*));
            break;
        case 'p':
            out += one(spec, star, stars, va_arg(ap, void*));
            break;
        case 'n':
            (void)va_arg(ap, void*); // counts are not written back
            break;
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A': {
            std::string s = length == "L" ? one(spec, star, stars, va_arg(ap, long double))
                                          : one(spec, star, stars, va_arg(ap, double));
            for (char& c : s)
                if (c == point)
                    c = '.';
            out += s;
            break;
        }
        default:
            out += spec; // not a conversion we know: shown as written
            break;
        }
    }
    return out;
}
#pragma GCC diagnostic pop

} // namespace

int c_vsnprintf(char* buf, size_t size, const char* fmt, va_list ap)
{
    const char point = foreign_point();
    if (!point)
        return std::vsnprintf(buf, size, fmt, ap);
    const std::string s = format_by_parts(fmt, ap, point);
    if (size > 0) {
        const size_t n = s.size() < size - 1 ? s.size() : size - 1;
        std::memcpy(buf, s.data(), n);
        buf[n] = '\0';
    }
    return s.size() > static_cast<size_t>(INT32_MAX) ? -1 : static_cast<int>(s.size());
}

// The C locale's strtod never takes the locale's point: the text is cut
// there, and its '.' becomes the point the runtime reads.
double c_strtod(const char* s, char** end)
{
    const char point = foreign_point();
    if (!point)
        return std::strtod(s, end);
    std::string t(s);
    const size_t cut = t.find(point);
    if (cut != std::string::npos)
        t.resize(cut);
    for (char& c : t)
        if (c == '.')
            c = point;
    char* t_end = nullptr;
    const double v = std::strtod(t.c_str(), &t_end);
    if (end)
        *end = const_cast<char*>(s) + (t_end - t.c_str());
    return v;
}
