#include "monitor/windows/io_check_pdf.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "platform/text/text.h"

bool io_report_write_pdf(const io_check_report& r, const std::filesystem::path& file)
{
    QPdfWriter pdf(QString::fromStdString(file.string()));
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
    const int left = 150, top = 150;
    const int bottom = pdf.height() - 150;
    int y = top;
    const auto put = [&](const std::string& text, bool bold = false) {
        if (y + line > bottom) {
            pdf.newPage();
            y = top;
        }
        QFont lf = f;
        lf.setBold(bold);
        g.setFont(lf);
        g.drawText(left, y + line, QString::fromStdString(text));
        y += line;
    };
    put("IO check report", true);
    put("Module: " + r.module_info);
    put("Date: " + io_report_date(r.started_us));
    put("Plan: " + r.plan);
    std::string points;
    for (double v : r.points)
        points += c_format(" %g", v);
    put(c_format("Analog range %s, points%s %s, tolerance %g %s", r.range.name, points.c_str(), r.range.unit,
                 r.tolerance, r.range.unit));
    put("Verdict: " + r.verdict, true);
    put("");
    put("Channels", true);
    for (const io_channel_verdict& c : r.channels) {
        const bool analog = c.input.rfind("CH", 0) == 0;
        put(c_format("%-6s fed by %-5s %-5s seen %s .. %s", c.input.c_str(), c.output.c_str(), c.pass ? "pass" : "FAIL",
                     io_value_text(analog, c.seen_min).c_str(), io_value_text(analog, c.seen_max).c_str()));
    }
    put("");
    put("Steps (step, kind, output, input, expected, observed, result)", true);
    for (const io_report_line& l : r.lines)
        put(c_format("%3d  %-12s %-5s %-5s %8s %8s  %s", l.step, l.kind.c_str(), l.output.c_str(), l.input.c_str(),
                     l.expected.c_str(), l.observed.c_str(), l.result.c_str()));
    return g.end();
}
