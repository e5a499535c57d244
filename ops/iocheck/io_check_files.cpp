/*
 * Turns a finished loopback report into files. io_report_pdf_lines lays the report out as one text
 * line per item for the PDF writer. io_report_save picks a free numbered name pair, writes the
 * CSV, and then hands the lines to the writer for the matching PDF. The PDF is attempted only once
 * the CSV is in place, and each path in the result is set only for a file written.
 */
#include "ops/iocheck/io_check_files.h"

#include <cstdio>

#include "platform/files/c_file.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

std::vector<pdf_line> io_report_pdf_lines(const io_check_report& r)
{
    std::vector<pdf_line> out;
    const auto put = [&out](std::string text, bool bold = false) { out.push_back({std::move(text), bold}); };
    put(IO_REPORT_PDF_TITLE, true);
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
        // An input named with the CH prefix is analog, so its seen values get the range's unit;
        // digital ones get none.
        const bool analog = c.input.rfind("CH", 0) == 0;
        std::string failed;
        for (int n : c.failed_steps)
            failed += c_format(" %d", n);
        // Failed steps are appended only when there are any: steps 3 and 7 give ", failed in steps
        // 3 7".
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
    return out;
}

io_report_files io_report_save(const io_check_report& r, const io_report_place& place, const io_pdf_writer& pdf)
{
    io_report_files out;
    std::filesystem::path csv, pdf_file;
    // Tries stems numbered 1 to 100 and stops at the first one claimed; a place that yields no
    // path ends the search at once.
    for (int n = 1; n <= 100 && csv.empty(); ++n) {
        const std::string stem = io_report_stem(r.started_us, n);
        const auto c = place(stem + ".csv");
        const auto p = place(stem + ".pdf");
        if (c.empty() || p.empty())
            break;
        std::error_code ec;
        // A stem whose PDF exists, or whose existence cannot be checked, is passed over.
        if (std::filesystem::exists(p, ec) || ec)
            continue;
        // Opening with "wx" fails when the CSV already exists, so the name is claimed exclusively;
        // the empty file is then replaced with the content below.
        if (FILE* f = open_c_file(c, "wx")) {
            std::fclose(f);
            csv = c;
            pdf_file = p;
        }
    }
    const std::string text = io_report_csv(r);
    // With no name claimed, or a failed replace, both paths stay empty and no PDF is drawn.
    if (csv.empty() || atomic_replace(csv, text.data(), text.size()) != 1)
        return out;
    out.csv = csv;
    // With no writer, or a failed draw, the PDF path stays empty while the CSV path is kept.
    if (pdf && pdf(pdf_file, IO_REPORT_PDF_TITLE, io_report_pdf_lines(r)))
        out.pdf = pdf_file;
    return out;
}
