// UTF-8, UTF-16 and ANSI code page conversions on MultiByteToWideChar and
// WideCharToMultiByte. The ANSI code page is the system's (CP_ACP) unless
// the program names another.
//
// The system's converters replace bad input in their own way (one U+FFFD
// per byte, two '?' for a character outside the code page written as a
// surrogate pair, or a "best fit" look-alike). The rule here is the same
// on every system: one replacement per broken character, U+FFFD in
// Unicode and '?' in the code page. So the input is checked first, the
// runs that are whole go to the system in one call, and only what the
// system could not take is converted character by character.
#include "platform/text/text.h"
#include "platform/text/text_codec.h"

#include <windows.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <list>
#include <mutex>
#include <string>

namespace {

constexpr UINT NO_CODE_PAGE = 0; // a code page name we do not know: converts to nothing

struct code_page {
    std::string name;
    UINT number;
};

std::mutex g_acp_mutex;
std::list<code_page> g_acp_names; // interned: text_acp()'s pointers stay valid
std::atomic<const code_page*> g_acp{nullptr};

bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
        char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 32) : b[i];
        if (x != y)
            return false;
    }
    return true;
}

// Digits only, 1 to 65535; 0 otherwise.
UINT number_of(std::string_view digits)
{
    if (digits.empty() || digits.size() > 5)
        return 0;
    unsigned v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    return v <= 65535 ? v : 0;
}

// The Windows code page of an iconv-style name: "CP936", "WINDOWS-1252",
// "UTF-8", "GBK", "ISO-8859-1" ... NO_CODE_PAGE when we do not know it.
UINT code_page_number(std::string_view name)
{
    const struct {
        const char* name;
        UINT number;
    } known[] = {
        {"UTF-8", CP_UTF8},   {"UTF8", CP_UTF8},      {"GBK", 936},         {"GB2312", 936},
        {"EUC-CN", 936},      {"GB18030", 54936},     {"BIG5", 950},        {"SHIFT_JIS", 932},
        {"SJIS", 932},        {"EUC-KR", 949},        {"UHC", 949},         {"ASCII", 20127},
        {"US-ASCII", 20127},  {"LATIN1", 28591},      {"KOI8-R", 20866},
    };
    for (const auto& k : known)
        if (equal_ignoring_case(name, k.name))
            return k.number;
    for (const char* prefix : {"CP", "WINDOWS-", "IBM"})
        if (name.size() > std::strlen(prefix) && equal_ignoring_case(name.substr(0, std::strlen(prefix)), prefix))
            return number_of(name.substr(std::strlen(prefix)));
    if (name.size() > 9 && equal_ignoring_case(name.substr(0, 9), "ISO-8859-")) {
        const UINT part = number_of(name.substr(9));
        return part >= 1 && part <= 16 ? 28590 + part : NO_CODE_PAGE;
    }
    return NO_CODE_PAGE;
}

const code_page* intern(std::string name, UINT number)
{
    std::lock_guard<std::mutex> lock(g_acp_mutex);
    for (const code_page& c : g_acp_names)
        if (c.name == name)
            return &c;
    g_acp_names.push_back({std::move(name), number});
    return &g_acp_names.back();
}

const code_page* system_code_page()
{
    static const code_page* const system = intern("CP" + std::to_string(GetACP()), GetACP());
    return system;
}

const code_page* current()
{
    const code_page* c = g_acp.load();
    return c ? c : system_code_page();
}

UINT acp_number()
{
    const UINT cp = current()->number;
    return cp != NO_CODE_PAGE && IsValidCodePage(cp) ? cp : NO_CODE_PAGE;
}

// Code pages whose converters take no flags and no default character.
bool takes_no_flags(UINT cp)
{
    return cp == CP_UTF8 || cp == 65000 || cp == 42 || cp == 54936 || cp == 52936 || (cp >= 50220 && cp <= 50229) ||
           (cp >= 57002 && cp <= 57011);
}

int as_int(size_t n)
{
    return n > static_cast<size_t>(INT_MAX) ? -1 : static_cast<int>(n);
}

