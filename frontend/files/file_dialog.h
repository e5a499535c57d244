// The open and save file dialog every file choice of the configuration tool
// goes through (.dev load and save, RTU CSV import, patch list, XML import).
#pragma once

#include <string>

class QWidget;

// Proposes "<default_name>.<ext>" (or "*.<ext>" without a default name, at
// most 128 characters) under the caller's filter; a save dialog asks before
// overwriting. On OK the chosen full path goes into both path buffers
// (whole: a path cut to a buffer would name another file) and the result is
// 1; on cancel nothing is written and the result is -1.
int file_dialog(const char* ext, std::string* path, bool open, std::string* path2, const char* default_name,
                const char* filter, QWidget* parent);
