#include "monitor/windows/trend_canvas.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>

#include "platform/text/text.h"

namespace {
constexpr int LEFT = 54, RIGHT = 8, TOP = 18, BOTTOM = 20;
} // namespace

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

QRect trend_canvas::plot_rect() const
{
    return QRect(LEFT, TOP, std::max(1, width() - LEFT - RIGHT), std::max(1, height() - TOP - BOTTOM));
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
    g.setPen(QColor(0xc0, 0xc0, 0xc0));
    g.drawRect(p.adjusted(0, 0, -1, -1));
    if (!model_ || !view_)
        return;
    const auto span = view_->shown(*model_);
    if (!span)
        return;
    const auto cols = model_->decimate(span->first, span->second, p.width());

    // The value axis spans what the shown channels reach.
    float lo = INFINITY, hi = -INFINITY;
    for (const trend_column& c : cols)
        for (size_t ch = 0; ch < TREND_CHANNELS; ++ch)
            if (view_->visible[ch] && c.has[ch]) {
                lo = std::min(lo, c.min[ch]);
                hi = std::max(hi, c.max[ch]);
            }
    if (!std::isfinite(lo)) {
        lo = 0;
        hi = 1;
    }
    if (hi - lo < 1e-6f) {
        lo -= 0.5f;
        hi += 0.5f;
    }
    const float pad = (hi - lo) * 0.05f;
    lo -= pad;
    hi += pad;
    const auto y_of = [&](float v) { return p.bottom() - (v - lo) / (hi - lo) * (p.height() - 1); };

    // Grid and labels: five value lines, the time axis in seconds back from the right edge.
    g.setFont(QFont(font().family(), 8));
    for (int i = 0; i <= 4; ++i) {
        const float v = lo + (hi - lo) * static_cast<float>(i) / 4.0f;
        const int y = static_cast<int>(y_of(v));
        g.setPen(QColor(0xe8, 0xe8, 0xe8));
        g.drawLine(p.left(), y, p.right(), y);
        g.setPen(Qt::darkGray);
        g.drawText(QRect(0, y - 7, LEFT - 4, 14), Qt::AlignRight | Qt::AlignVCenter,
                   QString::fromStdString(c_format("%.3f", static_cast<double>(v))));
    }
    for (int i = 0; i <= 5; ++i) {
        const int x = p.left() + (p.width() - 1) * i / 5;
        const double back = view_->span_s * (5 - i) / 5.0;
        g.drawText(QRect(x - 30, p.bottom() + 2, 60, 16), Qt::AlignCenter,
                   QString::fromStdString(c_format("-%g s", back)));
    }

    // One drawLines call per channel: the column's stroke from min to max,
    // and a joint from the previous column's middle.
    // Integer lines take the raster engine's fast path.
    std::vector<QLine> strokes;
    strokes.reserve(cols.size() * 2);
    for (size_t ch = 0; ch < TREND_CHANNELS; ++ch) {
        if (!view_->visible[ch])
            continue;
        strokes.clear();
        std::optional<QPoint> last;
        for (size_t k = 0; k < cols.size(); ++k) {
            const trend_column& c = cols[k];
            if (!c.has[ch])
                continue;
            const int x = p.left() + static_cast<int>(k);
            const int y0 = static_cast<int>(std::lround(y_of(c.min[ch])));
            const int y1 = static_cast<int>(std::lround(y_of(c.max[ch])));
            const QPoint mid(x, (y0 + y1) / 2);
            if (last)
                strokes.emplace_back(*last, mid);
            strokes.emplace_back(x, y0, x, y1);
            last = mid;
        }
        g.setPen(QPen(trend_color(ch), 0));
        g.drawLines(strokes.data(), static_cast<int>(strokes.size()));
    }

    const auto x_of = [&](int64_t t) {
        return p.left() + static_cast<double>(t - span->first) / static_cast<double>(span->second - span->first) *
                              (p.width() - 1);
    };
    g.setPen(QPen(Qt::black, 1, Qt::DashLine));
    for (int64_t m : view_->markers)
        if (m >= span->first && m <= span->second)
            g.drawLine(QPointF(x_of(m), p.top()), QPointF(x_of(m), p.bottom()));

    // Legend, or the cursor's read-out in its place.
    int x = p.left() + 4;
    const auto at = view_->cursor_us ? model_->value_at(*view_->cursor_us) : std::nullopt;
    if (view_->cursor_us && *view_->cursor_us >= span->first && *view_->cursor_us <= span->second) {
        g.setPen(QPen(Qt::gray, 1));
        g.drawLine(QPointF(x_of(*view_->cursor_us), p.top()), QPointF(x_of(*view_->cursor_us), p.bottom()));
    }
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
