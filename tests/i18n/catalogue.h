// The translation catalogues of the repository (translations/*.ts) and the
// Chinese texts of the code they are keyed by.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <QString>

namespace i18ntest {

struct ts_message {
    QString source;
    QString translation;
    bool finished = false; // neither type="unfinished" nor "obsolete"
};

// The messages of a .ts file (context "rovd" only); empty when unreadable.
std::vector<ts_message> read_ts(const std::string& path);
std::string ts_path(const char* program, const char* lang);

// The Chinese string literals of the code under `folders` (relative to the
// source tree; a file names itself only, comment lines left out), C escapes resolved, each in the
// form it is shown: a format's "<...%...>" as <%s>, its number conversions
// (%d, %u, %zu, %02X ...) as %d.
std::set<QString> code_texts(const std::vector<std::string>& folders);

// Texts of the code that are written only into files, never shown: the
// CSV import's error lines (the import's log file) and the default name of
// a new RTU channel (a value stored in the settings image).
bool file_only_text(const QString& s);

} // namespace i18ntest
