#include "cli/cli_commands.h"

#include <algorithm>
#include <ostream>

#include "cli/cli_device.h"
#include "platform/text/text.h"

#ifndef ROVD_VERSION
#define ROVD_VERSION "0.1"
#endif

namespace {

const std::vector<cli_command>& table()
{
    static const std::vector<cli_command> t = {
        {"show", "rovd show SOURCE [--json]", "every named field of the settings and its value",
         "SOURCE is a .dev file, or a GSDML or ESI file made by the configuration tool (its settings backup\n"
         "block is read as the window's XML import reads it). One line per field: `name: value`.\n"
         "With --json: one object {\"source\": ..., \"fields\": [{\"name\", \"offset\", \"type\", \"width\", \"value\"}]}.\n",
         {"--json", "--password-file"}, run_show},
        {"diff", "rovd diff A B [--json]", "the fields in which two settings differ",
         "A and B are SOURCEs (see rovd help show). One line per differing field: `name: old -> new`.\n"
         "Exit status 0 when every field is equal, 1 when some differ, 2 on an error.\n"
         "With --json: {\"equal\": bool, \"differences\": [{\"name\", \"old\", \"new\"}]}.\n",
         {"--json", "--password-file"}, run_diff},
        {"set", "rovd set FILE.dev NAME=VALUE ... [-o OUT.dev] [--json]", "change named fields of a .dev file",
         "Each VALUE is stored with the rule the settings page applies to that field (rovd help fields).\n"
         "A refused value changes nothing: no file is written, and one line names the field and the reason.\n"
         "The result replaces FILE.dev (or is written to OUT.dev) through a temporary file and a rename.\n"
         "A value stored otherwise than written (a number's low bits, a cut text) is told on standard error.\n",
         {"-o", "--json"}, run_set},
        {"export", "rovd export gsdml|esi SOURCE [-o DIR] [--name NAME] [--json]",
         "write the GSDML or the ESI description (with its EEPROM image) of the settings",
         "The same documents, file names and refusals as the PROFINET-IO page's buttons. NAME is the page's\n"
         "description name (default: the device name, at most 31 characters). DIR defaults to the current\n"
         "folder. gsdml also saves the settings as <coded name>.dev, as the page does. The generation time\n"
         "is the current time, or SOURCE_DATE_EPOCH when set. Prints the files written, then checks them\n"
         "as rovd check does (exit status 1 when the check fails).\n",
         {"-o", "--name", "--json", "--password-file"}, run_export},
        {"check", "rovd check FILE ... [--json]", "check GSDML and ESI descriptions and EEPROM images",
         "XML files are validated against the public schemas (found through ROVD_SCHEMA_DIR, ../shared/schemas\n"
         "beside the source tree, or the installed copy) and checked for unique IDs and resolving references;\n"
         "a GSDML file for its input and output data per connection (at most 1440 bytes each) and its file\n"
         "name; an EEPROM image (.bin) as EtherCAT masters check one before writing it, and against its ESI\n"
         "(named on the command line or found beside it by name). One line per problem: `file: problem`.\n"
         "Exit status 1 when there is any.\n",
         {"--json"}, run_check},
        {"read", "rovd read ADDRESS -o FILE.dev [--json]", "read a device's settings into a .dev file",
         "ADDRESS is the device's IPv4 address (its command port 65333). The settings image is read as the\n"
         "window's read does (with the login when the device asks for a password) and written to FILE.dev\n"
         "through a temporary file and a rename. The status texts of the device go to standard error.\n",
         {"-o", "--json", "--password-file"}, run_read},
        {"write", "rovd write ADDRESS FILE.dev [--dry-run] [--yes] [--json]", "write a .dev file's settings to a device",
         "Reads the device first and prints the fields that would change, `name: device -> file`.\n"
         "--dry-run stops there. Without --yes it asks on the terminal and refuses when standard input is\n"
         "no terminal. Then it writes the image, reads it back and fails (exit status 1) unless the device\n"
         "now holds exactly the file's image. A device that holds it already is not written.\n",
         {"--dry-run", "--yes", "--json", "--password-file"}, run_write},
        {"apply", "rovd apply TEMPLATE.dev TARGETS.csv [--jobs N] [--dry-run] [--yes] [--json]",
         "set up many devices: one template, one CSV row of values per device",
         "TARGETS.csv has the header row `address` and then field names (rovd help fields), e.g.\n"
         "`address,basic.device_name,wan.ip_address`, and one row per device: its current address and its\n"
         "values. For each device: the template with the row's values set by the field rules (a refused\n"
         "value leaves that device out), read the device, print the changes (`ADDRESS name: old -> new`),\n"
         "write, read back and verify, as rovd write does; up to N devices at once (1 to 64, default 1).\n"
         "Without --yes it asks once on the terminal after the changes are printed. A table at the end\n"
         "has one line per device (result: written, unchanged, dry-run, not-written, refused or failed).\n"
         "Exit status 0 only when every device holds its new image (with --dry-run: every device was\n"
         "read and every value taken). The file is at most 1 MiB and 4096 devices.\n",
         {"--jobs", "--dry-run", "--yes", "--json", "--password-file"}, run_apply},
        {"patch", "rovd patch FOLDER LIST ADDRESS... [--jobs N] [--log DIR] [--json]",
         "upload a firmware patch to many devices, up to N at once",
         "FOLDER holds the patch files and LIST, the list file (one command a line, each ended by CR LF), as\n"
         "the patch dialog takes them. For each device: its firmware version is read, the list is run as\n"
         "the dialog's Update does (files copied from FOLDER only, shell lines, the restart at the end),\n"
         "then the version is read again; up to N devices at once (1 to 64, default 1). On a terminal one\n"
         "progress bar per running device and a total; otherwise one line per event on standard error.\n"
         "--log DIR writes one file per device (ADDRESS.log) with every line run and its result and the\n"
         "status texts, as the run goes. A table at the end has one line per device: address, result\n"
         "(ok, failed, unchecked: its version could not be read back, stopped), version before -> after,\n"
         "and the last status text. Ctrl-C stops every device and still prints the table. Exit status 0\n"
         "only when every device succeeded.\n",
         {"--jobs", "--log", "--json", "--password-file"}, run_patch},
    };
    return t;
}

const cli_command* find_command(const std::string& name)
{
    for (const cli_command& c : table())
        if (name == c.name)
            return &c;
    return nullptr;
}

void print_overview(std::ostream& out)
{
    out << "rovd: the settings of the devices, from the command line\n\nCommands:\n";
    for (const cli_command& c : table())
        out << "  " << c.usage << "\n      " << c.summary << "\n";
    out << "  rovd help [COMMAND|fields]\n      this text, a command's help, or the table of named fields\n"
        << "  rovd --version\n\n"
        << "Exit status: 0 success, 1 a difference, a failed check or a failed device, 2 a usage or input error.\n"
        << "Results go to standard output, messages to standard error. A SOURCE may be a device's IPv4\n"
        << "address. A device's password is read from --password-file FILE or ROVD_PASSWORD (on a terminal\n"
        << "it is asked for without echo), never from the command line. --lang en|zh chooses the language\n"
        << "of the messages (else LC_ALL, LC_MESSAGES, LANG; Chinese by default); results do not change.\n";
}

void print_help(const cli_command& c, std::ostream& out)
{
    out << "usage: " << c.usage << "\n" << c.summary << "\n\n" << c.help;
}

} // namespace

