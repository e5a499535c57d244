// What the shell's completion offers after a partial `rovd` command line,
// taken from the command table: the commands, each command's options, the
// values of an option or an operand where the usage lists them, the field
// names after `set FILE`. The shell's script (packaging/completion/rovd)
// runs `rovd __complete LINE` and takes its answer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct completion {
    // words: the words; nospace: words after which the line goes on (a
    // field name and its "="); files, dirs: the shell completes names of
    // those; none: nothing to offer.
    std::string kind;
    std::vector<std::string> words; // those that begin with the word being completed
};

// LINE is the command line up to the cursor, program name first; the word
// being completed is what follows its last blank (empty after a blank).
completion complete_line(std::string_view line);

// The answer as the script reads it: the kind on the first line, then one
// word a line.
std::string completion_text(const completion& c);
