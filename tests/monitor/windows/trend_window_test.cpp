// The "趋势" page and the "IO自检" window as a user works them: the main
// dialog runs as the program runs it, and every tab, button, check box and
// the chart itself takes clicks through the window system's path; the
// windows close by a window manager's close request. Against the simulated
// module on the test's own loopback address.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTabBar>

#include "monitor/windows/io_check_dialog.h"
#include "monitor/windows/trend_canvas.h"
#include "monitor/windows/trend_page.h"
#include "platform/ui/list_view.h"
#include "platform/ui/tab_control.h"
#include "tests/ops/iocheck/io_check_support.h"
#include "tests/monitor/monitor_fixture.h"
#include "tests/realinput/real_input.h"
#include "tests/test_support.h"

namespace montest {
namespace {

namespace fs = std::filesystem;

using testsupport::read_file;

// Fixture that drives the monitor dialog by real input against the simulated module `mod_`. Each
// test connects by clicks and opens the chart tab itself, so the helpers here assume they run
// inside `realinput::run_as_program`.
class TrendWindow : public monitor_test {
protected:
    // Set in the constructor because gtest runs the constructor before `SetUp`, so the base
    // fixture already sees the flag when its own setup runs.
    TrendWindow() { create_in_setup_ = false; }

    // Connect by clicks, wait for the info reply.
    void connect_by_clicks()
    {
        // Address and port are typed into the dialog's fields from the simulated module's own
        // endpoint, so the connection goes through the same controls a user fills in.
        ASSERT_TRUE(drv().set_text(MON_ID_ADDRESS, ip_text(mod_.address())));
        ASSERT_TRUE(drv().set_text(MON_ID_PORT, std::to_string(mod_.address().port)));
        ASSERT_TRUE(realinput::click(dlg(), MON_ID_CONNECT));
        // A module type of 12 is what the simulated module reports by default, so seeing it in the
        // session marks that the info reply has arrived and been taken in.
        ASSERT_TRUE(pump_until([&] { return session().module_type == 12; }));
    }
    // Clicks the tab at `index` on the tab bar's own widget, at the centre of that tab's
    // rectangle, rather than switching the page programmatically.
    void click_tab(int index)
    {
        QTabBar* bar = dlg().tab(MON_ID_TABS)->bar();
        ASSERT_TRUE(realinput::click(bar, Qt::LeftButton, bar->tabRect(index).center()));
    }
    // n analog frames, CH01 a ramp and CH02 its negative; waits until shown.
    void push_values(int n, int from = 0)
    {
        // The count is taken before pushing so the wait below is for n more frames than were
        // already held. An absolute count would pass at once on a model that already has data.
        const size_t before = dlg().trend()->model().size();
        for (int i = from; i < from + n; ++i)
            ASSERT_TRUE(mod_.push(sim::mon_values16(143, 0, {static_cast<int16_t>(i), static_cast<int16_t>(-i), 500,
                                                              1000, 1500, 2000, 2500, 3000})));
        // Waits with `>=` rather than `==` because other frames, such as the stream in a later
        // test, may also arrive and the model only grows.
        ASSERT_TRUE(pump_until([&] { return dlg().trend()->model().size() >= before + static_cast<size_t>(n); }));
    }

