#include "monitor/windows/trend_canvas.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>

#include "platform/text/text.h"

namespace {

constexpr int SHARED_LEFT = 54, EDGE = 8, TOP = 18, BOTTOM = 20;
// One per-channel axis: a column of labels this wide beside the plot.
constexpr int AXIS_W = 44;
constexpr int GRID_LINES = 5;
constexpr QRgb GRID_RGB = 0xFFE8E8E8u;

// Decimals for the labels of a scale: about three significant digits of
// its width.
int label_decimals(const trend_range& s)
{
    const double width = static_cast<double>(s.hi) - static_cast<double>(s.lo);
    if (!(width > 0))
        return 3;
    return std::clamp(2 - static_cast<int>(std::floor(std::log10(width))), 0, 4);
}

// The pixel row of v on a scale over h rows: row 0 is the top. The value
// is clamped before the conversion, so no value can leave the image.
int row_of(float v, const trend_range& s, int h)
{
    const float f = (v - s.lo) / (s.hi - s.lo);
    const float y = static_cast<float>(h - 1) * (1.0f - f);
    if (!(y >= 0.0f))
        return y < 0.0f ? 0 : h - 1; // NaN lands on the bottom row
    return static_cast<int>(std::lround(std::min(y, static_cast<float>(h - 1))));
}

// The pixel row of grid line i (0 the bottom).
int grid_row(int i, int h)
{
    return (h - 1) - (h - 1) * i / (GRID_LINES - 1);
}

} // namespace

std::string trend_time_label(int span_s, int i)
{
    const double back = span_s * (5 - i) / 5.0;
    return back > 0 ? c_format("-%g s", back) : std::string("0 s");
}

QColor trend_color(size_t c)
{
    static const QColor colors[TREND_CHANNELS] = {
        QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c), QColor(0xff, 0x7f, 0x0e),
        QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b), QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf),
    };
    return colors[c % TREND_CHANNELS];
}

