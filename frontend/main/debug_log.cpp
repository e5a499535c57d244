#include "frontend/main/debug_log.h"

#include <algorithm>

void debug_log::append(std::string_view utf8)
{
    while (!utf8.empty()) {
        const size_t n = std::min(utf8.size(), DEBUG_APPEND_STEP);
        {
            std::lock_guard<std::mutex> g(mu_);
            // The decoder keeps an incomplete trailing sequence for the next call.
            text_ += utf8_.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(n)));
            ++version_;
        }
        utf8.remove_prefix(n);
    }
    after_append();
}

void debug_log::append_text(const QString& text)
{
    {
        std::lock_guard<std::mutex> g(mu_);
        text_ += text;
        ++version_;
    }
    after_append();
}

void debug_log::after_append()
{
    std::lock_guard<std::mutex> g(mu_);
    if (text_.size() >= DEBUG_LOG_CAP) {
        text_.clear();
        text_.squeeze();
        ++version_;
    }
}

void debug_log::clear()
{
    std::lock_guard<std::mutex> g(mu_);
    text_.clear();
    ++version_;
}

QString debug_log::tail() const
{
    std::lock_guard<std::mutex> g(mu_);
    if (text_.size() <= DEBUG_VIEW_CHARS)
        return text_;
    qsizetype from = text_.size() - DEBUG_VIEW_CHARS;
    const qsizetype lf = text_.indexOf(QChar('\n'), from);
    if (lf >= 0 && lf < from + DEBUG_VIEW_CHARS / 4)
        from = lf + 1;
    else if (text_.at(from).isLowSurrogate())
        ++from;
    return text_.mid(from);
}

qsizetype debug_log::size() const
{
    std::lock_guard<std::mutex> g(mu_);
    return text_.size();
}

uint64_t debug_log::version() const
{
    std::lock_guard<std::mutex> g(mu_);
    return version_;
}

QString debug_log::text() const
{
    std::lock_guard<std::mutex> g(mu_);
    return text_;
}

size_t debug_line_splitter::convert(std::string_view in, std::string* out)
{
    size_t lines = 0;
    out->reserve(out->size() + in.size() + in.size() / 16);
    for (char c : in) {
        if (c == '\n') {
            if (!last_cr_)
                out->push_back('\r');
            ++lines;
        }
        out->push_back(c);
        last_cr_ = c == '\r';
    }
    return lines;
}
