// Text to a console as UTF-16. A console's byte interface decodes every
// write by itself in the output code page, and the C run-time hands it the
// program's text a byte at a time, so a character of two or more bytes
// never arrives whole. Here the text is kept until a line ends (or the
// program flushes, as before a prompt), cut only after a whole character,
// converted and written with WriteConsoleW.
#include "platform/term/win/console_output.h"

#include <windows.h>

#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>

namespace {

constexpr size_t BUFFER_BYTES = 4096;

// How many bytes at the end of [p, p + n) begin a character that has not
// all arrived (0 to 3).
size_t unfinished_tail(const char* p, size_t n)
{
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto c = static_cast<unsigned char>(p[n - back]);
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: its lead is further back
        const size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return len > back ? back : 0;
    }
    return 0; // no lead byte within reach: nothing is waiting for the rest
}

class console_buf : public std::streambuf {
public:
    explicit console_buf(HANDLE h) : h_(h) { setp(buf_, buf_ + BUFFER_BYTES); }
    console_buf(const console_buf&) = delete;
    console_buf& operator=(const console_buf&) = delete;

protected:
    int_type overflow(int_type c) override
    {
        // Full: the whole lines go, or, in a line longer than the buffer,
        // every whole character.
        if (!write_out(false))
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override { return write_out(true) ? 0 : -1; }

private:
    // Writes what the buffer holds up to its last line end, or (when
    // `flushing`, or when it holds no line end) up to its last whole
    // character; keeps the rest at its start.
    bool write_out(bool flushing)
    {
        const size_t held = static_cast<size_t>(pptr() - pbase());
        size_t upto = held;
        if (!flushing) {
            while (upto > 0 && buf_[upto - 1] != '\n')
                --upto;
        }
        if (upto == 0 || flushing)
            upto = held - unfinished_tail(buf_, held);
        const bool ok = write_text(buf_, upto);
        std::memmove(buf_, buf_ + upto, held - upto);
        setp(buf_, buf_ + BUFFER_BYTES);
        pbump(static_cast<int>(held - upto));
        return ok;
    }

    bool write_text(const char* p, size_t n)
    {
        if (n == 0)
            return true;
        const int want = MultiByteToWideChar(CP_UTF8, 0, p, static_cast<int>(n), nullptr, 0);
        std::wstring w(want > 0 ? static_cast<size_t>(want) : 0, L'\0');
        if (want <= 0 || MultiByteToWideChar(CP_UTF8, 0, p, static_cast<int>(n), w.data(), want) != want)
            return write_bytes(p, n);
        for (size_t done = 0; done < w.size();) {
            DWORD put = 0;
            const DWORD part = static_cast<DWORD>(w.size() - done);
            if (!WriteConsoleW(h_, w.data() + done, part, &put, nullptr) || put == 0)
                return done == 0 && write_bytes(p, n); // not a console after all
            done += put;
        }
        return true;
    }

    bool write_bytes(const char* p, size_t n)
    {
        DWORD put = 0;
        return WriteFile(h_, p, static_cast<DWORD>(n), &put, nullptr) && put == n;
    }

    HANDLE h_;
    char buf_[BUFFER_BYTES];
};

struct console_stream {
    std::ostream* stream;
    DWORD which;
    console_buf* buf = nullptr;
    std::streambuf* before = nullptr;
};

console_stream g_streams[] = {{&std::cout, STD_OUTPUT_HANDLE}, {&std::cerr, STD_ERROR_HANDLE}};

bool is_console(HANDLE h)
{
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode) != 0;
}

} // namespace

void console_text_begin()
{
    for (console_stream& s : g_streams) {
        const HANDLE h = GetStdHandle(s.which);
        if (s.buf || !is_console(h))
            continue;
        s.stream->flush();
        s.buf = new console_buf(h);
        s.before = s.stream->rdbuf(s.buf);
    }
}

void console_text_end()
{
    for (console_stream& s : g_streams) {
        if (!s.buf)
            continue;
        s.stream->flush();
        s.stream->rdbuf(s.before);
        delete s.buf;
        s.buf = nullptr;
    }
}
