/*
 * Turns the words after the program name into a cli_args record and reads the device passwords
 * from a file or the environment. The OPTIONS table, which marks each option as taking a value or
 * not, drives parse_cli_args. An unknown option, a missing or extra value, or a word starting with
 * "--password" stops parsing with the message in the record's error. The password helpers check
 * who may read a file before reading it, keep only its first line and wipe the buffers they used.
 * password_files_usable runs the same checks once, before any command uses the passwords.
 */
#include "cli/cli_args.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "ops/password_text.h"
#include "platform/files/files.h"
#include "platform/files/secret_file.h"
#include "platform/term/program_start.h"
#include "platform/text/text.h"

namespace {

// A password is at most the image's 32-byte field; a longer first line in
// a password file is refused rather than cut.
constexpr size_t PASSWORD_MAX_BYTES = 64;

// One accepted option: its exact spelling and whether it consumes a value, either the next word or
// the part after "=".
struct option_spec {
    const char* name;
    bool takes_value;
};
// Every option that parse_cli_args accepts; "-h" is recorded as "--help". find_option searches
// this table in order, so a name listed twice would only ever match its first entry.
constexpr option_spec OPTIONS[] = {
    {"--json", false}, {"--help", false}, {"-h", false},        {"--version", false},
    {"-o", true},      {"--name", true},  {"--password-file", true},
    {"--dry-run", false}, {"--yes", false}, {"--jobs", true}, {"--lang", true},
    {"--adapter", true},  {"--assign", false}, {"--port", true}, {"--for", true},
    {"--then", true},     {"--search", false}, {"--targets", true}, {"--csv", false},
    {"--log", true},      {"--new-password-file", true}, {"--print", true}, {"--as-page", false},
    {"--no-validate", false}, {"--validate", false}, {"--mac", true}, {"--update-plan", false}, {"--report", true},
    {"--devices", false},
};

// Exact, case-sensitive match with no abbreviations: "--jo" and "--JSON" both give nullptr.
const option_spec* find_option(const std::string& word)
{
    for (const option_spec& o : OPTIONS)
        if (word == o.name)
            return &o;
    return nullptr;
}

} // namespace

// False both for flags and for names that are not in OPTIONS at all.
bool option_takes_value(const std::string& name)
{
    const option_spec* o = find_option(name);
    return o && o->takes_value;
}

field_reading value_reading(const cli_args& a) { return a.as_page ? field_reading::page : field_reading::strict; }

