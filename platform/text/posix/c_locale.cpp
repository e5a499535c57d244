// Numbers in the C locale whatever the process locale is: the dialogs read
// and write "1.5" even where the user's locale writes "1,5". uselocale()
// switches only the calling thread, so other threads are not disturbed.
#include "platform/text/text_codec.h"

#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace {

locale_t c_locale()
{
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Switches the calling thread to the C locale for the scope.
class c_locale_scope {
public:
    c_locale_scope() : old_(c_locale() ? uselocale(c_locale()) : static_cast<locale_t>(nullptr)) {}
    ~c_locale_scope()
    {
        if (old_)
            uselocale(old_);
    }
    c_locale_scope(const c_locale_scope&) = delete;
    c_locale_scope& operator=(const c_locale_scope&) = delete;

private:
    locale_t old_;
};

} // namespace

int c_vsnprintf(char* buf, size_t size, const char* fmt, va_list ap)
{
    c_locale_scope scope;
    return std::vsnprintf(buf, size, fmt, ap);
}

double c_strtod(const char* s, char** end)
{
    return strtod_l(s, end, c_locale());
}
