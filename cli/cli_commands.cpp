/*
 * Holds the table of commands and dispatches a command line to one of them. Each entry carries the
 * command's name, usage line, summary, help text, the options it accepts and the function that
 * runs it. rovd_main first handles two hidden words (__complete for shell completion, __man for
 * the manual page), then parses the words. It handles --version, help and a bare invocation
 * itself; only then does it check the given options against the chosen command's list and test the
 * named password files before calling the command's run function. The same file provides the JSON
 * string quoting the commands use, which escapes control characters and replaces bytes that are
 * not UTF-8. ROVD_VERSION must be defined by the build, or compilation stops.
 */
#include "cli/cli_commands.h"

#include <algorithm>
#include <ostream>

#include "cli/cli_complete.h"
#include "cli/cli_device.h"
#include "cli/cli_inventory.h"
#include "cli/cli_search.h"
#include "cli/cli_text.h"
#include "platform/text/text.h"

#ifndef ROVD_VERSION
#error "ROVD_VERSION comes from the project version (CMakeLists.txt)"
#endif

namespace {

// Built once on the first call (a function-local static), so file_commands can hand out a span
// that stays valid for the rest of the program.
const std::vector<cli_command>& table()
{
    // The order of the entries is the order print_overview lists them in. Each entry's option list
    // is the complete set rovd_main allows for that command: giving any option outside it, for
    // example --jobs to show, is a usage error before the command runs. --lang appears in no list
    // because the parser never records it. "help" has no entry because rovd_main answers it
    // itself.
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
        {"set", "rovd set FILE.dev NAME=VALUE ... [-o OUT.dev] [--as-page] [--json]", "change named fields of a .dev file",
         "Each VALUE is stored with the rule the settings page applies to that field (rovd help fields), read\n"
         "strictly: a number outside the field's range, an IPv4 number over 255, a MAC that is not six pairs of\n"
         "hex digits (00:11:22:33:44:55), a filter that is not sixteen <n> of 0 to 255 and a text longer than\n"
         "its field are refused. --as-page reads the values as the settings page's cells do instead (a number\n"
         "keeps its low bits, a text is cut, what follows a MAC or the sixteenth filter entry is not read);\n"
         "a value stored otherwise than written is then told on standard error.\n"
         "A refused value changes nothing: no file is written, and one line names the field and the reason.\n"
         "The result replaces FILE.dev (or is written to OUT.dev) through a temporary file and a rename; a\n"
         "replaced file keeps its mode and owner, a new one is made readable by its owner alone (mode 600).\n",
         {"-o", "--json", "--as-page"}, run_set},
        {"export", "rovd export gsdml|esi SOURCE [-o DIR] [--name NAME] [--validate|--no-validate] [--json]",
         "write the GSDML or the ESI description (with its EEPROM image) of the settings",
         "The same documents, file names and refusals as the PROFINET-IO page's buttons. NAME is the page's\n"
         "description name (default: the device name, at most 31 characters). DIR defaults to the current\n"
         "folder. gsdml also saves the settings as <coded name>.dev, as the page does. The generation time\n"
         "is the current time, or SOURCE_DATE_EPOCH when set. Prints the files written, then checks them\n"
         "as rovd check does (exit status 1 when the check fails, 2 when it could not check them). Where no\n"
         "schemas are found (rovd help check) the files are checked without them and standard error says\n"
         "they were not validated (with --json: \"validated\": false); --validate makes that exit status 2.\n"
         "With --json: {\"written\": [...], \"problems\": [{\"file\", \"problem\"}], \"validated\": bool}.\n",
         {"-o", "--name", "--validate", "--no-validate", "--json", "--password-file"}, run_export},
        {"check", "rovd check FILE ... [--no-validate] [--json]", "check GSDML and ESI descriptions and EEPROM images",
         "XML files (UTF-8 or UTF-16) are validated against the public schemas (found through ROVD_SCHEMA_DIR,\n"
         "else the installed copy in /usr/share/rovd/schemas, else ../shared/schemas beside the source tree)\n"
         "and checked for unique IDs and resolving references; a GSDML file for its input and output data per\n"
         "connection (at most 1440 bytes each) and its file name; an EEPROM image (.bin) as EtherCAT masters\n"
         "check one before writing it, and against its ESI (named on the command line or found beside it by\n"
         "name); a .dev file for the signature of a settings file. --no-validate checks without the schemas.\n"
         "One line per problem: `file: problem`; on standard error what each file was checked as.\n"
         "Exit status 1 when there is a problem; 2 when a file could not be checked: unreadable, of no kind\n"
         "named here, too large, or its schema not found (a GSDML file's version picks its schema).\n",
         {"--no-validate", "--json"}, run_check},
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
        {"apply", "rovd apply TEMPLATE.dev TARGETS.csv [--jobs N] [--dry-run] [--yes] [--as-page] [--json]",
         "set up many devices: one template, one CSV row of values per device",
         "TARGETS.csv has the header row `address` and then field names (rovd help fields), e.g.\n"
         "`address,basic.device_name,wan.ip_address`, and one row per device: its current address and its\n"
         "values. For each device: the template with the row's values set by the field rules, read strictly\n"
         "as rovd set reads them, or with --as-page as the page does (a refused value leaves that device\n"
         "out); read the device, print the changes (`ADDRESS name: old -> new`),\n"
         "write, read back and verify, as rovd write does; up to N devices at once (1 to 64, default 1).\n"
         "Without --yes it asks once on the terminal after the changes are printed. A table at the end\n"
         "has one line per device (result: written, unchanged, dry-run, not-written, refused or failed).\n"
         "Exit status 0 only when every device holds its new image (with --dry-run: every device was\n"
         "read and every value taken). The file is at most 1 MiB and 4096 devices.\n",
         {"--jobs", "--dry-run", "--yes", "--json", "--password-file", "--as-page"}, run_apply},
        {"search", "rovd search [--adapter ADDRESS] [--assign] [--yes] [--json]",
         "find the devices on the local networks, as the window's Search does",
         "The search request goes out from every adapter address 40 times, 100 ms apart (with --adapter,\n"
         "from that adapter alone), and every device that answers is listed once: `MAC  address  name`\n"
         "(a device without a name shows its MAC). --assign first sends the address assignment on the\n"
         "adapter of --adapter, as the window does when one adapter is chosen: devices on their factory\n"
         "address take the adapter's address plus one. It asks with the window's warning on the terminal,\n"
         "or takes --yes; without either it refuses and sends nothing.\n"
         "With --json: an array of {\"mac\", \"address\", \"name\"}.\n",
         {"--adapter", "--assign", "--yes", "--json"}, run_search},
        {"inventory", "rovd inventory ADDRESS... | --search | --targets FILE.csv [--jobs N] [--csv|--json]",
         "what each device is: MAC, address, name, firmware version, device type, settings CRC",
         "The devices are named by address, found by a search (rovd help search) or taken from the address\n"
         "column of a targets file (rovd help apply; its other columns are not read). Each device's settings\n"
         "are read and its firmware version, up to N devices at once (1 to 64, default 8), each within its\n"
         "own time limits. One row per device in the order given: the device type is the PROFINET-IO page's\n"
         "text for it, the CRC is the CRC-16/MODBUS of the 6618-byte settings image (4 hex digits; devices\n"
         "with the same settings show the same CRC). A device named by address shows the MAC of the\n"
         "kernel's neighbour table (/proc/net/arp), or - (empty in --csv, null in --json) when it has none.\n"
         "A device that fails is a row with the status text that says why. Exit status 0 only when every\n"
         "device was read (a search that finds none is a failure too). --csv: a header row and one row per\n"
         "device; --json: {\"ok\", \"devices\": [...]}. Both give the status text in the run's language and,\n"
         "beside it, its code (status_code: read_ok, read_failed, login_refused, ...), the same in every one.\n",
         {"--search", "--targets", "--jobs", "--csv", "--json", "--password-file"}, run_inventory},
        {"version", "rovd version ADDRESS... [--jobs N] [--json]", "the firmware version of each device",
         "Reads each device's firmware version as the window's version command does (with the login when\n"
         "the device asks for a password), up to N devices at once (1 to 64, default 8). One line per device:\n"
         "`address mac result version`, a failure with its cause (a refused login, else the operation's status\n"
         "text). Exit status 0 only when every device answered. With --json: {\"ok\", \"devices\":\n"
         "[{\"address\", \"mac\", \"ok\", \"version\" or \"status\"}]}.\n",
         {"--jobs", "--json", "--password-file"}, run_version},
        {"reboot", "rovd reboot ADDRESS... [--yes] [--jobs N] [--json]", "restart devices",
         "Sends each device the restart command of the window's reboot, up to N at once (1 to 64, default 8).\n"
         "Without --yes it asks once on the terminal and refuses, before any device is contacted, when\n"
         "standard input is no terminal. One line per device: `address mac result status` (result restarted\n"
         "or failed). Exit status 0 only when every device confirmed the restart.\n",
         {"--yes", "--jobs", "--json", "--password-file"}, run_reboot},
        {"passwd", "rovd passwd ADDRESS [--new-password-file FILE] [--json]", "change a device's password",
         "The old password comes from --password-file FILE or ROVD_PASSWORD (or is asked for on a terminal;\n"
         "with none of these it is empty, as a device without a password takes it); the new one from the\n"
         "first line of --new-password-file FILE, or typed twice on the terminal without echo (refused when\n"
         "the two differ). Never from the command line. The new one is 1 to 31 bytes, the device's field.\n"
         "The change goes on a fresh connection to ADDRESS, where the device checks the old password; its\n"
         "status text goes to standard error. Exit status 0 only when the device took it.\n",
         {"--new-password-file", "--json", "--password-file"}, run_passwd},
        {"listen", "rovd listen [--port 55555] [--for SECONDS] [--json] [--then inventory|version|console]",
         "the server for devices that connect in",
         "Listens on every address on TCP PORT (default 55555) as the window's server does and asks each device\n"
         "that connects who it is. One line when a device has said who it is, `mac address name`, and one\n"
         "when it goes, `mac gone` (with --json one object per line, {\"event\": \"connected\"|\"gone\", ...}).\n"
         "Runs until SECONDS have passed (1 to 604800), or Ctrl-C or SIGTERM. With --then the kept connections\n"
         "then go to that command in the same run (inventory and version: every device, as those commands\n"
         "do; console: the first device that connected in, in its remote mode, as rovd console does), and\n"
         "are closed afterwards. Exit status 1 when the server could not listen, else that of the command.\n",
         {"--port", "--for", "--then", "--json", "--jobs", "--csv", "--print", "--password-file"}, run_listen},
        {"console", "rovd console ADDRESS [--print ethernet|arp|modbus-on|modbus-off]",
         "the debug console of a device on the terminal",
         "Opens the device's debug console (TCP port 8023) as the console window does: the device's text goes\n"
         "to standard output with CR LF line ends, each line of standard input goes to the device with CR LF\n"
         "(a line of more than 510 bytes is not sent). Ends at the end of input or on Ctrl-C, after showing\n"
         "what the device still says (until it is quiet for 0.5 s, at most 3 s). --print sends that one of\n"
         "the window's four print commands instead of reading standard input. Exit status 1 when the console\n"
         "cannot be opened, a send fails or the device closes it.\n",
         {"--print"}, run_console},
        {"patch", "rovd patch FOLDER LIST ADDRESS... [--jobs N] [--log DIR] [--json]",
         "upload a firmware patch to many devices, up to N at once",
         "FOLDER holds the patch files and LIST, the list file (one command a line, each ended by CR LF), as\n"
         "the patch dialog takes them: LIST is a name in FOLDER or a path to a file inside it (patch/list.txt;\n"
         "one that leads outside FOLDER, through a link too, is refused). For each device: its firmware version is read, the list is run as\n"
         "the dialog's Update does (files copied from FOLDER only, shell lines, the restart at the end),\n"
         "then the version is read again; up to N devices at once (1 to 64, default 1). On a terminal one\n"
         "progress bar per running device and a total; otherwise one line per event on standard error.\n"
         "--log DIR writes one file per device (ADDRESS.log) with every line run and its result and the\n"
         "status texts, as the run goes. A table at the end has one line per device: address, result\n"
         "(ok, failed, unchecked: its version could not be read back, stopped), version before -> after,\n"
         "and the last status text. Ctrl-C stops every device and still prints the table. Exit status 0\n"
         "only when every device succeeded.\n",
         {"--jobs", "--log", "--json", "--password-file"}, run_patch},
        {"site",
         "rovd site survey|commission PLAN [--jobs N] [--json] [--search [--adapter A]] [--dry-run] [--yes] | "
         "rovd site replace PLAN ROLE [--mac NEW] [--adapter A] [--yes] [--update-plan] | "
         "rovd site verify RECORD [--devices [--search [--adapter A]]] [--json]",
         "a site's plan: what is found against it, and every role brought to it",
         "PLAN is a CSV file in the format of rovd apply's targets (or a folder holding plan.csv) with the\n"
         "columns role (unique, a file-name component), mac (optional: the unit commissioned there),\n"
         "template (a .dev file in the plan's folder; default template.dev), firmware (the version text\n"
         "wanted), patch (a patch list in the plan's folder; its folder is the patch folder, as rovd patch\n"
         "takes them) and iocheck (a loopback check plan); every other column after address is a field.\n"
         "Every path must resolve inside the plan's folder, links followed. A plan with any problem (a\n"
         "role, MAC or address named twice, an unknown column, a refused value, a missing file, a path\n"
         "outside the folder, a template that is not a .dev file) is refused whole, each problem named by\n"
         "line and column, before any device is touched (exit status 2).\n"
         "survey reads every role's address (with --search also every device that answers a search) and\n"
         "says per role: as planned, settings differ, firmware differs, missing, replaced (another MAC at\n"
         "the role's address; blank when it holds factory settings), moved (the role's MAC at another\n"
         "address), login refused; and per device found that no role names: not in the plan. Exit status\n"
         "0 only when every role is as planned.\n"
         "commission surveys, then brings each role to the plan, up to N at once (1 to 64, default 8): the\n"
         "firmware where it differs (the patch, then the version read again), then the settings (written,\n"
         "read back and verified as rovd write does), then the loopback check. A moved role's unit gets its\n"
         "role's settings where it answers, which must give it the role's address (wan.ip_address), then\n"
         "is restarted to take that address and read there again (step address), before its loopback\n"
         "check: only where no unit answers at that address, or the one there moves away in the same run\n"
         "(units that swap addresses restart together). A role's failure stops that\n"
         "role alone. --dry-run prints what it would do; without --yes it asks on the terminal and refuses\n"
         "when standard input is none. Ctrl-C or SIGTERM: no new step begins, the steps under way end,\n"
         "the table says what was and was not done, exit status 1.\n"
         "replace gives ROLE to a new unit: the one at the role's address when it holds the factory settings\n"
         "(or shows the MAC of --mac), else the unit with --mac NEW that a search from --adapter finds, given\n"
         "the role's address by the search's address assignment (the adapter's address plus one, as the\n"
         "window's Search on one adapter assigns it); then it is commissioned as the role. --update-plan\n"
         "writes its MAC into the role's mac cell, every other byte of the plan as it was. Without --yes it\n"
         "asks on the terminal and refuses when standard input is none.\n"
         "With --json: {\"ok\", \"roles\": [...], \"unplanned\": [...]}, each with its steps.\n"
         "Every commission and replace run (a dry run and a stopped one too, marked so) writes a record\n"
         "into the plan folder's records/, never over an earlier one: per role the plan row, the unit's\n"
         "MAC, address, type, firmware and settings CRC before and after, the fields changed, each step\n"
         "with the time it began (UTC), the loopback check's verdict per channel with its report (the CSV\n"
         "and PDF rovd iocheck --report writes, left in records/ too), the outcome; the devices that answer\n"
         "and no role names; for the run the plan's SHA-256, the program, the host, the times (UTC), the\n"
         "counts; and SHA-256 digests over its own content.\n"
         "verify takes a record's digests again and names each entry that no longer matches (exit status\n"
         "1). The digests show that the file was changed, not by whom: anyone can compute them again.\n"
         "With --devices it also reads every role's unit now and lists each whose MAC, firmware or\n"
         "settings CRC is not what the record says: the devices' own state is what an edit of the file\n"
         "cannot change. A unit's MAC comes from the neighbour table, or with --search from its answer\n"
         "to a search; a unit whose MAC neither gives is checked without it.\n",
         {"--jobs", "--json", "--search", "--adapter", "--dry-run", "--yes", "--password-file", "--mac", "--update-plan",
          "--devices"},
         run_site},
        {"iocheck", "rovd iocheck ADDRESS PLAN [--report DIR] [--json]",
         "the loopback I/O check of a test station's module, without a window",
         "ADDRESS is the module's IPv4 address (its module port 65528). PLAN is a file holding the check's\n"
         "plan as the bench monitor's check window takes it: wires `Q01>DI01 AQ01>CH01 ...` (separated by\n"
         "spaces, commas, semicolons or line ends) and optionally `settle=MS` (0 to 10000, default 500; a\n"
         "step's deadline is 2500 ms, or 100 ms past the settle time when that is later). Analog outputs are\n"
         "driven over 0~10V with a tolerance of 0.05. The module's info is asked first; a plan that names a\n"
         "channel the module has not is refused before anything is set. Then the steps run as in the window:\n"
         "a walking one and a walking zero over the digital wires, every analog wire at each test point, each\n"
         "judged by the frames that arrive after the settle time. One line per judged step goes to standard\n"
         "error; at the end one line per input (pass, fail or not tested) and the verdict. Every way the run\n"
         "ends (its end, Ctrl-C, termination, a lost connection) sets every output of the plan back to 0\n"
         "first, and says whether the module took that. --report DIR writes the report as the window does\n"
         "(io_check_<date>_<time>.csv and .pdf) into the existing folder DIR. Exit status 0 when every check\n"
         "passed, 1 when one failed, the run was stopped or the module could not be reached, 2 on a usage or\n"
         "plan error.\n"
         "With --json: {\"address\", \"module\", \"plan\", \"verdict\", \"end\", \"steps_complete\", \"steps_total\",\n"
         "\"outputs_zeroed\", \"channels\": [{\"input\", \"output\", \"result\", \"seen_min\", \"seen_max\", \"failed_steps\"}],\n"
         "\"report\": {\"csv\", \"pdf\"}}.\n",
         {"--report", "--json"}, run_iocheck},
    };
    return t;
}

