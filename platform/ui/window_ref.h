// Reaching a window from any thread: a copyable reference that workers keep,
// queued posts that are dropped once the window is gone, and a blocking call
// into the user-interface thread that a worker can give up on.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/event.h"

class QObject;

namespace ui {

namespace detail {
struct ref_state;
}

// A weak, thread-safe reference to a window (dialog or control). Copy it to
// workers; it never keeps the window alive.
class window_ref {
public:
    window_ref() = default;
    // True while the window exists (a snapshot: it may go right after).
    bool alive() const;

private:
    friend class ref_anchor;
    friend bool post(const window_ref&, std::function<void()>);
    friend bool post_msg(const window_ref&, const msg&);
    explicit window_ref(std::shared_ptr<detail::ref_state> s) : s_(std::move(s)) {}
    std::shared_ptr<detail::ref_state> s_;
};

// Held by a window (ui::dialog and ui::list_view hold one); hands out
// window_refs and cuts them all when it is destroyed or detached. `sink`
// receives the events of post_msg.
class ref_anchor {
public:
    explicit ref_anchor(QObject* obj, std::function<void(const msg&)> sink = {});
    ~ref_anchor();
    ref_anchor(const ref_anchor&) = delete;
    ref_anchor& operator=(const ref_anchor&) = delete;
    window_ref ref() const { return window_ref(s_); }
    // Cuts the references now (a window's destructor calls this first).
    void detach();

private:
    std::shared_ptr<detail::ref_state> s_;
};

// Runs `fn` on the window's (user-interface) thread from its event loop.
// Callable from any thread. false when the window is gone; a post still
// queued when the window goes is dropped, never run.
bool post(const window_ref& w, std::function<void()> fn);

// Posts an event to the window's message map (PostMessage). `post_message`
// is the short form for custom messages: kind message, id = msg.
bool post_msg(const window_ref& w, const msg& e);
bool post_message(const window_ref& w, int msg, int64_t wparam = 0, int64_t lparam = 0);

// The outcome of call_blocking: done with fn's value, or cancelled (the
// window went, the post was dropped, or the caller's state left 1).
struct call_result {
    bool done = false;
    int value = 0;
};

// Runs `fn` on the window's thread and waits for its value. Meant for a
// worker that must ask the user (a password dialog). It never deadlocks on a
// closing window: it returns cancelled when the window is destroyed, when
// the post is dropped, or when `*state` (the worker's state word, 1 running)
// is no longer 1 — so a window that stops and joins the worker is never
// blocked by it. A call cancelled before it started never runs; one that
// had started (a dialog already open) finishes on the window's thread and
// its value is discarded. So fn must capture by value (or shared
// ownership), never the caller's stack. On the window's own thread fn runs
// at once.
call_result call_blocking(const window_ref& w, std::function<int()> fn, const std::atomic<int32_t>* state = nullptr);

} // namespace ui
