#include "platform/ui/window_ref.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace ui {

namespace detail {
// Shared by a window's anchor and every reference to it. `obj` is cleared
// under the lock before the window goes, so a poster holding the lock can
// queue to it safely; Qt drops events still queued for a deleted object.
struct ref_state {
    std::mutex m;
    QObject* obj = nullptr;
    std::function<void(const msg&)> sink;
};
} // namespace detail

namespace {

// Queues `fn` to the object; on delivery it runs only if the window is still
// there. Called with s->m held.
void queue_locked(const std::shared_ptr<detail::ref_state>& s, std::function<void()> fn)
{
    std::weak_ptr<detail::ref_state> weak = s;
    QMetaObject::invokeMethod(
        s->obj,
        [weak, fn = std::move(fn)] {
            auto st = weak.lock();
            if (!st)
                return;
            {
                std::lock_guard<std::mutex> g(st->m);
                if (!st->obj)
                    return;
            }
            fn();
        },
        Qt::QueuedConnection);
}

} // namespace

bool window_ref::alive() const
{
    if (!s_)
        return false;
    std::lock_guard<std::mutex> g(s_->m);
    return s_->obj != nullptr;
}

ref_anchor::ref_anchor(QObject* obj, std::function<void(const msg&)> sink) : s_(std::make_shared<detail::ref_state>())
{
    s_->obj = obj;
    s_->sink = std::move(sink);
}

ref_anchor::~ref_anchor() { detach(); }

void ref_anchor::detach()
{
    std::lock_guard<std::mutex> g(s_->m);
    s_->obj = nullptr;
}

bool post(const window_ref& w, std::function<void()> fn)
{
    if (!w.s_)
        return false;
    std::lock_guard<std::mutex> g(w.s_->m);
    if (!w.s_->obj)
        return false;
    queue_locked(w.s_, std::move(fn));
    return true;
}

bool post_msg(const window_ref& w, const msg& e)
{
    if (!w.s_)
        return false;
    std::weak_ptr<detail::ref_state> weak = w.s_;
    return post(w, [weak, e] {
        if (auto st = weak.lock(); st && st->sink)
            st->sink(e);
    });
}

bool post_message(const window_ref& w, int message, int64_t wparam, int64_t lparam)
{
    msg e;
    e.kind = event_kind::message;
    e.id = message;
    e.wparam = wparam;
    e.lparam = lparam;
    return post_msg(w, e);
}

namespace {

struct call_state {
    std::mutex m;
    std::condition_variable cv;
    enum { pending, done, dropped } status = pending;
    int value = 0;
};

// Lives inside the queued call; when the call is destroyed without having
// run (the window went first), it tells the waiting worker.
struct drop_notice {
    std::shared_ptr<call_state> st;
    ~drop_notice()
    {
        std::lock_guard<std::mutex> g(st->m);
        if (st->status == call_state::pending) {
            st->status = call_state::dropped;
            st->cv.notify_all();
        }
    }
};

} // namespace

call_result call_blocking(const window_ref& w, std::function<int()> fn, const std::atomic<int32_t>* state)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        if (!w.alive())
            return {};
        return {true, fn()};
    }
    auto st = std::make_shared<call_state>();
    std::shared_ptr<drop_notice> notice(new drop_notice{st});
    const bool queued = post(w, [st, notice, fn = std::move(fn)] {
        {
            std::lock_guard<std::mutex> g(st->m);
            if (st->status != call_state::pending)
                return; // the worker gave up: it no longer wants the answer
        }
        const int v = fn();
        std::lock_guard<std::mutex> g(st->m);
        if (st->status == call_state::pending) {
            st->status = call_state::done;
            st->value = v;
            st->cv.notify_all();
        }
    });
    notice.reset(); // from now on only the queued call holds it
    if (!queued)
        return {};
    std::unique_lock<std::mutex> lk(st->m);
    for (;;) {
        if (st->status == call_state::done)
            return {true, st->value};
        if (st->status == call_state::dropped)
            return {};
        if (state && state->load() != 1) {
            st->status = call_state::dropped; // a late run's value is discarded
            return {};
        }
        st->cv.wait_for(lk, std::chrono::milliseconds(20));
    }
}

} // namespace ui
