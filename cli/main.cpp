// rovd: the command line beside the configuration tool and the bench monitor.
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_commands.h"

int main(int argc, char** argv)
{
    std::vector<std::string> words(argv + 1, argv + argc);
    cli_io io{std::cout, std::cerr};
    const int status = rovd_main(words, io);
    std::cout.flush();
    return std::cout.good() ? status : ROVD_EXIT_USAGE;
}