cli_args parse_cli_args(const std::vector<std::string>& words)
{
    cli_args a;
    bool options_done = false;
    // Each word is one of three things: the "--" marker, an operand (the first one before "--"
    // becomes the command), or an option, which may consume the following word.
    for (size_t i = 0; i < words.size(); ++i) {
        std::string w = words[i];
        std::string value;
        bool has_inline = false;
        // Only "--" words are split, at the first '=': "--name=a=b" gives "--name" with value
        // "a=b". A word such as "-o=x" is not split and is then reported as an unknown option.
        if (!options_done && w.rfind("--", 0) == 0 && w.find('=') != std::string::npos) {
            value = w.substr(w.find('=') + 1);
            w = w.substr(0, w.find('='));
            has_inline = true;
        }
        // The marker counts once: after it every word, a second "--" too, is an operand and is
        // never split at '='.
        if (!options_done && w == "--") {
            options_done = true;
            continue;
        }
        // A word that does not start with '-', the single "-", an empty word, or any word after
        // "--" is an operand. The command is taken only before "--": "rovd -- show" leaves the
        // command empty and makes "show" an operand.
        if (options_done || w.empty() || w[0] != '-' || w == "-") {
            if (a.command.empty() && !options_done && a.operands.empty())
                a.command = words[i];
            else
                a.operands.push_back(words[i]);
            continue;
        }
        // Any other "--password..." spelling, such as "--password=x", stops parsing with this
        // message rather than "unknown option". The inline value has already been cut off, so
        // "--password-file=F" still passes.
        if (w.rfind("--password", 0) == 0 && w != "--password-file") {
            a.error = "a password is never given on the command line: use --password-file FILE or ROVD_PASSWORD";
            return a;
        }
        const option_spec* o = find_option(w);
        if (!o) {
            a.error = "unknown option " + w;
            return a;
        }
        // The next word is taken even if it starts with '-': "--name -x" sets the name to "-x".
        if (o->takes_value && !has_inline) {
            if (i + 1 >= words.size()) {
                a.error = std::string("option ") + o->name + " needs a value";
                return a;
            }
            value = words[++i];
        } else if (!o->takes_value && has_inline) {
            a.error = std::string("option ") + o->name + " takes no value";
            return a;
        }
        const std::string n = o->name;
        // --lang is never added to options_seen, so rovd_main's per-command option check never
        // refuses it.
        if (n == "--lang") {
            // The display language is for every command alike.
            a.lang = value;
            continue;
        }
        // Repeats are kept in options_seen, and a repeated value option keeps its last value.
        a.options_seen.push_back(n == "-h" ? "--help" : n);
        if (n == "--json")
            a.json = true;
        else if (n == "--help" || n == "-h")
            a.help = true;
        else if (n == "--version")
            a.version = true;
        else if (n == "-o")
            a.output = value;
        else if (n == "--name")
            a.name = value;
        else if (n == "--password-file")
            a.password_file = value;
        else if (n == "--dry-run")
            a.dry_run = true;
        else if (n == "--as-page")
            a.as_page = true;
        else if (n == "--yes")
            a.yes = true;
        else if (n == "--jobs")
            a.jobs = value;
        else if (n == "--adapter")
            a.adapter = value;
        else if (n == "--assign")
            a.assign = true;
        else if (n == "--port")
            a.port = value;
        else if (n == "--mac")
            a.mac = value;
        else if (n == "--update-plan")
            a.update_plan = true;
        else if (n == "--devices")
            a.devices = true;
        else if (n == "--for")
            a.for_seconds = value;
        else if (n == "--then")
            a.then = value;
        else if (n == "--search")
            a.search = true;
        else if (n == "--targets")
            a.targets = value;
        else if (n == "--csv")
            a.csv = true;
        else if (n == "--no-validate")
            a.no_validate = true;
        else if (n == "--validate")
            a.validate = true;
        else if (n == "--log")
            a.log_dir = value;
        else if (n == "--report")
            a.report_dir = value;
        else if (n == "--new-password-file")
            a.new_password_file = value;
        else if (n == "--print")
            a.print = value;
    }
    return a;
}

// The readers check comes first so that a file others may read is refused without its contents
// ever being loaded. If looked is false, the check could not be done, and the file is treated as
// unreadable.
bool read_password_file(const std::string& file, std::string* line, std::string* error)
{
    // As ssh with a private key: a password others may read is refused
    // before it is read.
    const std::filesystem::path path = utf8_path(file);
    const secret_file_readers readers = secret_file_readers_of(path, file);
    if (readers.looked && readers.others) {
        *error = "the password file " + file + " may be read by others (" + readers.how + "): make it the owner's alone with " +
                 readers.remedy;
        return false;
    }
    std::string text;
    // At most 4096 bytes are read; anything longer fails here as unreadable.
    if (!readers.looked || !read_file_bytes(path, &text, 4096)) {
        *error = "cannot read the password file " + file;
        wipe_string(text);
        return false;
    }
    // The line runs up to the first CR or LF. With no line end the whole text is kept, and an
    // empty file gives an empty password, which still counts as success.
    line->assign(text, 0, text.find_first_of("\r\n"));
    wipe_string(text);
    return true;
}

// --password-file takes precedence over ROVD_PASSWORD. When neither is present the result is
// nullopt with *error left untouched; a file that fails sets *error.
std::optional<std::string> cli_password(const cli_args& args, std::string* error)
{
    std::string text;
    if (args.password_file) {
        if (!read_password_file(*args.password_file, &text, error))
            return std::nullopt;
    } else if (!environment_utf8("ROVD_PASSWORD", &text)) {
        return std::nullopt;
    }
    // The limit is in bytes, so a password of exactly 64 bytes is accepted.
    if (text.size() > PASSWORD_MAX_BYTES) {
        *error = "the password is longer than 64 bytes";
        return std::nullopt;
    }
    return text;
}

// This only proves the files work: every password it reads is wiped straight away, and the
// commands read them again when a device asks.
bool password_files_usable(const cli_args& args, std::string* error)
{
    // The environment variable is not checked here, only a named file. The 64-byte limit applies
    // to the old password alone, because the new-password file is only read.
    if (args.password_file) {
        std::optional<std::string> p = cli_password(args, error);
        if (!p)
            return false;
        wipe_string(*p);
    }
    if (args.new_password_file) {
        std::string line;
        const bool ok = read_password_file(*args.new_password_file, &line, error);
        wipe_string(line);
        if (!ok)
            return false;
    }
    return true;
}
