/*
 * Lays an io_check_report out as text lines on A4 pages at 300 dpi: a header, one line per
 * channel, then one line per step. Each line goes through put, which wraps it to the printable
 * width, and put_line, which starts a new page when the next line would pass the bottom margin.
 * Returns false when painting cannot begin, otherwise what QPainter::end reports.
 */
#include "monitor/windows/io_check_pdf.h"

#include <QFontMetrics>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "platform/files/files.h"
#include "platform/text/text.h"

bool io_report_write_pdf(const io_check_report& r, const std::filesystem::path& file)
{
    QPdfWriter pdf(QString::fromStdString(path_utf8(file)));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setResolution(300);
    pdf.setTitle("IO check report");
    QPainter g;
    if (!g.begin(&pdf))
        return false;
    QFont f("Courier", 8);
    f.setStyleHint(QFont::Monospace);
    g.setFont(f);
    const int line = g.fontMetrics().height() + 4;
    // At 300 dpi the 150-unit margins are half an inch.
    const int left = 150, top = 150;
    const int bottom = pdf.height() - 150;
    const int width = pdf.width() - 2 * left;
    int y = top;
    const auto put_line = [&](const QString& text, bool bold) {
        // A new page starts before a line that would cross the bottom margin, so no line is split
        // across pages.
        if (y + line > bottom) {
            pdf.newPage();
            y = top;
        }
        QFont lf = f;
        lf.setBold(bold);
        g.setFont(lf);
        g.drawText(left, y + line, text);
        y += line;
    };
    // A line wider than the page goes on over the next lines, indented,
    // broken at spaces where it can be, else where it must.
    const auto put = [&](const std::string& text, bool bold = false) {
        QString rest = QString::fromStdString(text);
        bool first = true;
        do {
            const QString indent = first ? QString() : QStringLiteral("    ");
            QFont lf = f;
            lf.setBold(bold);
            const QFontMetrics m(lf, &pdf);
            qsizetype fit = rest.size();
            // fit shrinks one character at a time until the indented text fits; it stops at 1, so
            // each pass takes at least one character even when a single one is too wide.
            while (fit > 1 && m.horizontalAdvance(indent + rest.left(fit)) > width)
                --fit;
            if (fit < rest.size()) {
                // The last space at or before fit is preferred as the break; "aaa bbb" with five
                // characters fitting prints "aaa", then "    bbb".
                const qsizetype space = rest.lastIndexOf(' ', fit);
                if (space > 0)
                    fit = space;
            }
            put_line(indent + rest.left(fit), bold);
            // trimmed drops the break's space; because the loop is do-while, put("") still prints
            // one empty line, which the blank separators rely on.
            rest = rest.mid(fit).trimmed();
            first = false;
        } while (!rest.isEmpty());
    };
    put("IO check report", true);
    put("Module: " + r.module_info);
    put("Date: " + io_report_date(r.started_us));
    put("Plan: " + r.plan);
    std::string points;
    for (double v : r.points)
        points += c_format(" %g", v);
    put(c_format("Analog range %s, points%s %s, tolerance %g %s, settle %d ms", r.range.name, points.c_str(),
                 r.range.unit, r.tolerance, r.range.unit, r.settle_ms));
    put("Run: " + io_report_end_text(r));
    put("Verdict: " + r.verdict, true);
    put("");
    put("Channels", true);
    for (const io_channel_verdict& c : r.channels) {
        const bool analog = c.input.rfind("CH", 0) == 0;
        std::string failed;
        for (int n : c.failed_steps)
            failed += c_format(" %d", n);
        put(c_format("%-6s fed by %-5s %-10s seen %s .. %s %s%s%s", c.input.c_str(), c.output.c_str(), c.result(),
                     io_value_text(analog, c.seen_min).c_str(), io_value_text(analog, c.seen_max).c_str(),
                     analog ? r.range.unit : "", failed.empty() ? "" : ", failed in steps", failed.c_str()));
    }
    put("");
    put("Steps (step, kind, output, input, expected, observed, unit, frame judged, its arrival after the request, result)",
        true);
    for (const io_report_line& l : r.lines)
        put(c_format("%3d  %-12s %-5s %-5s %8s %8s %-2s  #%-6d %5d ms  %s", l.step, l.kind.c_str(), l.output.c_str(),
                     l.input.c_str(), l.expected.c_str(), l.observed.c_str(), l.unit.c_str(), l.frame, l.frame_ms,
                     l.result.c_str()));
    return g.end();
}
