// The loopback check's report as files: its PDF's lines (drawn by whoever
// may use the PDF writer, which needs Qt Gui) and the CSV and PDF pair a run
// leaves, each run its own pair.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ops/iocheck/io_check_report.h"
#include "platform/pdf/pdf_lines.h"

inline constexpr const char* IO_REPORT_PDF_TITLE = "IO check report";

// What the PDF shows: the heading, module, date, plan, analog range, run,
// verdict, the channels and the steps, one line each (the writer wraps).
std::vector<pdf_line> io_report_pdf_lines(const io_check_report& r);

// Draws `lines` into `file` (pdf_write_lines of platform/pdf), or fails.
using io_pdf_writer = std::function<bool(const std::filesystem::path& file, const std::string& title,
                                         const std::vector<pdf_line>& lines)>;
// The folder's file for a name of the report's own making (a stem and an
// extension), or empty when there is none (the folder cannot be used).
using io_report_place = std::function<std::filesystem::path(const std::string& name)>;

struct io_report_files {
    std::filesystem::path csv, pdf; // empty: not written
    bool written() const { return !csv.empty() && !pdf.empty(); }
};

// Writes the report's CSV (replaced atomically) and PDF under the names
// io_report_stem gives: a name already taken (two runs in one millisecond,
// a report from an earlier session) takes the next number, and the CSV's
// name is claimed before anything is written to it. A file that failed is
// left empty in the result; a PDF is drawn only after its CSV was written.
io_report_files io_report_save(const io_check_report& r, const io_report_place& place, const io_pdf_writer& pdf);