trend_canvas::trend_canvas(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void trend_canvas::attach(const trend_model* model, trend_view* view)
{
    model_ = model;
    view_ = view;
}

void trend_canvas::axis_sides(std::vector<size_t>& left, std::vector<size_t>& right) const
{
    left.clear();
    right.clear();
    if (!view_ || !view_->per_channel_axes)
        return;
    std::vector<size_t> shown;
    for (size_t ch = 0; ch < TREND_CHANNELS; ++ch)
        if (view_->visible[ch])
            shown.push_back(ch);
    // The first half on the left, the rest on the right.
    const size_t half = (shown.size() + 1) / 2;
    left.assign(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(half));
    right.assign(shown.begin() + static_cast<std::ptrdiff_t>(half), shown.end());
}

QRect trend_canvas::plot_rect() const
{
    std::vector<size_t> left, right;
    axis_sides(left, right);
    const bool own = view_ && view_->per_channel_axes;
    const int l = own ? std::max(EDGE, static_cast<int>(left.size()) * AXIS_W + 4) : SHARED_LEFT;
    const int r = own ? std::max(EDGE, static_cast<int>(right.size()) * AXIS_W + 4) : EDGE;
    return QRect(l, TOP, std::max(1, width() - l - r), std::max(1, height() - TOP - BOTTOM));
}

std::optional<int64_t> trend_canvas::time_at(int x) const
{
    if (!model_ || !view_)
        return std::nullopt;
    const auto span = view_->shown(*model_);
    if (!span)
        return std::nullopt;
    const QRect p = plot_rect();
    const double f = std::clamp((x - p.left()) / static_cast<double>(p.width()), 0.0, 1.0);
    return span->first + static_cast<int64_t>(f * static_cast<double>(span->second - span->first));
}

void trend_canvas::mouseMoveEvent(QMouseEvent* e)
{
    // The cursor follows the pointer at once (input, not frames, paints here).
    if (view_ && plot_rect().contains(e->position().toPoint())) {
        view_->cursor_us = time_at(static_cast<int>(e->position().x()));
        update();
    }
}

void trend_canvas::mousePressEvent(QMouseEvent* e)
{
    if (view_ && e->button() == Qt::LeftButton) {
        view_->cursor_us = time_at(static_cast<int>(e->position().x()));
        update();
    }
}

void trend_canvas::render_plot(const QSize& size, const std::vector<trend_column>& cols,
                               const std::array<trend_range, TREND_CHANNELS>& scales)
{
    // Every trace pixel is written straight into the image: a dense span is
    // thousands of one-pixel runs, which the painter's line drawing costs
    // far more for. Columns without frames between two that have them are
    // bridged by a line, drawn by the painter (few when the span is dense).
    if (plot_.size() != size)
        plot_ = QImage(size, QImage::Format_RGB32);
    plot_.fill(Qt::white);
    const int w = size.width(), h = size.height();
    uchar* bits = plot_.bits();
    const qsizetype stride = plot_.bytesPerLine();
    const auto px = [&](int x, int y) -> QRgb& { return reinterpret_cast<QRgb*>(bits + y * stride)[x]; };
    for (int i = 0; i < GRID_LINES; ++i)
        std::fill_n(&px(0, grid_row(i, h)), w, GRID_RGB);

    std::vector<QLine> bridges;
    for (size_t ch = 0; ch < TREND_CHANNELS; ++ch) {
        if (!view_->visible[ch])
            continue;
        const trend_range& s = scales[ch];
        const QRgb rgb = trend_color(ch).rgb();
        bridges.clear();
        int prev_x = -2, prev_mid = 0;
        const int n = std::min(w, static_cast<int>(cols.size()));
        for (int x = 0; x < n; ++x) {
            const trend_column& c = cols[static_cast<size_t>(x)];
            if (!c.has[ch])
                continue;
            int top = row_of(c.max[ch], s, h), bottom = row_of(c.min[ch], s, h);
            const int mid = (top + bottom) / 2;
            if (prev_x == x - 1) {
                // Joined to the neighbour: the run reaches its middle.
                top = std::min(top, prev_mid);
                bottom = std::max(bottom, prev_mid);
            } else if (prev_x >= 0) {
                bridges.emplace_back(prev_x, prev_mid, x, mid);
            }
            for (int y = top; y <= bottom; ++y)
                px(x, y) = rgb;
            prev_x = x;
            prev_mid = mid;
        }
        if (!bridges.empty()) {
            QPainter q(&plot_);
            q.setPen(QPen(trend_color(ch), 0));
            q.drawLines(bridges.data(), static_cast<int>(bridges.size()));
        }
    }
}

void trend_canvas::paintEvent(QPaintEvent*)
{
    ++paints_;
    const auto started = std::chrono::steady_clock::now();
    struct timed {
        std::chrono::steady_clock::time_point t;
        int64_t& longest;
        ~timed()
        {
            const auto us =
                std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t).count();
            longest = std::max<int64_t>(longest, us);
        }
    } timer{started, longest_paint_us_};
    QPainter g(this);
    g.fillRect(rect(), Qt::white);
    const QRect p = plot_rect();
    const auto frame = [&] {
        g.setPen(QColor(0xc0, 0xc0, 0xc0));
        g.drawRect(p.adjusted(-1, -1, 0, 0));
    };
    if (!model_ || !view_) {
        frame();
        return;
    }
    // Before the first frame the chart is empty but keeps its grid and its
    // axes (a value scale of 0..1, the span's time labels).
    const auto span = view_->shown(*model_);
    const auto cols = span ? model_->decimate(span->first, span->second, p.width()) : std::vector<trend_column>{};

    // The scales: each channel's own extent over the span, or the extent of
    // every shown channel for all.
    const auto ranges = trend_channel_ranges(cols);
    std::array<trend_range, TREND_CHANNELS> scales;
    const trend_range joint = trend_axis_scale(trend_joint_range(ranges, view_->visible));
    for (size_t ch = 0; ch < TREND_CHANNELS; ++ch)
        scales[ch] = view_->per_channel_axes ? trend_axis_scale(ranges[ch]) : joint;

    render_plot(p.size(), cols, scales);
    g.drawImage(p.topLeft(), plot_);
    frame();

    // Value labels at the grid lines: one column per axis.
    g.setFont(QFont(font().family(), 8));
    const int h = p.height();
    const auto labels = [&](const trend_range& s, const QColor& color, int x, Qt::Alignment side,
                            const char* head) {
        const int decimals = label_decimals(s);
        g.setPen(color);
        for (int i = 0; i < GRID_LINES; ++i) {
            const float v = s.lo + (s.hi - s.lo) * static_cast<float>(i) / (GRID_LINES - 1);
            const int y = p.top() + grid_row(i, h);
            g.drawText(QRect(x, y - 7, AXIS_W - 4, 14), side | Qt::AlignVCenter,
                       QString::fromStdString(c_format("%.*f", decimals, static_cast<double>(v))));
        }
        if (head)
            g.drawText(QRect(x, 2, AXIS_W - 4, TOP - 4), side | Qt::AlignVCenter, QString::fromLatin1(head));
    };
    if (view_->per_channel_axes) {
        std::vector<size_t> left, right;
        axis_sides(left, right);
        // Innermost axis next to the plot: left ones counted outward from it.
        for (size_t j = 0; j < left.size(); ++j) {
            const size_t ch = left[j];
            const int x = p.left() - static_cast<int>(left.size() - j) * AXIS_W;
            labels(scales[ch], trend_color(ch), x, Qt::AlignRight, trend_channel_name(ch).c_str());
        }
        for (size_t j = 0; j < right.size(); ++j) {
            const size_t ch = right[j];
            const int x = p.right() + 5 + static_cast<int>(j) * AXIS_W;
            labels(scales[ch], trend_color(ch), x, Qt::AlignLeft, trend_channel_name(ch).c_str());
        }
    } else {
        labels(joint, Qt::darkGray, SHARED_LEFT - AXIS_W, Qt::AlignRight, nullptr);
    }
    g.setPen(Qt::darkGray);
    for (int i = 0; i <= 5; ++i) {
        const int x = p.left() + (p.width() - 1) * i / 5;
        g.drawText(QRect(x - 30, p.bottom() + 2, 60, 16), Qt::AlignCenter,
                   QString::fromStdString(trend_time_label(view_->span_s, i)));
    }

    if (span) {
        const auto x_of = [&](int64_t t) {
            return p.left() + static_cast<double>(t - span->first) / static_cast<double>(span->second - span->first) *
                                  (p.width() - 1);
        };
        // The cursor under the markers: a marker set at the cursor stays in sight.
        if (view_->cursor_us && *view_->cursor_us >= span->first && *view_->cursor_us <= span->second) {
            g.setPen(QPen(Qt::gray, 1));
            g.drawLine(QPointF(x_of(*view_->cursor_us), p.top()), QPointF(x_of(*view_->cursor_us), p.bottom()));
        }
        g.setPen(QPen(Qt::black, 1, Qt::DashLine));
        for (int64_t m : view_->markers)
            if (m >= span->first && m <= span->second)
                g.drawLine(QPointF(x_of(m), p.top()), QPointF(x_of(m), p.bottom()));
    }

    // Legend, or the cursor's read-out in its place: each channel's value in
    // its own unit, whatever axis it is drawn on.
    int x = p.left() + 4;
    const auto at = view_->cursor_us ? model_->value_at(*view_->cursor_us) : std::nullopt;
    for (size_t ch = 0; ch < TREND_CHANNELS; ++ch) {
        if (!view_->visible[ch])
            continue;
        std::string label = trend_channel_name(ch);
        if (at && (*at)[ch])
            label += c_format(" %.3f", static_cast<double>(*(*at)[ch]));
        g.setPen(trend_color(ch));
        const QString s = QString::fromStdString(label);
        g.drawText(QPoint(x, TOP - 5), s);
        x += g.fontMetrics().horizontalAdvance(s) + 10;
    }
}
