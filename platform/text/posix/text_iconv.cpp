// UTF-8, UTF-16 and ANSI code page conversions on iconv.
//
// iconv stops at a byte sequence that is not valid in the source, and (in
// glibc) also at a character the target cannot hold; both report EILSEQ.
// We then write the target's replacement (U+FFFD, or '?' for the code page),
// step over one source character and go on, so nothing is dropped silently.
#include "platform/text/text.h"
#include "platform/text/text_codec.h"

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace {

const char* utf16_name()
{
    return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
}

enum class enc { utf8, utf16, acp };

enc of(text_enc e)
{
    return e == text_enc::utf8 ? enc::utf8 : enc::acp;
}

const char* iconv_name(enc e)
{
    switch (e) {
    case enc::utf8: return "UTF-8";
    case enc::utf16: return utf16_name();
    case enc::acp: return text_acp();
    }
    return "UTF-8";
}

// Length in bytes of the source character at `p`; for a sequence iconv
// refused, the part to step over.
size_t source_char_length(enc from, const char* p, size_t left)
{
    const auto* u = reinterpret_cast<const uint8_t*>(p);
    switch (from) {
    case enc::utf8: {
        // The lead byte and the continuation bytes it announces, as far as
        // they are there: one replacement per broken sequence.
        size_t want = u[0] >= 0xF0 ? 4 : u[0] >= 0xE0 ? 3 : u[0] >= 0xC0 ? 2 : 1;
        size_t n = 1;
        while (n < want && n < left && (u[n] & 0xC0) == 0x80)
            ++n;
        return n;
    }
    case enc::utf16: {
        if (left < 2)
            return left;
        char16_t c;
        std::memcpy(&c, p, 2);
        bool pair = c >= 0xD800 && c < 0xDC00 && left >= 4;
        if (pair) {
            char16_t d;
            std::memcpy(&d, p + 2, 2);
            pair = d >= 0xDC00 && d < 0xE000;
        }
        return pair ? 4 : 2;
    }
    case enc::acp:
        return 1;
    }
    return 1;
}

std::string_view replacement(enc to)
{
    static const char16_t fffd16 = 0xFFFD;
    switch (to) {
    case enc::utf8: return "\xEF\xBF\xBD";
    case enc::utf16: return std::string_view(reinterpret_cast<const char*>(&fffd16), 2);
    case enc::acp: return "?";
    }
    return "?";
}

// One iconv descriptor from one encoding to another. An unknown code page
// name gives a converter that produces nothing.
class converter {
public:
    converter(enc from, enc to) : from_(from), to_(to), cd_(iconv_open(iconv_name(to), iconv_name(from))) {}
    ~converter()
    {
        if (ok())
            iconv_close(cd_);
    }
    converter(const converter&) = delete;
    converter& operator=(const converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts the whole input and appends it to `out`.
    void append(const char* in, size_t in_len, std::string* out)
    {
        if (!ok())
            return;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr); // the initial shift state
        char chunk[1024];
        char* src = const_cast<char*>(in);
        size_t left = in_len;
        while (left > 0) {
            char* dst = chunk;
            size_t room = sizeof chunk;
            size_t r = iconv(cd_, &src, &left, &dst, &room);
            out->append(chunk, static_cast<size_t>(dst - chunk));
            if (r != static_cast<size_t>(-1) || errno == E2BIG)
                continue;
            // EILSEQ (invalid, or not representable) or EINVAL (cut short at
            // the end of the input).
            size_t skip = errno == EINVAL ? left : source_char_length(from_, src, left);
            out->append(replacement(to_));
            src += skip;
            left -= skip;
        }
        char* dst = chunk;
        size_t room = sizeof chunk;
        iconv(cd_, nullptr, nullptr, &dst, &room); // a shift state's closing bytes
        out->append(chunk, static_cast<size_t>(dst - chunk));
    }

private:
    enc from_;
    enc to_;
    iconv_t cd_;
};

// Opening a descriptor costs more than most conversions (an info line of
// the bench monitor is some twenty short ones), so each thread keeps one per
// pair of encoding names. The code page names are interned: one pointer,
// one name.
converter& converter_for(enc from, enc to)
{
    struct entry {
        const char* from_name;
        const char* to_name;
        std::unique_ptr<converter> c;
    };
    thread_local std::vector<entry> cache;
    const char* f = iconv_name(from);
    const char* t = iconv_name(to);
    for (entry& e : cache)
        if (e.from_name == f && e.to_name == t)
            return *e.c;
    cache.push_back({f, t, std::make_unique<converter>(from, to)});
    return *cache.back().c;
}

std::string convert(enc from, enc to, const char* in, size_t in_len)
{
    std::string out;
    converter_for(from, to).append(in, in_len, &out);
    return out;
}

std::mutex g_acp_mutex;
std::set<std::string> g_acp_names; // interned: text_acp()'s pointers stay valid
std::atomic<const char*> g_acp{"CP936"};

} // namespace

void text_set_acp(const char* iconv_name)
{
    std::lock_guard<std::mutex> lock(g_acp_mutex);
    g_acp.store(g_acp_names.insert(iconv_name ? iconv_name : "CP936").first->c_str());
}

const char* text_acp()
{
    return g_acp.load();
}

std::u16string text_to_u16(text_enc from, std::string_view in)
{
    const std::string b = convert(of(from), enc::utf16, in.data(), in.size());
    std::u16string s(b.size() / 2, u'\0');
    std::memcpy(s.data(), b.data(), s.size() * 2);
    return s;
}

std::string text_from_u16(text_enc to, std::u16string_view in)
{
    return convert(enc::utf16, of(to), reinterpret_cast<const char*>(in.data()), in.size() * 2);
}

std::string text_recode(text_enc from, text_enc to, std::string_view in)
{
    return convert(of(from), of(to), in.data(), in.size());
}