std::span<const cli_command> file_commands() { return table(); }

std::string json_quote(const std::string& s)
{
    std::string o = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': o += "\\\""; break;
        case '\\': o += "\\\\"; break;
        case '\n': o += "\\n"; break;
        case '\r': o += "\\r"; break;
        case '\t': o += "\\t"; break;
        default:
            if (c < 0x20)
                o += c_format("\\u%04x", c);
            else
                o += static_cast<char>(c);
        }
    }
    return o + "\"";
}

int usage_error(cli_io& io, const std::string& message)
{
    io.err << "rovd: " << message << "\n";
    return ROVD_EXIT_USAGE;
}

int rovd_main(const std::vector<std::string>& words, cli_io& io)
{
    install_device_sources();
    const cli_args a = parse_cli_args(words);
    if (!a.error.empty())
        return usage_error(io, a.error + " (rovd help)");
    if (a.version && a.command.empty()) {
        io.out << "rovd " << ROVD_VERSION << "\n";
        return ROVD_EXIT_OK;
    }
    if (a.command.empty()) {
        if (a.help) {
            print_overview(io.out);
            return ROVD_EXIT_OK;
        }
        print_overview(io.err);
        return ROVD_EXIT_USAGE;
    }
    if (a.command == "help") {
        if (a.operands.empty()) {
            print_overview(io.out);
            return ROVD_EXIT_OK;
        }
        if (a.operands.size() == 1 && a.operands[0] == "fields") {
            print_field_table(io, a.json);
            return ROVD_EXIT_OK;
        }
        const cli_command* c = a.operands.size() == 1 ? find_command(a.operands[0]) : nullptr;
        if (!c)
            return usage_error(io, "no command " + a.operands[0] + " (rovd help)");
        print_help(*c, io.out);
        return ROVD_EXIT_OK;
    }
    const cli_command* c = find_command(a.command);
    if (!c)
        return usage_error(io, "no command " + a.command + " (rovd help)");
    if (a.help) {
        print_help(*c, io.out);
        return ROVD_EXIT_OK;
    }
    for (const std::string& o : a.options_seen)
        if (std::find(c->options.begin(), c->options.end(), o) == c->options.end())
            return usage_error(io, "rovd " + a.command + " takes no " + o + " (usage: " + c->usage + ")");
    return c->run(a, io);
}
