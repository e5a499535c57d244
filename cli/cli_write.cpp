// rovd read and rovd write: one device's image to a .dev file and back.
#include <ostream>

#include "cli/cli_commands.h"
#include "cli/cli_commission.h"
#include "cli/cli_text.h"
#include "config/dev_file.h"
#include "platform/files/files.h"

namespace {

// Each status goes on its own line of standard error, after the device address. Both are escaped,
// since one was typed and the other came from the device.
void print_statuses(cli_io& io, const std::string& address, const std::vector<std::string>& statuses)
{
    for (const std::string& s : statuses)
        io.err << "rovd: " << escaped_text(address) << ": " << escaped_text(s) << "\n";
}

} // namespace

int run_read(const cli_args& a, cli_io& io)
{
    // Exactly one address and -o are required; anything else is a usage error.
    if (a.operands.size() != 1 || !a.output)
        return usage_error(io, "usage: rovd read ADDRESS -o FILE.dev");
    const std::string& address = a.operands[0];
    device_record dev;
    std::string error;
    // device_of turns the typed address into a device record. Its failure is a usage error, raised
    // before any connection is made.
    if (!device_of(address, &dev, &error))
        return usage_error(io, error);
    password_source pw(a);
    const device_image_read r = read_device_image(dev, pw);
    // Statuses are printed before the result is tested, so a failed read still shows why it
    // failed.
    print_statuses(io, address, r.statuses);
    if (!r.ok)
        return ROVD_EXIT_FAILED;
    if (dev_file_write(utf8_path(*a.output), r.image) != 1) {
        io.err << "rovd: " << escaped_path(*a.output) << ": " << CLI_TEXT_DEV_SAVE_FAILED << "\n";
        return ROVD_EXIT_USAGE;
    }
    // JSON names both the address and the file written; plain output gives only the escaped path.
    if (a.json)
        io.out << "{\"address\": " << json_quote(address) << ", \"written\": " << json_quote(*a.output) << "}\n";
    else
        io.out << escaped_path(*a.output) << "\n";
    return ROVD_EXIT_OK;
}

int run_write(const cli_args& a, cli_io& io)
{
    if (a.operands.size() != 2)
        return usage_error(io, "usage: rovd write ADDRESS FILE.dev [--dry-run] [--yes]");
    const std::string& address = a.operands[0];
    const std::string& file = a.operands[1];
    device_record dev;
    std::string error;
    if (!device_of(address, &dev, &error))
        return usage_error(io, error);
    // Only a .dev image is accepted as the source, judged by its kind before it is loaded.
    if (classify_source(file) != source_kind::dev_file)
        return usage_error(io, file + ": not a .dev file");
    source_settings s;
    if (load_or_fail(file, a, io, &s) != ROVD_EXIT_OK)
        return ROVD_EXIT_USAGE;
    const device_config& target = s.ws.config;
    // Without --yes the question needs a terminal; refused before the
    // device is touched when there is none (and not only comparing).
    if (!a.dry_run && !a.yes && !stdin_is_terminal())
        return usage_error(io, "not written: standard input is no terminal to confirm on; give --yes");

    password_source pw(a);
    // The read, the write and the read back share one connection and login.
    cli_session session(dev, pw);
    commission_result r;
    r.address = address;
    // The device is compared with the image first. r.changes then holds the differing fields,
    // which both the plain listing and the JSON report show.
    commission_compare(session, target, &r);
    print_statuses(io, address, r.messages);
    if (r.outcome == commission_outcome::failed)
        return ROVD_EXIT_FAILED;
    // Prints only with --json; plain output lists the changes line by line just below.
    auto report = [&](bool written) {
        if (a.json) {
            io.out << "{\"address\": " << json_quote(address) << ", \"equal\": " << (r.changes.empty() ? "true" : "false")
                   << ", \"differences\": " << field_changes_json(r.changes) << ", \"written\": "
                   << (written ? "true" : "false") << ", \"holds_file\": " << (r.holds_target() ? "true" : "false")
                   << "}\n";
        }
    };
    if (!a.json)
        for (const field_change& c : r.changes)
            io.out << c.name << ": " << escaped_text(c.old_value) << " -> " << escaped_text(c.new_value) << "\n";
    // Flushed so the differences are on screen before the confirmation question asks about them.
    io.out.flush();
    // An image the device already holds is never written, and the run still succeeds.
    if (r.outcome == commission_outcome::unchanged) {
        io.err << "rovd: " << address << ": the device holds this image already: nothing written\n";
        report(false);
        return ROVD_EXIT_OK;
    }
    if (a.dry_run) {
        report(false);
        return ROVD_EXIT_OK;
    }
    if (!a.yes && !ask_yes(shown_text("rovd: write " + file + " to " + address + "?"))) {
        io.err << "rovd: " << address << ": not written\n";
        report(false);
        return ROVD_EXIT_FAILED;
    }
    // commission_write appends to r.messages, so only the entries after this count are printed;
    // the comparison's messages were shown already.
    const size_t before = r.messages.size();
    commission_write(session, target, &r);
    print_statuses(io, address, std::vector<std::string>(r.messages.begin() + static_cast<long>(before), r.messages.end()));
    // The device said it took the image; the last line must not leave that standing.
    if (r.unverified)
        io.err << "rovd: " << address << ": the write failed verification\n";
    report(r.outcome == commission_outcome::written);
    // Any outcome other than written, including a failed verification, ends the run as failed.
    return r.outcome == commission_outcome::written ? ROVD_EXIT_OK : ROVD_EXIT_FAILED;
}
