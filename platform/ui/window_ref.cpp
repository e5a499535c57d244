#include "platform/ui/window_ref.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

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

// Closures posted to windows wait here, under our own lock, until the
// user-interface thread takes them. Qt's queued call then carries no data of
// ours: a thread sanitizer cannot see the lock inside Qt's event queue, but it
// sees this one, so the hand-over of every closure (and what it captured) is
// ordered for it.
struct posted_call {
    const detail::ref_state* key; // which window, for dropping its calls when it goes
    std::weak_ptr<detail::ref_state> target;
    std::function<void()> fn;
};

std::mutex g_posted_lock;
std::deque<posted_call>& posted_calls()
{
    static auto* q = new std::deque<posted_call>; // outlives every window, also at exit
    return *q;
}

// A window that goes drops its waiting closures at once (a blocking call
// waiting on one learns it was cancelled without anyone pumping events).
// They are destroyed outside the lock: a closure's captures may lock.
void drop_posted_for(const detail::ref_state* key)
{
    std::vector<posted_call> dropped;
    {
        std::lock_guard<std::mutex> g(g_posted_lock);
        auto& q = posted_calls();
        for (auto it = q.begin(); it != q.end();) {
            if (it->key == key) {
                dropped.push_back(std::move(*it));
                it = q.erase(it);
            } else {
                ++it;
            }
        }
    }
}

// One queued wake-up per posted closure; each runs the oldest closure still
// waiting (one whose window went was dropped, so a wake-up may find none).
void run_one_posted()
{
    posted_call c;
    {
        std::lock_guard<std::mutex> g(g_posted_lock);
        auto& q = posted_calls();
        if (q.empty())
            return;
        c = std::move(q.front());
        q.pop_front();
    }
    auto st = c.target.lock();
    if (!st)
        return;
    {
        std::lock_guard<std::mutex> g(st->m);
        if (!st->obj)
            return; // the window went while the closure waited: dropped
    }
    c.fn();
}

// Takes the wake-ups on the user-interface thread. They are queued by name,
// so the call Qt queues is built inside Qt and holds nothing our code wrote.
class posted_wake : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void run_one() { run_one_posted(); }
};

// Made once, by the first poster, and handed to the application's thread;
// never destroyed (late posts at exit still find it).
QObject* wake_object()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    static posted_wake* w = [app] {
        auto* o = new posted_wake;
        o->moveToThread(app->thread());
        return o;
    }();
    return w;
}

// Queues `fn` for the window; on delivery it runs only if the window is still
// there. Called with s->m held. The wake-up goes to an object on the
// application's (user-interface) thread, where every window lives, that
// outlives them all, so no wake-up is lost with a window that goes first and
// every queued closure is taken (run or dropped) in order.
void queue_locked(const std::shared_ptr<detail::ref_state>& s, std::function<void()> fn)
{
    {
        std::lock_guard<std::mutex> g(g_posted_lock);
        posted_calls().push_back(posted_call{s.get(), s, std::move(fn)});
    }
    if (QObject* wake = wake_object())
        QMetaObject::invokeMethod(wake, "run_one", Qt::QueuedConnection);
    else
        QMetaObject::invokeMethod(s->obj, &run_one_posted, Qt::QueuedConnection);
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
    // Windows are made on the user-interface thread: the wake-up object is
    // made here too, before any worker can post, so the thread that delivers
    // the wake-ups is the one that built it (a worker that made it would
    // hand it over only through Qt's own event queue).
    wake_object();
}

ref_anchor::~ref_anchor() { detach(); }

void ref_anchor::detach()
{
    {
        std::lock_guard<std::mutex> g(s_->m);
        s_->obj = nullptr;
    }
    drop_posted_for(s_.get());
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

#include "window_ref.moc"
