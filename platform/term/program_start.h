// What a command-line program sets up before its own code runs: its
// arguments as UTF-8, and standard output and error that carry its bytes
// as they are.
#pragma once

#include <string>
#include <vector>

// The program's arguments, its own name first, as UTF-8. On POSIX they are
// argv as the system handed it. On Windows the narrow argv holds them in
// the ANSI code page, which cannot hold every name or password, so they
// come from the wide command line (GetCommandLineW, split by
// CommandLineToArgvW) converted to UTF-8; argv is the fallback when that
// cannot be had.
std::vector<std::string> program_arguments_utf8(int argc, char** argv);

// The environment variable `name` as UTF-8; false when it is not set. On
// Windows the narrow environment is in the ANSI code page, so the value
// comes from the wide one (_wgetenv).
bool environment_utf8(const char* name, std::string* value);

// While it lives, standard output and error carry the program's bytes as
// they are, so what it prints is the same on every system. Nothing to do on
// POSIX. On Windows the C run-time's text mode (each "\n" written as
// "\r\n") goes off for both; where either is a console, what std::cout or
// std::cerr write to it goes as UTF-16 (WriteConsoleW, whole lines or up to
// a flush, never part of a character), and the console's
// output code page is UTF-8 (the program's text), the one before coming
// back when the scope ends, also when a console control event (Ctrl-C,
// closing the console) ends the program meanwhile.
class byte_streams_scope {
public:
    byte_streams_scope();
    ~byte_streams_scope();
    byte_streams_scope(const byte_streams_scope&) = delete;
    byte_streams_scope& operator=(const byte_streams_scope&) = delete;
};
