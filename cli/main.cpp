// rovd: the command line beside the configuration tool and the bench monitor.
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_commands.h"
#include "cli/cli_text.h"

int main(int argc, char** argv)
{
    choose_display_language(argc, argv);
    std::vector<std::string> words(argv + 1, argv + argc);
    // Messages go out in the display language; results stay as they are.
    shown_lines_buf shown(std::cerr);
    std::ostream err(&shown);
    cli_io io{std::cout, err};
    const int status = rovd_main(words, io);
    err.flush();
    std::cout.flush();
    return std::cout.good() ? status : ROVD_EXIT_USAGE;
}
