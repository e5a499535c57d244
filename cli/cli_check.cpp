// rovd check FILE ...
#include <ostream>

#include "cli/cli_commands.h"
#include "cli/cli_text.h"
#include "cli/description_check.h"
#include "platform/files/files.h"

// Each operand becomes a path and all of them are checked in one call, against the schemas unless
// --no-validate is given. Notes about what each file was checked as go to standard error. Problems
// go to standard output, either one per line or in a single JSON object, where json_text_member
// adds a hex "_raw" member for any file name or text that is not UTF-8. check_status(problems)
// turns the result into the exit status.
int run_check(const cli_args& a, cli_io& io)
{
    if (a.operands.empty())
        return usage_error(io, "usage: rovd check FILE ... [--no-validate] [--json]");
    std::vector<std::filesystem::path> files;
    for (const std::string& o : a.operands)
        files.push_back(utf8_path(o));
    std::vector<std::string> notes;
    check_options options;
    options.validate = !a.no_validate;
    const std::vector<check_problem> problems = check_description_files(files, &notes, options);
    for (const std::string& n : notes)
        io.err << "rovd: " << escaped_path(n) << "\n";
    if (a.json) {
        io.out << "{\"ok\": " << (problems.empty() ? "true" : "false") << ", \"problems\": [";
        for (size_t i = 0; i < problems.size(); ++i)
            io.out << (i ? ",\n" : "\n") << "{" << json_text_member("file", problems[i].file)
                   << ", " << json_text_member("problem", problems[i].text) << "}";
        io.out << "\n]}\n";
    } else {
        for (const check_problem& p : problems)
            io.out << escaped_path(p.file) << ": " << escaped_path(p.text) << "\n";
    }
    return check_status(problems);
}