    realinput::program_services program_;
};

// Ink (anything not white) inside r of the image.
bool has_ink(const QImage& img, const QRect& r)
{
    // Both loops clamp the rectangle to the image, so a rectangle that reaches past an edge checks
    // only the pixels that exist.
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x)
            if ((img.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu)
                return true;
    return false;
}

// Connected to a module that pushes nothing yet (the loopback module): the
// chart already shows its value axes and its time axis, ending at "0 s".
TEST_F(TrendWindow, BeforeAnyValueTheChartShowsItsAxes)
{
    realinput::run_as_program(dlg(), [&] {
        connect_by_clicks();
        trend_page* page = dlg().trend();
        ASSERT_NE(page, nullptr);
        click_tab(2);
        // A real click only queues the tab change, so the test waits up to three seconds for the
        // page to become visible before it looks at the canvas.
        ASSERT_TRUE(realinput::wait_until([&] { return page->isVisible(); }, std::chrono::seconds(3)));
        ASSERT_EQ(page->model().size(), 0u);
        trend_canvas* canvas = page->canvas();
        // Both axis modes are checked. The AXES box is clicked only when the current mode differs,
        // so the loop works whatever mode the page starts in.
        for (bool own_axes : {true, false}) {
            SCOPED_TRACE(own_axes ? "an axis per channel" : "one shared axis");
            if (page->view().per_channel_axes != own_axes) {
                ASSERT_TRUE(realinput::click(*page, TREND_ID_AXES));
            }
            ASSERT_EQ(page->view().per_channel_axes, own_axes);
            const QImage img = canvas->grab().toImage();
            const QRect p = canvas->plot_rect();
            // Three bands are probed: the strip left of the plot (2 px short of its edge), the
            // strip starting 3 px under the plot, and a 4 px high band across the plot's middle
            // where a grid line is expected.
            EXPECT_TRUE(has_ink(img, QRect(0, p.top(), p.left() - 2, p.height()))) << "value labels left of the plot";
            EXPECT_TRUE(has_ink(img, QRect(p.left(), p.bottom() + 3, p.width(), img.height() - p.bottom() - 3)))
                << "time labels under the plot";
            EXPECT_TRUE(has_ink(img, QRect(p.left() + 1, p.top() + p.height() / 2 - 2, p.width() - 2, 4)))
                << "the grid";
        }
    });
    // Pure checks of the time-label function, run outside the program loop. The ticks split the
    // span into fifths and label each as its offset from now. For span 10, tick 4 gives -(10 -
    // 4*2) = -2 s; for span 600, tick 1 gives -(600 - 120) = -480 s.
    const struct {
        int span, tick;
        const char* label;
    } labels[] = {{10, 0, "-10 s"}, {10, 4, "-2 s"}, {10, 5, "0 s"}, {60, 5, "0 s"}, {600, 1, "-480 s"}};
    for (const auto& l : labels)
        EXPECT_EQ(trend_time_label(l.span, l.tick), l.label);
}

TEST_F(TrendWindow, TheChartTabTakesClicksAndSavesTheSpanBetweenMarkers)
{
    realinput::run_as_program(dlg(), [&] {
        connect_by_clicks();
        trend_page* page = dlg().trend();
        ASSERT_NE(page, nullptr);
        // Before the tab click the chart page is hidden, which shows that the visibility seen
        // later comes from the click.
        EXPECT_FALSE(page->isVisible());
        click_tab(2);
        ASSERT_TRUE(realinput::wait_until([&] { return page->isVisible(); }, std::chrono::seconds(3)))
            << "the third tab shows the chart";
        EXPECT_EQ(dlg().tab(MON_ID_TABS)->tab_text(2), "趋势");

        // 200 frames are pushed before any view change, so there is data for the span, pause,
        // marker and save steps to work on.
        push_values(200);
        // The span buttons.
        ASSERT_TRUE(realinput::click(*page, TREND_ID_SPAN_60S));
        EXPECT_EQ(page->view().span_s, 60);
        ASSERT_TRUE(realinput::click(*page, TREND_ID_SPAN_10S));
        EXPECT_EQ(page->view().span_s, 10);

        // Pause: the view holds while frames still come in; resume follows them again.
        ASSERT_TRUE(realinput::click(*page, TREND_ID_PAUSE));
        EXPECT_TRUE(page->view().paused);
        EXPECT_EQ(page->text(TREND_ID_PAUSE), "继续");
        // `shown` gives the time window drawn for the model, and `second` is taken as its end.
        // While paused this end must not move when 50 more frames arrive.
        const int64_t held = page->view().shown(page->model())->second;
        push_values(50, 200);
        EXPECT_EQ(page->view().shown(page->model())->second, held);

        // Two markers set at cursor positions clicked on the chart.
        trend_canvas* canvas = page->canvas();
        // A click 200 px from the right edge sets the cursor. The MARKER button then fixes a
        // marker there, and a second click 10 px from the edge gives the other end of the span to
        // save.
        ASSERT_TRUE(realinput::click(canvas, Qt::LeftButton, QPoint(canvas->width() - 200, canvas->height() / 2)));
        ASSERT_TRUE(page->view().cursor_us);
        ASSERT_TRUE(realinput::click(*page, TREND_ID_MARKER));
        ASSERT_TRUE(realinput::click(canvas, Qt::LeftButton, QPoint(canvas->width() - 10, canvas->height() / 2)));
        ASSERT_TRUE(realinput::click(*page, TREND_ID_MARKER));
        ASSERT_EQ(page->view().markers.size(), 2u);

        // CH02 hidden by its check box: the CSV leaves it out.
        ASSERT_TRUE(realinput::click(*page, TREND_ID_CHANNEL_FIRST + 1));
        EXPECT_FALSE(page->view().visible[1]);

        // "分轴": each shown channel's scale in its colour beside the plot;
        // off, one grey scale and a wider plot.
        const auto colour_left_of_plot = [&](size_t ch) {
            const QImage img = canvas->grab().toImage();
            const QColor want = trend_color(ch);
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < canvas->plot_rect().left() - 1; ++x) {
                    const QColor c = img.pixelColor(x, y);
                    n += std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) +
                             std::abs(c.blue() - want.blue()) < 60;
                }
            return n;
        };
        EXPECT_TRUE(page->view().per_channel_axes);
        EXPECT_EQ(page->check(TREND_ID_AXES), 1);
        // The plot width with per-channel axes is kept so the test can show that turning the
        // shared axis on frees room and widens the plot.
        const int own_width = canvas->plot_rect().width();
        EXPECT_GT(colour_left_of_plot(0), 10) << "CH01's scale is drawn in its colour";
        ASSERT_TRUE(realinput::click(*page, TREND_ID_AXES));
        EXPECT_FALSE(page->view().per_channel_axes);
        EXPECT_GT(canvas->plot_rect().width(), own_width);
        // With one shared grey scale, no pixel left of the plot should be near CH01's colour,
        // which is the opposite of the count above 10 seen just before.
        EXPECT_EQ(colour_left_of_plot(0), 0);
        // Per-channel axes are turned back on before saving, so the PNG is saved in that mode.
        ASSERT_TRUE(realinput::click(*page, TREND_ID_AXES));
        EXPECT_TRUE(page->view().per_channel_axes);

        ASSERT_TRUE(realinput::click(*page, TREND_ID_SAVE));
        ASSERT_FALSE(page->saved_csv().empty());
        ASSERT_FALSE(page->saved_png().empty());
        // A PNG over 500 bytes is taken as one that holds a drawn chart and not an empty image.
        EXPECT_GT(fs::file_size(page->saved_png()), 500u);
        const auto rows = parse_csv(read_file(page->saved_csv()));
        const auto span = page->view().save_span(page->model());
        ASSERT_TRUE(span);
        // One header row plus one row per frame inside the span between the two markers, counted
        // by the model over the same span the page uses to save.
        ASSERT_EQ(rows.size(), 1 + page->model().frames_in(span->first, span->second));
        EXPECT_EQ(rows[0], (std::vector<std::string>{"time", "CH01", "CH03", "CH04", "CH05", "CH06", "CH07", "CH08"}));
        for (size_t i = 1; i < rows.size(); ++i) {
            ASSERT_EQ(rows[i].size(), 8u);
            // Every timestamp cell has the same width of 27 characters, which shows a fixed
            // timestamp format.
            EXPECT_EQ(rows[i][0].size(), 27u) << rows[i][0];
            // Column 2 is CH03 because CH02 was left out. CH03 was pushed as 500 and is written as
            // 0.5, so the stored value is scaled by 1/1000.
            EXPECT_EQ(rows[i][2], "0.5");
        }
        ASSERT_TRUE(realinput::click(*page, TREND_ID_PAUSE));
        EXPECT_FALSE(page->view().paused);
        EXPECT_EQ(page->text(TREND_ID_PAUSE), "暂停");

        // However fast frames come, the chart paints at most 30 times a second:
        // a second of the stream at least, and until a thousand frames have
        // come (a loaded machine, or Wine, takes longer to carry them).
        const int paints = canvas->paints();
        const auto t0 = std::chrono::steady_clock::now();
        // Frames are sent with no gap. The `seq % 3000` keeps the value inside int16_t however
        // long the stream runs.
        mod_.start_stream([](uint64_t seq) { return sim::mon_values16(143, 0, {static_cast<int16_t>(seq % 3000)}); },
                          std::chrono::microseconds(0));
        // A condition that is never true makes this a fixed one-second wait while events keep
        // being processed.
        realinput::wait_until([] { return false; }, std::chrono::milliseconds(1000));
        realinput::wait_until([&] { return page->model().size() > 1000u; }, std::chrono::seconds(20));
        mod_.stop_stream();
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_GT(canvas->paints(), paints) << "the chart follows the stream";
        // The bound allows 30.5 paints per elapsed second plus 2 of slack. For example, 1.2 s
        // allows at most 36 + 2 = 38 paints.
        EXPECT_LE(canvas->paints() - paints, static_cast<int>(secs * 30.5) + 2);
        EXPECT_GT(page->model().size(), 1000u);
        ASSERT_TRUE(realinput::close_request(&dlg()));
    });
}

