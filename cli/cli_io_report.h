// The loopback check's report PDF as `rovd iocheck --report` draws it, for
// every command that leaves that report (iocheck, site commission).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/pdf/pdf_lines.h"

// false when it could not be drawn, or in a build without PDFs.
bool draw_io_report_pdf(const std::filesystem::path& file, const std::string& title,
                        const std::vector<pdf_line>& lines);