// Linear search for an exact name; the first match wins, and nullptr means the command is unknown.
// "help" and "__complete" are not in the table, so they are never found here.
const cli_command* find_command(const std::string& name)
{
    for (const cli_command& c : table())
        if (name == c.name)
            return &c;
    return nullptr;
}

// Listed in the overview only: these have no run function, because rovd_main handles help and
// --version before it looks up a command.
constexpr cli_builtin BUILTINS[] = {
    {"rovd help [COMMAND|fields]", "the list of commands, a command's help, or the table of named fields"},
    {"rovd --version", "the version of rovd"},
};

// Each command takes two lines, its usage and then its summary indented below it. rovd_main sends
// this to standard output when help is asked for, and to standard error when no command is given.
void print_overview(std::ostream& out)
{
    out << "rovd: the settings of the devices, from the command line\n\nCommands:\n";
    for (const cli_command& c : table())
        out << "  " << c.usage << "\n      " << c.summary << "\n";
    for (const cli_builtin& b : BUILTINS)
        out << "  " << b.usage << "\n      " << b.summary << "\n";
    out << "\n"
        << "Exit status: 0 success, 1 a difference, a failed check or a failed device, 2 a usage or input error.\n"
        << "Results go to standard output, messages to standard error. A SOURCE may be a device's IPv4\n"
        << "address. A device's password is read from --password-file FILE or ROVD_PASSWORD (on a terminal\n"
        << "it is asked for without echo), never from the command line. --lang en|zh chooses the language\n"
        << "of the messages (else LC_ALL, LC_MESSAGES, LANG; English unless one asks for Chinese); results\n"
        << "do not change.\n";
}

