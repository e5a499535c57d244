// The stable code of a status text, for the machine-readable outputs
// (--csv, --json): the text itself is shown in the run's language, so a
// script that tests a result tests its code, which no language changes.
#pragma once

#include <string>
#include <string_view>

// rovd patch's own texts for a device it did not patch.
constexpr const char* CLI_TEXT_PATCH_NOT_STARTED = "not started";
constexpr const char* CLI_TEXT_PATCH_NO_LOG = "cannot create its log file %s: not patched";

// "read_ok", "read_failed", "login_refused", ...; "other" for a text that
// has no code of its own (a device's own words, a message of rovd's).
const char* status_code(std::string_view status_text);

// A status text in the run's language for a machine-readable output: a
// text that is not UTF-8 (a device's own bytes) stays as it came, for the
// output's own escaping ("_raw" in JSON) to show it.
std::string shown_status(std::string_view status_text);
