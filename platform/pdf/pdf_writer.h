// Text lines as a PDF (A4, a fixed-pitch font, as many pages as the lines
// take; the CJK monospace face when a line holds Chinese). A line wider
// than the page goes on over the next lines, indented, broken at a space
// where it can be, else where it must. Drawn with Qt Gui;
// in a program without a GUI application object one is made on the
// offscreen platform, so the command line draws the same file as the
// windows do.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/pdf/pdf_lines.h"

// False when the file could not be written (or this build has no PDF).
bool pdf_write_lines(const std::filesystem::path& file, const std::string& title, const std::vector<pdf_line>& lines);
