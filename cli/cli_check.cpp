// rovd check FILE ...
#include <ostream>

#include "cli/cli_commands.h"
#include "cli/description_check.h"

int run_check(const cli_args& a, cli_io& io)
{
    if (a.operands.empty())
        return usage_error(io, "usage: rovd check FILE ... [--no-validate] [--json]");
    std::vector<std::filesystem::path> files(a.operands.begin(), a.operands.end());
    std::vector<std::string> notes;
    check_options options;
    options.validate = !a.no_validate;
    const std::vector<check_problem> problems = check_description_files(files, &notes, options);
    for (const std::string& n : notes)
        io.err << "rovd: " << n << "\n";
    if (a.json) {
        io.out << "{\"ok\": " << (problems.empty() ? "true" : "false") << ", \"problems\": [";
        for (size_t i = 0; i < problems.size(); ++i)
            io.out << (i ? ",\n" : "\n") << "{\"file\": " << json_quote(problems[i].file)
                   << ", \"problem\": " << json_quote(problems[i].text) << "}";
        io.out << "\n]}\n";
    } else {
        for (const check_problem& p : problems)
            io.out << p.file << ": " << p.text << "\n";
    }
    return check_status(problems);
}
