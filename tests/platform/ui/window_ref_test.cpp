// Posting from worker threads and the blocking call into the
// user-interface thread: delivered while the window lives, dropped after,
// and never a deadlock when the window closes or the worker is stopped.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <QCoreApplication>
#include <QThread>

#include "platform/ui/ui.h"
#include "tests/platform/ui/qt_environment.h"

namespace {

using namespace std::chrono_literals;

ui::dialog* new_dialog() { return new ui::dialog({.resource_id = 200, .caption = "posts", .w = 50, .h = 20}); }

TEST(Post, FromAWorkerRunsOnTheUiThreadInOrder)
{
    std::unique_ptr<ui::dialog> d(new_dialog());
    ui::test_driver t(*d);
    std::vector<int> seen;
    std::vector<bool> on_ui;
    int msgs = 0;
    int64_t last_w = 0, last_l = 0;
    d->on(ui::event_kind::message, ui::wm_user + 102, [&](const ui::msg& m) {
        ++msgs;
        last_w = m.wparam;
        last_l = m.lparam;
    });
    const ui::window_ref ref = d->ref();
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            EXPECT_TRUE(ui::post(ref, [&, i] {
                seen.push_back(i);
                on_ui.push_back(QThread::currentThread() == d->thread());
            }));
        EXPECT_TRUE(ui::post_message(ref, ui::wm_user + 102, 7, -9));
    });
    worker.join();
    EXPECT_TRUE(seen.empty()) << "queued, not run on the worker";
    t.pump();
    ASSERT_EQ(seen.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(seen[i], i);
    EXPECT_EQ(std::count(on_ui.begin(), on_ui.end(), true), 50);
    EXPECT_EQ(msgs, 1);
    EXPECT_EQ(last_w, 7);
    EXPECT_EQ(last_l, -9);
}

TEST(Post, ToAWindowThatIsGoneIsDropped)
{
    std::unique_ptr<ui::dialog> d(new_dialog());
    const ui::window_ref ref = d->ref();
    auto ran = std::make_shared<std::atomic<int>>(0);
    // Queued while the window lives, then the window goes before delivery.
    EXPECT_TRUE(ui::post(ref, [ran] { ++*ran; }));
    d->on(ui::event_kind::message, 0x466, [ran] { ++*ran; });
    EXPECT_TRUE(ui::post_message(ref, 0x466));
    d.reset();
    EXPECT_FALSE(ref.alive());
    EXPECT_FALSE(ui::post(ref, [ran] { ++*ran; })) << "refused once gone";
    EXPECT_FALSE(ui::post_message(ref, 0x466));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran->load(), 0);
    EXPECT_FALSE(ui::post(ui::window_ref(), [] {})) << "an empty reference";
}

TEST(Post, AWindowThatGoesHoldsUpNoPostToAnother)
{
    // Posts to two windows from two workers, interleaved; one window goes
    // before anything is delivered. Every post to the other one runs, in
    // each worker's order, on the first pump; none of the gone window's.
    std::unique_ptr<ui::dialog> stays(new_dialog());
    std::unique_ptr<ui::dialog> goes(new_dialog());
    const ui::window_ref a = stays->ref(), b = goes->ref();
    std::vector<int> seen;
    int ran_gone = 0;
    auto worker = [&](int base) {
        for (int i = 0; i < 40; ++i) {
            EXPECT_TRUE(ui::post(b, [&ran_gone] { ++ran_gone; }));
            EXPECT_TRUE(ui::post(a, [&seen, v = base + i] { seen.push_back(v); }));
        }
    };
    std::thread w1(worker, 0), w2(worker, 1000);
    w1.join();
    w2.join();
    goes.reset();
    ui::test_driver(*stays).pump();
    ASSERT_EQ(seen.size(), 80u);
    std::vector<int> first, second;
    for (int v : seen)
        (v < 1000 ? first : second).push_back(v);
    EXPECT_TRUE(std::is_sorted(first.begin(), first.end()));
    EXPECT_TRUE(std::is_sorted(second.begin(), second.end()));
    EXPECT_EQ(first.size(), 40u);
    EXPECT_EQ(ran_gone, 0);
}

TEST(Post, RacingTheWindowsDestructionNeverRunsLate)
{
    // Workers post as fast as they can while the window is destroyed; the
    // sanitizer build shows no use of the freed window.
    for (int round = 0; round < 20; ++round) {
        std::unique_ptr<ui::dialog> d(new_dialog());
        const ui::window_ref ref = d->ref();
        std::atomic<bool> go{true};
        std::atomic<int> ran{0};
        std::vector<std::thread> workers;
        for (int w = 0; w < 3; ++w)
            workers.emplace_back([&] {
                while (go)
                    ui::post(ref, [&ran] { ++ran; });
            });
        std::this_thread::sleep_for(1ms);
        QCoreApplication::processEvents();
        d.reset();
        const int at_destruction = ran.load();
        go = false;
        for (auto& w : workers)
            w.join();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(ran.load(), at_destruction);
    }
}

TEST(CallBlocking, ReturnsTheValueFromTheUiThread)
{
    std::unique_ptr<ui::dialog> d(new_dialog());
    ui::test_driver t(*d);
    std::atomic<int32_t> state{1};
    ui::call_result r;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        r = ui::call_blocking(d->ref(), [dlg = d.get()] { return QThread::currentThread() == dlg->thread() ? 42 : -1; },
                              &state);
        finished = true;
    });
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!finished && std::chrono::steady_clock::now() < until)
        t.pump(5);
    if (!finished)
        state = 0; // lets the worker go, so the failure below is reported, not hung
    worker.join();
    EXPECT_TRUE(r.done);
    EXPECT_EQ(r.value, 42);
    // On the user-interface thread itself it runs at once.
    const ui::call_result direct = ui::call_blocking(d->ref(), [] { return 5; });
    EXPECT_TRUE(direct.done);
    EXPECT_EQ(direct.value, 5);
}

TEST(CallBlocking, CancelledWhenTheWindowGoesFirst)
{
    std::unique_ptr<ui::dialog> d(new_dialog());
    const ui::window_ref ref = d->ref();
    std::atomic<bool> started{false};
    auto ran = std::make_shared<std::atomic<int>>(0);
    ui::call_result r{true, 1};
    std::thread worker([&] {
        started = true;
        r = ui::call_blocking(ref, [ran] { return ++*ran; });
    });
    while (!started)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms); // the call is queued, nobody pumps
    d.reset();                         // the window closes with the call pending
    worker.join();                     // must not hang
    EXPECT_FALSE(r.done);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran->load(), 0);
    // A window already gone cancels at once.
    EXPECT_FALSE(ui::call_blocking(ref, [] { return 1; }).done);
}

TEST(CallBlocking, CancelledWhenTheWorkerIsStoppedWhileTheUiThreadWaitsForIt)
{
    // The user-interface thread closes the window: it sets the worker's state
    // to 0 and joins it without pumping events. The worker must give up.
    std::unique_ptr<ui::dialog> d(new_dialog());
    std::atomic<int32_t> state{1};
    std::atomic<bool> started{false};
    ui::call_result r{true, 1};
    auto ran = std::make_shared<std::atomic<int>>(0);
    std::thread worker([&] {
        started = true;
        r = ui::call_blocking(d->ref(), [ran] { return ++*ran; }, &state);
    });
    while (!started)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(10ms);
    const auto t0 = std::chrono::steady_clock::now();
    state = 0;
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
    EXPECT_FALSE(r.done);
    // The stale call is still queued; delivered now, it does not run.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran->load(), 0);
}

} // namespace