// The command's help string carries its own line ends, so nothing is added after it.
void print_help(const cli_command& c, std::ostream& out)
{
    out << "usage: " << c.usage << "\n" << c.summary << "\n\n" << c.help;
}

} // namespace

std::span<const cli_command> file_commands() { return table(); }

std::span<const cli_builtin> builtin_commands() { return BUILTINS; }

std::string json_quote(std::string_view s)
{
    std::string o = "\"";
    // Only a lower bound: escapes make the result longer than this, and the string grows as
    // needed.
    o.reserve(s.size() + 2);
    for (size_t i = 0; i < s.size();) {
        uint32_t cp = 0;
        const size_t n = utf8_char_at(s, i, &cp);
        if (n == 0) {
            // Not UTF-8: the replacement character stands for the byte (the
            // bytes themselves go in a "_raw" member, see json_text_member).
            o += "\\ufffd";
            ++i;
            continue;
        }
        switch (cp) {
        case '"': o += "\\\""; break;
        case '\\': o += "\\\\"; break;
        case '\n': o += "\\n"; break;
        case '\r': o += "\\r"; break;
        case '\t': o += "\\t"; break;
        default:
            if (cp < 0x20)
                o += c_format("\\u%04x", static_cast<unsigned>(cp));
            else
                o.append(s.substr(i, n));
        }
        i += n;
    }
    return o + "\"";
}

