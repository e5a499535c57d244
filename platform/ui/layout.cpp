#include "platform/ui/layout.h"

#include <QFontMetrics>

namespace ui {

namespace {
// MulDiv(v, num, den) for den 4 or 8: rounds half away from zero.
int mul_div(int v, int num, int den)
{
    long long p = static_cast<long long>(v) * num;
    return static_cast<int>(p >= 0 ? (p + den / 2) / den : -((-p + den / 2) / den));
}
} // namespace

dlu_base dlu_base_of(const QFont& font)
{
    // Windows takes the width of the 52 Latin letters, (sum / 26 + 1) / 2,
    // and the font's height.
    QFontMetrics fm(font);
    const int sum = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    dlu_base b;
    b.x = (sum / 26 + 1) / 2;
    b.y = fm.height();
    if (b.x < 1)
        b.x = 1;
    if (b.y < 1)
        b.y = 1;
    return b;
}

int dlu_to_px_x(const dlu_base& b, int dx) { return mul_div(dx, b.x, 4); }
int dlu_to_px_y(const dlu_base& b, int dy) { return mul_div(dy, b.y, 8); }

QRect dlu_to_px(const dlu_base& b, int x, int y, int w, int h)
{
    // Edges are converted, not sizes, so adjacent controls stay adjacent.
    const int l = dlu_to_px_x(b, x), t = dlu_to_px_y(b, y);
    return QRect(l, t, dlu_to_px_x(b, x + w) - l, dlu_to_px_y(b, y + h) - t);
}

} // namespace ui
