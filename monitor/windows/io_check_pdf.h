// The loopback check's report as a PDF (QPdfWriter, A4, as many pages as
// its lines take).
#pragma once

#include <filesystem>

#include "monitor/iocheck/io_check_report.h"

bool io_report_write_pdf(const io_check_report& r, const std::filesystem::path& file);