// Length of the well-formed UTF-8 character at the start of `s`, 0 when it
// is not one (overlong forms, surrogates and values past U+10FFFF are not).
size_t utf8_char_length(std::string_view s)
{
    const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const auto tail = [&](size_t i, unsigned char lo, unsigned char hi) { return i < s.size() && b(i) >= lo && b(i) <= hi; };
    const unsigned char c = b(0);
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        return tail(1, 0x80, 0xBF) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        return tail(1, lo, hi) && tail(2, 0x80, 0xBF) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        return tail(1, lo, hi) && tail(2, 0x80, 0xBF) && tail(3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

// The part of a broken UTF-8 sequence stepped over with one replacement:
// the lead byte and the continuation bytes it announces, as far as they
// are there.
size_t utf8_broken_length(std::string_view s)
{
    const auto lead = static_cast<unsigned char>(s[0]);
    const size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    size_t n = 1;
    while (n < want && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        ++n;
    return n;
}

// Appends the conversion of well-formed input in one call.
void append_wide(UINT cp, DWORD flags, std::string_view in, std::u16string* out)
{
    const int len = as_int(in.size());
    if (len <= 0)
        return;
    const int n = MultiByteToWideChar(cp, flags, in.data(), len, nullptr, 0);
    if (n <= 0)
        return;
    const size_t at = out->size();
    out->resize(at + static_cast<size_t>(n));
    MultiByteToWideChar(cp, flags, in.data(), len, reinterpret_cast<wchar_t*>(out->data() + at), n);
}

std::u16string utf8_to_u16_replacing(std::string_view in, char16_t replacement)
{
    std::u16string out;
    size_t run = 0; // start of the well-formed run not yet converted
    size_t i = 0;
    while (i < in.size()) {
        const size_t len = utf8_char_length(in.substr(i));
        if (len > 0) {
            i += len;
            continue;
        }
        append_wide(CP_UTF8, 0, in.substr(run, i - run), &out);
        out += replacement;
        i += utf8_broken_length(in.substr(i));
        run = i;
    }
    append_wide(CP_UTF8, 0, in.substr(run), &out);
    return out;
}

// Decodes one code page character at the start of `in`: its length, 0 when
// no prefix of it is a character.
size_t acp_char(UINT cp, std::string_view in, std::u16string* out)
{
    CPINFO info{};
    const size_t longest = GetCPInfo(cp, &info) && info.MaxCharSize > 1 ? info.MaxCharSize : 1;
    const DWORD flags = takes_no_flags(cp) ? 0 : MB_ERR_INVALID_CHARS;
    size_t first = 1;
    if (longest == 2)
        first = IsDBCSLeadByteEx(cp, static_cast<BYTE>(in[0])) ? 2 : 1;
    for (size_t len = first; len <= longest && len <= in.size(); ++len) {
        wchar_t w[4];
        const int n = MultiByteToWideChar(cp, flags, in.data(), static_cast<int>(len), w, 4);
        if (n > 0) {
            out->append(reinterpret_cast<const char16_t*>(w), static_cast<size_t>(n));
            return len;
        }
    }
    return 0;
}

std::u16string acp_to_u16(std::string_view in)
{
    const UINT cp = acp_number();
    if (cp == NO_CODE_PAGE)
        return {};
    if (cp == CP_UTF8)
        return utf8_to_u16_replacing(in, u'\uFFFD');
    std::u16string out;
    const int len = as_int(in.size());
    if (len < 0)
        return out;
    // Most text is whole: one call, checked.
    if (!takes_no_flags(cp)) {
        const int n = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, in.data(), len, nullptr, 0);
        if (n > 0 || len == 0) {
            append_wide(cp, MB_ERR_INVALID_CHARS, in, &out);
            return out;
        }
    }
    for (size_t i = 0; i < in.size();) {
        const size_t used = acp_char(cp, in.substr(i), &out);
        if (used == 0)
            out += u'\uFFFD';
        i += used ? used : 1;
    }
    return out;
}

size_t utf16_units(std::u16string_view s)
{
    return s.size() >= 2 && s[0] >= 0xD800 && s[0] < 0xDC00 && s[1] >= 0xDC00 && s[1] < 0xE000 ? 2 : 1;
}

bool lone_surrogate(std::u16string_view s)
{
    return s[0] >= 0xD800 && s[0] < 0xE000 && utf16_units(s) == 1;
}

// Well-formed UTF-16 in one call; *lost (when asked) tells whether the
// code page had to put its default character for something.
bool append_narrow(UINT cp, std::u16string_view in, std::string* out, bool* lost)
{
    const int len = as_int(in.size());
    if (len <= 0)
        return len == 0;
    const bool plain = takes_no_flags(cp);
    const DWORD flags = plain ? 0 : WC_NO_BEST_FIT_CHARS;
    const wchar_t* w = reinterpret_cast<const wchar_t*>(in.data());
    BOOL used = FALSE;
    const int n = WideCharToMultiByte(cp, flags, w, len, nullptr, 0, plain ? nullptr : "?", plain ? nullptr : &used);
    if (n <= 0)
        return false;
    const size_t at = out->size();
    out->resize(at + static_cast<size_t>(n));
    WideCharToMultiByte(cp, flags, w, len, out->data() + at, n, plain ? nullptr : "?", nullptr);
    if (lost)
        *lost = used != FALSE;
    return true;
}

// UTF-16 to a code page (UTF-8 included); lone surrogates and characters
// the code page cannot hold become `replacement`, one per character.
std::string u16_to_narrow(UINT cp, std::u16string_view in, std::string_view replacement)
{
    std::string out;
    size_t run = 0;
    size_t i = 0;
    const auto flush = [&](size_t end) {
        if (end == run)
            return;
        const std::u16string_view part = in.substr(run, end - run);
        std::string whole;
        bool lost = false;
        if (append_narrow(cp, part, &whole, &lost) && !lost) {
            out += whole;
            return;
        }
        // Something did not convert: character by character.
        for (size_t k = 0; k < part.size();) {
            const size_t units = utf16_units(part.substr(k));
            std::string one;
            bool one_lost = false;
            if (append_narrow(cp, part.substr(k, units), &one, &one_lost) && !one_lost)
                out += one;
            else
                out += replacement;
            k += units;
        }
    };
    while (i < in.size()) {
        if (!lone_surrogate(in.substr(i))) {
            i += utf16_units(in.substr(i));
            continue;
        }
        flush(i);
        out += replacement;
        run = ++i;
    }
    flush(in.size());
    return out;
}

// UTF-8 to the code page: bad UTF-8 becomes '?' there, once per sequence.
std::string utf8_to_acp_text(UINT cp, std::string_view in)
{
    std::string out;
    size_t run = 0;
    size_t i = 0;
    const auto flush = [&](size_t end) {
        if (end > run)
            out += u16_to_narrow(cp, utf8_to_u16_replacing(in.substr(run, end - run), u'\uFFFD'), "?");
    };
    while (i < in.size()) {
        const size_t len = utf8_char_length(in.substr(i));
        if (len > 0) {
            i += len;
            continue;
        }
        flush(i);
        out += '?';
        i += utf8_broken_length(in.substr(i));
        run = i;
    }
    flush(in.size());
    return out;
}

} // namespace

void text_set_acp(const char* iconv_name)
{
    g_acp.store(iconv_name ? intern(iconv_name, code_page_number(iconv_name)) : nullptr);
}

const char* text_acp()
{
    return current()->name.c_str();
}

std::u16string text_to_u16(text_enc from, std::string_view in)
{
    return from == text_enc::utf8 ? utf8_to_u16_replacing(in, u'\uFFFD') : acp_to_u16(in);
}

std::string text_from_u16(text_enc to, std::u16string_view in)
{
    if (to == text_enc::utf8)
        return u16_to_narrow(CP_UTF8, in, "\xEF\xBF\xBD");
    const UINT cp = acp_number();
    return cp == NO_CODE_PAGE ? std::string() : u16_to_narrow(cp, in, "?");
}

std::string text_recode(text_enc from, text_enc to, std::string_view in)
{
    if (from == to)
        return from == text_enc::utf8 ? text_from_u16(to, text_to_u16(from, in)) : std::string(in);
    if (from == text_enc::acp)
        return text_from_u16(text_enc::utf8, acp_to_u16(in));
    const UINT cp = acp_number();
    return cp == NO_CODE_PAGE ? std::string() : utf8_to_acp_text(cp, in);
}
