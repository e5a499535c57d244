// The text of one debug console: what the device wrote and what the user
// typed, as UTF-16, guarded by the console's lock. The receive thread
// appends; the user-interface thread reads the tail it shows and clears it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include <QString>

#include "ops/console_stream.h" // debug_line_splitter

// The log is emptied once it has reached this many characters (2^26).
constexpr qsizetype DEBUG_LOG_CAP = qsizetype{1} << 26;
// The UTF-8 bytes converted under one hold of the lock.
constexpr size_t DEBUG_APPEND_STEP = 4096;
// The log edit shows the last this many characters of the log: laying out
// more than this takes longer than the event loop may stall, and the edit is
// rebuilt from the log at every redraw.
constexpr qsizetype DEBUG_VIEW_CHARS = 65536;

class debug_log {
public:
    // Adds UTF-8 text. A character cut at the end of one append is completed
    // by the next one, never replaced. Any thread.
    void append(std::string_view utf8);
    // Adds text that is already UTF-16 (typed on the user-interface thread).
    void append_text(const QString& text);
    void clear();

    // The shown part: the last DEBUG_VIEW_CHARS characters, starting after
    // a line end when one lies within the first quarter of that window (so
    // the view starts with a whole line), never inside a surrogate pair.
    QString tail() const;
    qsizetype size() const;
    // Counts every change; a redraw with an unchanged version has nothing to do.
    uint64_t version() const;
    QString text() const; // the whole log (tests)

private:
    void after_append();
    void add(const QString& piece); // under mu_

    mutable std::mutex mu_;
    // The text in pieces of up to LOG_CHUNK characters: an append never
    // copies what is already there, so the lock is never held for long.
    std::deque<QString> chunks_;
    qsizetype size_ = 0;
    // The start of a UTF-8 character that the last append cut, kept for the
    // next one (at most 3 bytes). Qt's stateful decoder is not used: given a
    // kept start that the next byte does not continue, it drops that byte.
    std::string pending_utf8_;
    uint64_t version_ = 0;
};