// True for the empty string. It uses the same decoding as json_quote, so it is true exactly when
// json_quote replaces nothing.
bool is_utf8(std::string_view s)
{
    uint32_t cp = 0;
    for (size_t i = 0; i < s.size();) {
        const size_t n = utf8_char_at(s, i, &cp);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string json_text_member(std::string_view key, std::string_view text)
{
    std::string o = json_quote(key) + ": " + json_quote(text);
    if (is_utf8(text))
        return o;
    static constexpr char HEX[] = "0123456789abcdef";
    std::string hex;
    for (const char c : text) {
        hex += HEX[static_cast<unsigned char>(c) >> 4];
        hex += HEX[static_cast<unsigned char>(c) & 15];
    }
    return o + ", " + json_quote(std::string(key) + "_raw") + ": " + json_quote(hex);
}

// Always returns the usage exit status, so callers can write "return usage_error(...)".
int usage_error(cli_io& io, const std::string& message)
{
    // Usage errors name what they were given, file names among it: shown
    // escaped as file names are.
    io.err << "rovd: " << escaped_path(message) << "\n";
    return ROVD_EXIT_USAGE;
}

// The order of the checks decides which request wins. The hidden words come first, then parse
// errors, then --version without a command, a bare invocation, "help", an unknown command, --help,
// option membership and the password files, and only then the command itself.
int rovd_main(const std::vector<std::string>& words, cli_io& io)
{
    // The shell's completion asks with the line typed so far (not a
    // command of its own: no help text names it).
    if (words.size() == 2 && words[0] == "__complete") {
        io.out << completion_text(complete_line(words[1]));
        return ROVD_EXIT_OK;
    }
    // The build writes the manual page with it (not a command either).
    if (words.size() == 1 && words[0] == "__man") {
        print_man_page(io.out);
        // Fails with status 1 when writing the page to standard output did not succeed.
        return io.out.good() ? ROVD_EXIT_OK : ROVD_EXIT_FAILED;
    }
    // A parse error beats everything else, --help included: "rovd show --bogus --help" is a usage
    // error.
    const cli_args a = parse_cli_args(words);
    if (!a.error.empty())
        return usage_error(io, a.error + " (rovd help)");
    // --version counts only without a command. "rovd show --version" goes on, and since --version
    // is in no command's list it becomes a usage error unless --help is also given.
    if (a.version && a.command.empty()) {
        io.out << "rovd " << ROVD_VERSION << "\n";
        return ROVD_EXIT_OK;
    }
    // With no command, --help prints the overview to standard output with status 0. Without --help
    // the overview goes to standard error with the usage status.
    if (a.command.empty()) {
        if (a.help) {
            print_overview(io.out);
            return ROVD_EXIT_OK;
        }
        print_overview(io.err);
        return ROVD_EXIT_USAGE;
    }
    // Options given with "help" are not checked against any list. --json is passed on to the field
    // table, and the rest are ignored.
    if (a.command == "help") {
        if (a.operands.empty()) {
            print_overview(io.out);
            return ROVD_EXIT_OK;
        }
        if (a.operands.size() == 1 && a.operands[0] == "fields") {
            print_field_table(io, a.json);
            return ROVD_EXIT_OK;
        }
        // More than one operand is never looked up, so "rovd help show diff" is also reported as
        // no command.
        const cli_command* c = a.operands.size() == 1 ? find_command(a.operands[0]) : nullptr;
        if (!c)
            return usage_error(io, "no command " + a.operands[0] + " (rovd help)");
        print_help(*c, io.out);
        return ROVD_EXIT_OK;
    }
    const cli_command* c = find_command(a.command);
    if (!c)
        return usage_error(io, "no command " + a.command + " (rovd help)");
    // Checked before the option list, so "rovd show --help --jobs 4" prints the help instead of
    // refusing --jobs.
    if (a.help) {
        print_help(*c, io.out);
        return ROVD_EXIT_OK;
    }
    // Checks every option the user gave against the command's list; the first one that is not in
    // it ends the run with the command's usage line.
    for (const std::string& o : a.options_seen)
        if (std::find(c->options.begin(), c->options.end(), o) == c->options.end())
            return usage_error(io, "rovd " + a.command + " takes no " + o + " (usage: " + c->usage + ")");
    // Reaching this point with a password file means the command accepts that option. The file is
    // then tested once here, so a file others may read, an unreadable file or a password that is
    // too long is caught before run contacts any device.
    if (std::string why; !password_files_usable(a, &why))
        return usage_error(io, why);
    // The command's return value becomes the program's exit status.
    return c->run(a, io);
}
