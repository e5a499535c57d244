// The command line of `rovd`: the command, its operands and the options
// every command shares. Each command says which options it takes; one it
// does not take is a usage error (exit status 2), never ignored.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/field_rules.h"

// Exit statuses of every command.
constexpr int ROVD_EXIT_OK = 0;
constexpr int ROVD_EXIT_FAILED = 1; // a difference, a failed check, a failed device
constexpr int ROVD_EXIT_USAGE = 2;  // a usage or input error

struct cli_args {
    std::string command;
    std::vector<std::string> operands;
    bool json = false;
    bool help = false;
    bool version = false;
    std::optional<std::string> output;        // -o PATH
    std::optional<std::string> name;          // --name NAME
    std::optional<std::string> password_file; // --password-file FILE
    bool dry_run = false;                     // --dry-run
    bool as_page = false;                     // --as-page (set, apply): values read as the settings page reads them
    bool yes = false;                         // --yes
    std::optional<std::string> jobs;          // --jobs N
    std::optional<std::string> lang;          // --lang en|zh (every command takes it)
    std::optional<std::string> adapter;       // --adapter ADDRESS (search)
    bool assign = false;                      // --assign (search)
    std::optional<std::string> port;          // --port N (listen)
    std::optional<std::string> for_seconds;   // --for SECONDS (listen)
    std::optional<std::string> then;          // --then COMMAND (listen)
    bool search = false;                      // --search (inventory)
    std::optional<std::string> targets;       // --targets FILE.csv (inventory)
    bool csv = false;                         // --csv (inventory)
    std::optional<std::string> log_dir;       // --log DIR (patch)
    std::optional<std::string> report_dir;    // --report DIR (iocheck)
    std::optional<std::string> new_password_file; // --new-password-file FILE (passwd)
    std::optional<std::string> print;         // --print WHAT (console)
    bool no_validate = false;                 // --no-validate (check, export)
    bool validate = false;                    // --validate (export): validation required
    std::optional<std::string> mac;           // --mac MAC (site replace)
    bool update_plan = false;                 // --update-plan (site replace)
    bool devices = false;                     // --devices (site verify)
    std::vector<std::string> options_seen;    // the option names given, for the command's own check
    std::string error;                        // a usage error found while parsing
};

// How set and apply read a field's value: strictly, unless --as-page.
field_reading value_reading(const cli_args& a);

// Whether the option (e.g. "--jobs") takes a value after it.
bool option_takes_value(const std::string& name);

// Parses the words after the program name. "--" ends the options.
cli_args parse_cli_args(const std::vector<std::string>& words);

// The answer to a device's login question, from --password-file FILE (its
// first line, at most 64 bytes) or else the environment variable
// ROVD_PASSWORD. Nothing when neither is given; *error says why a given
// source could not be read. The device commands ask for it when a device
// asks for a password; a password is never taken from the command line.
std::optional<std::string> cli_password(const cli_args& args, std::string* error);

// The first line of a password file (--password-file, --new-password-file).
// A file that its group or others may read or write is refused, as ssh
// refuses such a key: *error says so and how to mend it (chmod 600).
bool read_password_file(const std::string& file, std::string* line, std::string* error);

// Whether the password files named (--password-file, --new-password-file)
// can be used, as the command starts: a file others may read, one that
// cannot be read or a password too long is found before any device is
// contacted, not once per device when it asks. *error says why not.
bool password_files_usable(const cli_args& args, std::string* error);