// Adds helpers for the IO check window opened from the chart page. The helpers use the same
// connection and tab as the trend tests.
class IoCheckWindow : public TrendWindow {
protected:
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
    // returning void. On failure it returns the pointer, which may be null, and callers assert on
    // it.
    io_check_dialog* open_check()
    {
        click_tab(2);
        EXPECT_TRUE(realinput::wait_until([&] { return dlg().trend()->isVisible(); }, std::chrono::seconds(3)));
        EXPECT_TRUE(realinput::click(*dlg().trend(), TREND_ID_IO_CHECK));
        io_check_dialog* d = dlg().io_check();
        EXPECT_NE(d, nullptr);
        if (d) {
            EXPECT_TRUE(realinput::wait_until([&] { return d->isVisible(); }, std::chrono::seconds(3)));
            // The check window must take input while the main dialog is open; the message is what
            // is reported if it is blocked.
            EXPECT_FALSE(realinput::blocked(d)) << "the main dialog blocks the check window";
            // The short test settle time and step deadline are set before any Start click, so
            // every run uses them.
            d->default_settle_ms = TEST_SETTLE_MS;
            d->step_deadline_ms = TEST_DEADLINE_MS;
        }
        // The simulated module's IO cycle is started as the window opens, within the test's
        // minimum and maximum cycle times.
        mod_.start_io_cycle(TEST_CYCLE_MIN, TEST_CYCLE_MAX);
        return d;
    }
    // The plan edit's text replaced by keys.
    void type_plan(io_check_dialog* d, const std::string& plan)
    {
        ASSERT_TRUE(realinput::click(d->control(IOC_ID_PLAN)));
        // Ctrl+A then Delete empties the edit. An empty plan types nothing, which leaves the edit
        // empty for the "no wire" refusal.
        ASSERT_TRUE(realinput::press_key(d, Qt::Key_A, Qt::ControlModifier));
        ASSERT_TRUE(realinput::press_key(d, Qt::Key_Delete));
        if (!plan.empty()) {
            ASSERT_TRUE(realinput::type(d, plan));
        }
        ASSERT_EQ(d->text(IOC_ID_PLAN), plan);
    }
    // The reports in the data folder, by name.
    std::vector<fs::path> reports() const
    {
        std::vector<fs::path> out;
        // Keeps only `.csv` files whose name starts with "io_check_". `rfind(prefix, 0) == 0` is a
        // starts-with test.
        for (const auto& e : fs::directory_iterator(data_.path()))
            if (e.path().extension() == ".csv" && e.path().filename().string().rfind("io_check_", 0) == 0)
                out.push_back(e.path());
        // Sorted by path so the list can be compared with reports collected in the order they were
        // written.
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(IoCheckWindow, AHealthyLoopbackPassesAndTheReportIsWritten)
{
    // Gives the simulated module the loopback wiring before connecting, so the default plan's
    // inputs follow their outputs.
    wire_loopback(mod_);
    realinput::run_as_program(dlg(), [&] {
        connect_by_clicks();
        io_check_dialog* d = open_check();
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(realinput::click(*d, IOC_ID_START));
        ASSERT_TRUE(realinput::wait_until([&] { return d->runner() && d->runner()->finished(); },
                                          std::chrono::seconds(30)));
        EXPECT_TRUE(d->runner()->passed());
        ui::list_view* t = d->list(IOC_ID_TABLE);
        // Sixteen rows: DI01 at row 0, and CH01 at row 8 after the eight digital rows.
        ASSERT_EQ(t->row_count(), 16);
        for (int r = 0; r < 16; ++r)
            EXPECT_EQ(t->text(r, 2), "通过") << t->text(r, 0);
        EXPECT_EQ(t->text(0, 0), "DI01");
        EXPECT_EQ(t->text(8, 0), "CH01");
        EXPECT_EQ(t->text(8, 3), "0.000 .. 9.000 V");
        EXPECT_EQ(t->text(8, 4), "") << "no failed steps";
        // The status is "通过", two spaces, then the CSV path, so the user sees where the report
        // went.
        EXPECT_EQ(d->text(IOC_ID_STATUS), "通过  " + d->report_csv().string()) << "where the report went";

        // The report: CSV read back, a PDF with pages, both in the data folder.
        ASSERT_FALSE(d->report_csv().empty());
        ASSERT_FALSE(d->report_pdf().empty());
        // Canonical paths are compared so that relative paths or symlinks cannot make the same
        // folder look different.
        EXPECT_EQ(fs::canonical(d->report_csv().parent_path()), fs::canonical(data_.path()));
        const auto rows = parse_csv(read_file(d->report_csv()));
        ASSERT_GT(rows.size(), 10u);
        EXPECT_EQ(rows[0][0], "module");
        // The report's first row carries the same module text the main dialog shows in its info
        // field.
        EXPECT_EQ(rows[0][1], drv().text(MON_ID_INFO));
        EXPECT_EQ(rows.back(), (std::vector<std::string>{"verdict", "PASS"}));
        const std::string pdf = read_file(d->report_pdf());
        EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
        EXPECT_GE(pdf_page_count(pdf), 2) << "336 step lines take more than one page";

        ASSERT_TRUE(realinput::close_request(d));
        // The check window must actually hide before the main dialog is closed.
        EXPECT_TRUE(realinput::wait_until([&] { return !d->isVisible(); }, std::chrono::seconds(3)));
        ASSERT_TRUE(realinput::close_request(&dlg()));
    });
}

TEST_F(IoCheckWindow, StopByClickSetsTheOutputsBackToZero)
{
    wire_loopback(mod_);
    realinput::run_as_program(dlg(), [&] {
        connect_by_clicks();
        io_check_dialog* d = open_check();
        ASSERT_NE(d, nullptr);
        // A settle time far longer than the test's step window makes sure Stop lands while the
        // first step is still settling.
        d->default_settle_ms = 5000; // the first step is still settling when Stop comes
        d->step_deadline_ms = 6000;
        const size_t before = frames().size();
        ASSERT_TRUE(realinput::click(*d, IOC_ID_START));
        // Waits for the first step's request, so Stop comes after at least one output was sent.
        ASSERT_TRUE(pump_until([&] { return frames().size() >= before + 1; }));
        ASSERT_TRUE(realinput::click(*d, IOC_ID_STOP));
        // The state is already stopped right after the click returns; no wait is needed.
        EXPECT_EQ(d->runner()->state(), io_run_state::stopped);
        ASSERT_TRUE(pump_until([&] { return frames().size() >= before + 3; }));
        // The extra 100 ms gives any further request time to arrive, so the exact count below also
        // shows nothing followed the zero outputs.
        realinput::wait_until([] { return false; }, std::chrono::milliseconds(100));
        const auto f = frames();
        ASSERT_EQ(f.size(), before + 3);
        // The first frame is the step's request. The next two are the zero outputs sent on
        // stopping, one of the same kind as the step's and one of the other kind.
        EXPECT_EQ(f[before], (sim::bytes{17, 10, 0, 64, 1, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(f[before + 1], (sim::bytes{17, 10, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(f[before + 2], (sim::bytes{18, 18, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        // "已停止" is three characters of three UTF-8 bytes each, so its first 9 bytes are compared.
        EXPECT_EQ(d->text(IOC_ID_STATUS).substr(0, 9), "已停止");
        // No step ran to its end: every channel is "not tested", none failed.
        ui::list_view* t = d->list(IOC_ID_TABLE);
        ASSERT_EQ(t->row_count(), 16);
        for (int r = 0; r < 16; ++r)
            EXPECT_EQ(t->text(r, 2), "未测试") << t->text(r, 0);
        const auto rows = parse_csv(read_file(d->report_csv()));
        // The end row comes just before the verdict row. No step finished, so the count is 0 of
        // the default plan's 40 steps.
        EXPECT_EQ(rows[rows.size() - 2], (std::vector<std::string>{"end", "stopped (Stop) after 0 of 40 steps"}));
        EXPECT_EQ(rows.back(), (std::vector<std::string>{"verdict", "STOPPED"}));
        ASSERT_TRUE(realinput::close_request(&dlg()));
    });
}

TEST_F(IoCheckWindow, TheRangeChosenInTheDropListSetsThePoints)
{
    wire_loopback(mod_);
    realinput::run_as_program(dlg(), [&] {
        connect_by_clicks();
        io_check_dialog* d = open_check();
        ASSERT_NE(d, nullptr);
        // The plan typed over the default.
        type_plan(d, "AQ01>CH01");
        // The range picked from the drop list's open list by keys: Enter
        // takes the item and starts nothing (it would drive the outputs).
        auto* range = qobject_cast<QComboBox*>(d->control(IOC_ID_RANGE));
        ASSERT_NE(range, nullptr);
        // Opens the drop list by a click and waits for its popup view before sending keys to it.
        ASSERT_TRUE(realinput::click(range));
        ASSERT_TRUE(realinput::wait_until([&] { return range->view()->isVisible(); }, std::chrono::seconds(3)));
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(realinput::press_key(d, Qt::Key_Down));
        // The first Return takes the highlighted item and closes the list.
        ASSERT_TRUE(realinput::press_key(d, Qt::Key_Return));
        ASSERT_TRUE(realinput::wait_until([&] { return !range->view()->isVisible(); }, std::chrono::seconds(3)));
        EXPECT_EQ(d->combo_text(IOC_ID_RANGE, d->combo_sel(IOC_ID_RANGE)), "0~20mA");
        // A second Return on the dialog must not start a run. The 50 ms after it gives a queued
        // Start time to show up before `runner()` is checked.
        ASSERT_TRUE(realinput::press_key(d, Qt::Key_Return));
        realinput::wait_until([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_EQ(d->runner(), nullptr) << "Enter started a run";
        // Then by a click on an item of the open list.
        ASSERT_TRUE(realinput::click(range));
        ASSERT_TRUE(realinput::wait_until([&] { return range->view()->isVisible(); }, std::chrono::seconds(3)));
        // The rectangle of item 4 is in the view's coordinates, so the click goes to the view's
        // viewport at that point.
        const QRect item = range->view()->visualRect(range->model()->index(4, 0));
        ASSERT_TRUE(realinput::click(range->view()->viewport(), Qt::LeftButton, item.center()));
        // No popup may remain open after the item was taken by a click.
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        ASSERT_EQ(d->combo_text(IOC_ID_RANGE, d->combo_sel(IOC_ID_RANGE)), "4~20mA");
        const size_t before = frames().size();
        ASSERT_TRUE(realinput::click(*d, IOC_ID_START));
        ASSERT_TRUE(realinput::wait_until([&] { return d->runner() && d->runner()->finished(); },
                                          std::chrono::seconds(10)));
        EXPECT_TRUE(d->runner()->passed());
        // 5.6, 12 and 18.4 mA on AQ01 (x 1000, big-endian), then 0.
        ASSERT_TRUE(pump_until([&] { return frames().size() >= before + 4; }));
        realinput::wait_until([] { return false; }, std::chrono::milliseconds(50));
        const auto f = frames();
        ASSERT_EQ(f.size(), before + 4);
        // The seven outputs not under test stay at the range's 4 mA (0x0FA0).
        const auto point = [](uint8_t hi, uint8_t lo) {
            sim::bytes b{18, 18, 0, 8, hi, lo};
            for (int i = 0; i < 7; ++i)
                b.insert(b.end(), {0x0F, 0xA0});
            return b;
        };
        // 0x15E0 = 5600, 0x2EE0 = 12000 and 0x47E0 = 18400, that is 5.6, 12 and 18.4 mA: 10%, 50%
        // and 90% of the 4 to 20 mA span (4 + 1.6, 4 + 8, 4 + 14.4).
        EXPECT_EQ(f[before], point(0x15, 0xE0));
        EXPECT_EQ(f[before + 1], point(0x2E, 0xE0));
        EXPECT_EQ(f[before + 2], point(0x47, 0xE0));
        // After the last point every output goes to zero, not to the range's 4 mA.
        EXPECT_EQ(f[before + 3], (sim::bytes{18, 18, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        ui::list_view* t = d->list(IOC_ID_TABLE);
        // The typed plan has a single wire, so the table has a single row.
        ASSERT_EQ(t->row_count(), 1);
        EXPECT_EQ(t->text(0, 3), "5.600 .. 18.400 mA");
        const auto rows = parse_csv(read_file(d->report_csv()));
        ASSERT_GT(rows.size(), 4u);
        EXPECT_EQ(rows[3], (std::vector<std::string>{"range", "4~20mA"}));
        ASSERT_TRUE(realinput::close_request(&dlg()));
    });
}

TEST_F(IoCheckWindow, Screenshots)
{
    wire_loopback(mod_);
    // The module's name, data length and analog offset are changed before connecting. The offset
    // is what makes CH06 fail the check later.
    mod_.edit([](sim::mon_state& st, sim::mon_faults&) {
        st.main.name = "bench";
        st.main.data_len = 17;
        st.loopback.offset_ai = 5;
        return 0;
    });
    realinput::run_as_program(dlg(), [&] {
        connect_by_clicks();
        click_tab(2);
        ASSERT_TRUE(realinput::wait_until([&] { return dlg().trend()->isVisible(); }, std::chrono::seconds(3)));
        const int64_t t0 = 1781611200000000;
        // 5000 points are appended straight to the page at 2000 µs steps (10 s of data), bypassing
        // the module. Channel c centres on 2 + c with a slower sine for lower channels, and CH03
        // gets a +3 spike at point 3100.
        for (int i = 0; i < 5000; ++i) {
            monitor_inputs in;
            for (size_t c = 0; c < TREND_CHANNELS; ++c)
                in.ai[c] = 2.0 + c + 0.6 * std::sin(i * 0.004 * (c + 1)) + (i == 3100 && c == 2 ? 3.0 : 0.0);
            in.any_ai = true;
            dlg().trend()->append_at(t0 + i * 2000, in);
        }
        // Four channels shown, each on its own scale (two each side).
        for (int ch = 4; ch < 8; ++ch)
            ASSERT_TRUE(realinput::click(*dlg().trend(), TREND_ID_CHANNEL_FIRST + ch));
        trend_canvas* canvas = dlg().trend()->canvas();
        // Puts the cursor two thirds across the chart, 100 px down, so the marker added next
        // appears in the screenshot.
        ASSERT_TRUE(realinput::click(canvas, Qt::LeftButton, QPoint(canvas->width() * 2 / 3, 100)));
        ASSERT_TRUE(realinput::click(*dlg().trend(), TREND_ID_MARKER));
        // A fixed 150 ms lets the chart repaint before the window is saved.
        realinput::wait_until([] { return false; }, std::chrono::milliseconds(150));
        const fs::path trend_png = testsupport::output_dir("monitor") / "quar_RWQ_monitor_trend.png";
        ASSERT_TRUE(drv().save_png(trend_png.string()));
        EXPECT_GT(fs::file_size(trend_png), 1000u);
        // An optional second copy of the screenshot is saved to the path in this environment
        // variable when it is set.
        if (const char* extra = std::getenv("ROVD_TREND_SCREENSHOT")) {
            ASSERT_TRUE(drv().save_png(extra));
        }

        io_check_dialog* d = open_check();
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(realinput::click(*d, IOC_ID_START));
        ASSERT_TRUE(realinput::wait_until([&] { return d->runner() && d->runner()->finished(); },
                                          std::chrono::seconds(30)));
        // Row 13 is 8 + 5, which is CH06, the channel given the offset above.
        EXPECT_EQ(d->list(IOC_ID_TABLE)->text(13, 2), "失败") << "CH06 reads 0.5 high";
        ui::test_driver io(*d);
        const fs::path io_png = testsupport::output_dir("monitor") / "io_check.png";
        ASSERT_TRUE(io.save_png(io_png.string()));
        EXPECT_GT(fs::file_size(io_png), 1000u);
        if (const char* extra = std::getenv("ROVD_IO_CHECK_SCREENSHOT")) {
            ASSERT_TRUE(io.save_png(extra));
        }
        ASSERT_TRUE(realinput::close_request(&dlg()));
    });
}

// Every way a run ends, each by the input that ends it: the module's last
// requests are the zero outputs wherever the connection still stands, and
// the report says how the run ended with only the steps that ran.
enum class end_by { the_end, stop_click, check_window_close, main_window_close, disconnect_click, module_gone };
// One way a run ends. `link_stands` is whether the connection still stands afterwards, and so
// whether the two zero-output requests can reach the module.
struct end_case {
    const char* name;
    end_by how;
    bool link_stands;
    const char* end; // the report's "end" row up to the step count
};

// Parameterized form of the IO check fixture, one instance for each entry in `end_case`.
class IoCheckWindowEnds : public IoCheckWindow, public ::testing::WithParamInterface<end_case> {};

TEST_P(IoCheckWindowEnds, TheOutputsGoBackToZeroAndTheReportSaysHow)
{
    const end_case& c = GetParam();
    wire_loopback(mod_);
    // Declared outside the lambda so the checks after `run_as_program` returns can use the frame
    // count and step count found inside.
    size_t before = 0;
    size_t judged = 0;
    realinput::run_as_program(dlg(), [&] {
        connect_by_clicks();
        io_check_dialog* d = open_check();
        ASSERT_NE(d, nullptr);
        // Part-way cases: steps long enough that the run is surely between
        // two requests when it is ended.
        if (c.how != end_by::the_end)
            d->default_settle_ms = 300;
        before = frames().size();
        ASSERT_TRUE(realinput::click(*d, IOC_ID_START));
        if (c.how == end_by::the_end) {
            ASSERT_TRUE(pump_until([&] { return d->runner()->finished(); }, std::chrono::seconds(60)));
        } else {
            // Part-way: two steps judged, the table already showing them.
            ASSERT_TRUE(pump_until([&] { return d->runner()->steps_complete() >= 2; }));
            // After two judged steps the DI01 row shows "测试中", being tested, and not yet a
            // verdict.
            EXPECT_EQ(d->list(IOC_ID_TABLE)->text(0, 2), "测试中") << "DI01 has passed so far";
        }
        // Read before the ending input. The main-window case returns right after, so this is the
        // count it keeps.
        judged = d->runner()->steps_complete();
        switch (c.how) {
        case end_by::the_end: break;
        case end_by::stop_click: ASSERT_TRUE(realinput::click(*d, IOC_ID_STOP)); break;
        case end_by::check_window_close: ASSERT_TRUE(realinput::close_request(d)); break;
        // Closing the main dialog ends the program loop, so the lambda returns and the remaining
        // checks run after `run_as_program`.
        case end_by::main_window_close: ASSERT_TRUE(realinput::close_request(&dlg())); return;
        case end_by::disconnect_click: ASSERT_TRUE(realinput::click(dlg(), MON_ID_DISCONNECT)); break;
        case end_by::module_gone: mod_.close_connections(); break;
        }
        ASSERT_TRUE(pump_until([&] { return d->runner()->finished(); }));
        // Read again once finished, because a step may complete between the first read and the
        // end.
        judged = d->runner()->steps_complete();
        EXPECT_EQ(d->runner()->end(), c.how == end_by::the_end ? io_end::completed
                                      : c.how == end_by::stop_click ? io_end::stop
                                      : c.how == end_by::check_window_close ? io_end::window_closed
                                      : c.how == end_by::disconnect_click ? io_end::disconnect
                                                                          : io_end::connection_lost);
        if (c.how != end_by::the_end) {
            // Channels no step reached are "not tested", not failed.
            ui::list_view* t = d->list(IOC_ID_TABLE);
            // Row 15 is CH08, the last channel, which two steps never reach.
            EXPECT_EQ(t->text(15, 2), "未测试");
        }
        ASSERT_TRUE(realinput::close_request(&dlg()));
    });
    // 100 ms for the last requests to reach the module after the program has ended.
    realinput::wait_until([] { return false; }, std::chrono::milliseconds(100));
    const auto f = frames();
    ASSERT_GE(f.size(), before + 2);
    if (c.link_stands) {
        EXPECT_EQ(f[f.size() - 2], (sim::bytes{17, 10, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(f.back(), (sim::bytes{18, 18, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    }
    // One request per step begun (the judged ones and the one cut off), then the zeros.
    const size_t steps_sent = f.size() - before - (c.link_stands ? 2 : 0);
    EXPECT_GE(steps_sent, judged);
    EXPECT_LE(steps_sent, judged + 1);
    const auto files = reports();
    // Whatever ended the run, exactly one report file is written.
    ASSERT_EQ(files.size(), 1u);
    const auto rows = parse_csv(read_file(files[0]));
    ASSERT_GT(rows.size(), 3u);
    // The report ends with the "end" row, then the "verdict" row.
    const std::string end = rows[rows.size() - 2].at(1);
    EXPECT_EQ(rows[rows.size() - 2][0], "end");
    if (c.how == end_by::the_end) {
        EXPECT_EQ(end, "completed, 40 steps");
        EXPECT_EQ(rows.back(), (std::vector<std::string>{"verdict", "PASS"}));
    } else {
        // The prefix is compared first, so a wrong ending cause shows up on its own before the
        // full text with the step count is compared.
        EXPECT_EQ(end.substr(0, std::string(c.end).size()), c.end);
        EXPECT_GE(judged, 2u);
        EXPECT_EQ(end, std::string(c.end) + " after " + std::to_string(judged) + " of 40 steps");
        EXPECT_EQ(rows.back(), (std::vector<std::string>{"verdict", "STOPPED"}));
        // Step lines only of the steps that ran to their end.
        for (const auto& r : rows)
            if (!r.empty() && !r[0].empty() && std::isdigit(static_cast<unsigned char>(r[0][0]))) {
                EXPECT_LE(static_cast<size_t>(std::stoul(r[0])), judged);
            }
    }
}

// The last argument names each instance after `name`, for example
// Each/IoCheckWindowEnds.TheOutputsGoBackToZeroAndTheReportSaysHow/Stop.
INSTANTIATE_TEST_SUITE_P(
    Each, IoCheckWindowEnds,
    ::testing::Values(end_case{"TheEnd", end_by::the_end, true, "completed"},
                      end_case{"Stop", end_by::stop_click, true, "stopped (Stop)"},
                      end_case{"CheckWindowClosed", end_by::check_window_close, true, "stopped (window closed)"},
                      end_case{"MainWindowClosed", end_by::main_window_close, true, "stopped (main window closed)"},
                      end_case{"Disconnect", end_by::disconnect_click, true, "stopped (Disconnect)"},
                      end_case{"ConnectionLost", end_by::module_gone, false, "stopped (connection lost)"}),
    [](const ::testing::TestParamInfo<end_case>& i) { return std::string(i.param.name); });

TEST_F(IoCheckWindow, TwoRunsInOneSecondKeepTwoReports)
{
    wire_loopback(mod_);
    realinput::run_as_program(dlg(), [&] {
        connect_by_clicks();
        io_check_dialog* d = open_check();
        ASSERT_NE(d, nullptr);
        std::vector<fs::path> written;
        // Start just after a second begins, so that two quick runs fall in
        // the same second and their names would collide.
        using std::chrono::milliseconds;
        // Milliseconds past the current wall-clock second.
        const auto into_second = [] {
            return std::chrono::duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch()) %
                   1000;
        };
        // Sleeps to about 5 ms into the next second. At 730 ms into a second it sleeps 1005 - 730
        // = 275 ms.
        std::this_thread::sleep_for(milliseconds(1005) - into_second());
        // Measured again after the sleep, since the sleep can overrun.
        const milliseconds offset = into_second();
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(realinput::click(*d, IOC_ID_START));
            // Stop right after Start ends the run by the time the click returns, so `finished()`
            // holds at once and the report path is already set.
            ASSERT_TRUE(realinput::click(*d, IOC_ID_STOP));
            ASSERT_TRUE(d->runner()->finished());
            written.push_back(d->report_csv());
        }
        const auto took = std::chrono::steady_clock::now() - t0;
        ASSERT_FALSE(written[0].empty());
        ASSERT_FALSE(written[1].empty());
        EXPECT_NE(written[0], written[1]);
        // Both files exist and, sorted, come in the order they were written.
        EXPECT_EQ(reports(), written);
        // The same-second check is made only if both runs ended before 950 ms into the second.
        // Otherwise the second may have changed between them. The first 24 characters of the names
        // are taken to carry the time down to the second.
        if (offset + std::chrono::duration_cast<milliseconds>(took) < milliseconds(950)) {
            EXPECT_EQ(written[0].filename().string().substr(0, 24), written[1].filename().string().substr(0, 24))
                << "both names carry the same second";
        }
        for (const fs::path& p : written)
            EXPECT_EQ(parse_csv(read_file(p)).back(), (std::vector<std::string>{"verdict", "STOPPED"}));
        ASSERT_TRUE(realinput::close_request(&dlg()));
    });
}

// A plan, a tolerance and a module type that the window must refuse, with the exact status text it
// must show.
struct window_refusal_case {
    std::string plan;
    std::string tolerance;
    uint8_t module_type;
    const char* status;
};

TEST_F(IoCheckWindow, EachRefusalSaysWhyAndSendsNothing)
{
    wire_loopback(mod_);
    const window_refusal_case cases[] = {
        {"", "0.05", 12, "Plan: no wire (write output>input, as Q01>DI01 AQ01>CH01)"},
        {"Q01>DI01 Q02>DI01", "0.05", 12, "Plan: Q02>DI01: input DI01 is fed by Q01 and Q02 (one output per input)"},
        {"Q1>DI01 Q01>DI02", "0.05", 12, "Plan: Q01>DI02: output Q01 is used twice"},
        {"Q01>DI01", "x", 12, "Tolerance: \"x\" is not a number from 0 to 1000"},
        {"AQ12>CH01", "0.05", 35, "AQ12: module type 35 has 8 analog outputs (AQ01-AQ08)"},
        {"AQ01>CH01", "0.05", 85, "CH01: module type 85 shows no analog input values"},
    };
    realinput::run_as_program(dlg(), [&] {
        connect_by_clicks();
        io_check_dialog* d = open_check();
        ASSERT_NE(d, nullptr);
        for (const window_refusal_case& c : cases) {
            SCOPED_TRACE(c.status);
            // The module type is changed only when the case needs another one. After editing the
            // simulated state, the hardware version button makes the dialog read the type again,
            // and the wait confirms the session took it.
            if (session().module_type != c.module_type) {
                mod_.edit([&](sim::mon_state& st, sim::mon_faults&) {
                    st.main.type = c.module_type;
                    return 0;
                });
                ASSERT_TRUE(realinput::click(dlg(), MON_ID_HW_VERSION));
                ASSERT_TRUE(pump_until([&] { return session().module_type == c.module_type; }));
            }
            type_plan(d, c.plan);
            ASSERT_TRUE(realinput::click(d->control(IOC_ID_TOLERANCE)));
            // Ctrl+A selects the old tolerance, so the typed text replaces it.
            ASSERT_TRUE(realinput::press_key(d, Qt::Key_A, Qt::ControlModifier));
            ASSERT_TRUE(realinput::type(d, c.tolerance));
            const size_t before = frames().size();
            ASSERT_TRUE(realinput::click(*d, IOC_ID_START));
            // The refusal text is set by the Start click itself, and no runner is created.
            EXPECT_EQ(d->text(IOC_ID_STATUS), c.status);
            EXPECT_EQ(d->runner(), nullptr);
            // 50 ms gives any request time to arrive before the frame count is compared.
            realinput::wait_until([] { return false; }, std::chrono::milliseconds(50));
            EXPECT_EQ(frames().size(), before) << "nothing was sent";
        }
        // Refused starts write no report.
        EXPECT_TRUE(reports().empty());
        ASSERT_TRUE(realinput::close_request(&dlg()));
    });
}

} // namespace
} // namespace montest
