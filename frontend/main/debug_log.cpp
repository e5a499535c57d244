#include "frontend/main/debug_log.h"

#include <algorithm>

namespace {

constexpr qsizetype LOG_CHUNK = 1 << 20;

// The bytes at the end of `s` that start a character and miss some of its
// continuation bytes: a lead byte 0xC2..0xF4 followed by fewer continuation
// bytes (0x80..0xBF) than it announces. A lead byte always starts a
// character of its own, so the text decoded in front of it is the same
// whatever follows.
size_t cut_character_length(std::string_view s)
{
    for (size_t back = 1; back <= 3 && back <= s.size(); ++back) {
        const uint8_t b = static_cast<uint8_t>(s[s.size() - back]);
        if ((b & 0xC0) == 0x80)
            continue; // a continuation byte: the lead is further back
        const size_t want = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        return back < want ? back : 0;
    }
    return 0;
}

} // namespace

void debug_log::add(const QString& piece)
{
    qsizetype from = 0;
    while (from < piece.size()) {
        if (chunks_.empty() || chunks_.back().size() >= LOG_CHUNK) {
            chunks_.emplace_back();
            chunks_.back().reserve(LOG_CHUNK);
        }
        QString& last = chunks_.back();
        const qsizetype n = std::min(piece.size() - from, LOG_CHUNK - last.size());
        last.append(QStringView(piece).mid(from, n));
        from += n;
    }
    size_ += piece.size();
}

void debug_log::append(std::string_view utf8)
{
    while (!utf8.empty()) {
        const size_t n = std::min(utf8.size(), DEBUG_APPEND_STEP);
        {
            std::lock_guard<std::mutex> g(mu_);
            // A character cut at the end waits for the bytes of the next call.
            pending_utf8_.append(utf8.data(), n);
            const size_t keep = cut_character_length(pending_utf8_);
            add(QString::fromUtf8(pending_utf8_.data(), static_cast<qsizetype>(pending_utf8_.size() - keep)));
            pending_utf8_.erase(0, pending_utf8_.size() - keep);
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
        add(text);
        ++version_;
    }
    after_append();
}

void debug_log::after_append()
{
    std::lock_guard<std::mutex> g(mu_);
    if (size_ >= DEBUG_LOG_CAP) {
        chunks_.clear();
        size_ = 0;
        ++version_;
    }
}

void debug_log::clear()
{
    std::lock_guard<std::mutex> g(mu_);
    chunks_.clear();
    size_ = 0;
    ++version_;
}

QString debug_log::tail() const
{
    QString window;
    bool cut = false;
    {
        std::lock_guard<std::mutex> g(mu_);
        // The last chunks that hold the window; of the first only its end.
        auto it = chunks_.end();
        qsizetype have = 0;
        while (it != chunks_.begin() && have < DEBUG_VIEW_CHARS) {
            --it;
            have += it->size();
        }
        if (it == chunks_.end())
            return window;
        cut = have > DEBUG_VIEW_CHARS;
        window.reserve(std::min(have, DEBUG_VIEW_CHARS));
        window += QStringView(*it).mid(cut ? have - DEBUG_VIEW_CHARS : 0);
        for (++it; it != chunks_.end(); ++it)
            window += *it;
    }
    if (!cut)
        return window;
    const qsizetype lf = window.indexOf(QChar('\n'));
    if (lf >= 0 && lf < DEBUG_VIEW_CHARS / 4)
        return window.mid(lf + 1);
    if (!window.isEmpty() && window.front().isLowSurrogate())
        return window.mid(1);
    return window;
}

qsizetype debug_log::size() const
{
    std::lock_guard<std::mutex> g(mu_);
    return size_;
}

uint64_t debug_log::version() const
{
    std::lock_guard<std::mutex> g(mu_);
    return version_;
}

QString debug_log::text() const
{
    std::lock_guard<std::mutex> g(mu_);
    QString all;
    all.reserve(size_);
    for (const QString& c : chunks_)
        all += c;
    return all;
}
