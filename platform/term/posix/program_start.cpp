// POSIX hands a program its arguments as bytes (UTF-8 in a UTF-8 locale)
// and writes its standard streams as they are.
#include "platform/term/program_start.h"

#include <cstdlib>

std::vector<std::string> program_arguments_utf8(int argc, char** argv)
{
    std::vector<std::string> words;
    for (int i = 0; i < argc; ++i)
        words.emplace_back(argv[i] ? argv[i] : "");
    return words;
}

bool environment_utf8(const char* name, std::string* value)
{
    const char* v = std::getenv(name);
    if (!v)
        return false;
    *value = v;
    return true;
}

byte_streams_scope::byte_streams_scope() = default;
byte_streams_scope::~byte_streams_scope() = default;
