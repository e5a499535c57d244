// rovd: the command line beside the configuration tool and the bench monitor.
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_commands.h"
#include "cli/cli_text.h"
#include "platform/term/program_start.h"

int main(int argc, char** argv)
{
    // What rovd prints is the same bytes on every system, and its
    // arguments reach it as UTF-8 whatever the system's code page.
    const byte_streams_scope streams;
    const std::vector<std::string> all = program_arguments_utf8(argc, argv);
    std::vector<const char*> args;
    for (const std::string& a : all)
        args.push_back(a.c_str());
    choose_display_language(static_cast<int>(args.size()), args.data());
    std::vector<std::string> words(all.begin() + (all.empty() ? 0 : 1), all.end());
    // Messages go out in the display language; results stay as they are.
    shown_lines_buf shown(std::cerr);
    std::ostream err(&shown);
    cli_io io{std::cout, err};
    const int status = rovd_main(words, io);
    err.flush();
    std::cout.flush();
    return std::cout.good() ? status : ROVD_EXIT_USAGE;
}
