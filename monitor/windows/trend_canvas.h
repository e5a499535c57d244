// The trend chart's drawing surface: each shown channel of the model over
// the view's span, one min-max run of pixels per pixel column (so a
// one-frame spike is still drawn), on a value axis of its own (labels in the
// channel's colour, left and right of the plot) or on one shared axis; the
// markers as dashed lines and the cursor as a line with the values under it.
// It paints only when asked (the page's timer); frames never paint it.
#pragma once

#include <string>

#include <QImage>
#include <QWidget>

#include "monitor/trend/trend_model.h"

class trend_canvas : public QWidget {
public:
    explicit trend_canvas(QWidget* parent = nullptr);

    void attach(const trend_model* model, trend_view* view);
    // The time under an x position of the plot, when there is a span.
    std::optional<int64_t> time_at(int x) const;
    // The plot area inside the axes (widget coordinates).
    QRect plot_rect() const;
    int paints() const { return paints_; }
    // The longest paint so far (the benchmark reports it).
    int64_t longest_paint_us() const { return longest_paint_us_; }
    void reset_longest_paint() { longest_paint_us_ = 0; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    // The traces and the grid into plot_, pixel by pixel.
    void render_plot(const QSize& size, const std::vector<trend_column>& cols,
                     const std::array<trend_range, TREND_CHANNELS>& scales);
    // Which shown channels have their axis left of the plot and which right.
    void axis_sides(std::vector<size_t>& left, std::vector<size_t>& right) const;

    const trend_model* model_ = nullptr;
    trend_view* view_ = nullptr;
    QImage plot_;
    int paints_ = 0;
    int64_t longest_paint_us_ = 0;
};

// The label under time tick i (0 the left edge, 5 the newest) of a span:
// "-10 s" ... "-2 s", "0 s".
std::string trend_time_label(int span_s, int i);

// The colour of channel c (the legend, the axis and the lines).
QColor trend_color(size_t c);
