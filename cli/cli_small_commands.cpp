// rovd version, rovd reboot and rovd passwd: the small device commands of
// the main dialog, on many devices at once where that makes sense.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <ostream>

#include "cli/cli_commands.h"
#include "cli/cli_commission.h"
#include "cli/cli_device.h"
#include "cli/cli_fleet.h"
#include "cli/cli_search.h"
#include "cli/cli_status.h"
#include "cli/cli_text.h"
#include "link/link_payload.h"
#include "link/local_conn.h"
#include "link/proto_requests.h"
#include "link/worker_ctx.h"
#include "ops/image_ops.h"
#include "ops/password_text.h"
#include "platform/files/files.h"
#include "platform/net/sock.h"
#include "platform/text/text.h"

namespace {

constexpr long SMALL_MAX_JOBS = 64;
constexpr long SMALL_DEFAULT_JOBS = 8;

// One device's outcome: its address and MAC as the record has them, the
// operation's status text (the version text on a successful read) and
// what the login said before it.
struct device_outcome {
    std::string address;
    std::string mac; // empty for a device named by address only
    bool ok = false;
    std::string status;    // what the table shows: a failure's cause
    std::string op_status; // the operation's own text
    std::vector<std::string> login;
};

bool parse_jobs(const cli_args& a, cli_io& io, size_t* jobs)
{
    int64_t n = SMALL_DEFAULT_JOBS;
    if (a.jobs && (!c_parse_int64(*a.jobs, &n) || n < 1 || n > SMALL_MAX_JOBS)) {
        usage_error(io, "--jobs takes a number from 1 to " + std::to_string(SMALL_MAX_JOBS));
        return false;
    }
    *jobs = static_cast<size_t>(n);
    return true;
}

bool devices_of(const cli_args& a, cli_io& io, std::vector<device_record>* out)
{
    if (a.operands.empty()) {
        usage_error(io, "name at least one device ADDRESS");
        return false;
    }
    for (const std::string& text : a.operands) {
        device_record d;
        std::string error;
        if (!device_of(text, &d, &error)) {
            usage_error(io, error);
            return false;
        }
        out->push_back(d);
    }
    return true;
}

// Runs `op` for every device on up to `jobs` threads. One password source
// answers every device's login, asked for at most once.
template <class Op>
std::vector<device_outcome> for_each_device(const std::vector<device_record>& devices, const cli_args& a, size_t jobs,
                                            Op op)
{
    std::vector<device_outcome> out(devices.size());
    password_source pw(a);
    run_jobs(jobs, devices.size(), [&](size_t i) {
        const device_record& dev = devices[i];
        device_outcome& o = out[i];
        o.address = ipv4_text(dev.info.ipv4());
        if (dev.info.mac() != mac_address{})
            o.mac = mac_text(dev.info.mac());
        cli_credentials creds(pw);
        const link_running running{1};
        const op_result r = op(dev, &creds, &running);
        o.ok = r.ok;
        o.op_status = r.status;
        o.status = r.ok ? r.status : creds.failure_text(r.status);
        o.login = std::move(creds.statuses);
    });
    return out;
}

bool is_status_key(std::string_view key) { return key == "status"; }

// A device's text under `key`: a status is in the run's language with its
// stable code beside it; any other text (a version) as the device gave it.
std::string status_members(std::string_view key, const std::string& text)
{
    if (!is_status_key(key))
        return json_text_member(key, text);
    return json_text_member(key, shown_status(text)) + ", \"status_code\": " + json_quote(status_code(text));
}

// The login's texts and each failure's status on standard error, device by
// device; then the table (or the JSON) on standard output. `ok_word` names
// a success in the table, `ok_key` the JSON key of a success's text.
bool report(const std::vector<device_outcome>& list, cli_io& io, bool json, const char* ok_word, const char* ok_key)
{
    bool all_ok = true;
    for (const device_outcome& o : list) {
        for (const std::string& s : o.login)
            io.err << "rovd: " << escaped_text(o.address) << ": " << escaped_text(s) << "\n";
        if (!o.ok)
            io.err << "rovd: " << escaped_text(o.address) << ": " << escaped_text(o.op_status) << "\n";
        all_ok = all_ok && o.ok;
    }
    io.err.flush();
    if (json) {
        io.out << "{\"ok\": " << (all_ok ? "true" : "false") << ", \"devices\": [";
        for (size_t i = 0; i < list.size(); ++i) {
            const device_outcome& o = list[i];
            io.out << (i ? ",\n" : "\n") << "{\"address\": " << json_quote(o.address)
                   << ", \"mac\": " << (o.mac.empty() ? "null" : json_quote(o.mac))
                   << ", \"ok\": " << (o.ok ? "true" : "false") << ", "
                   << status_members(o.ok ? ok_key : "status", o.status) << "}";
        }
        io.out << "\n]}\n";
    } else {
        io.out << c_format("%-15s %-17s %-9s %s\n", "address", "mac", "result", ok_key);
        for (const device_outcome& o : list) {
            // A device's text is shown, never obeyed: no control characters
            // reach the terminal.
            const std::string text = escaped_text(is_status_key(o.ok ? ok_key : "status") ? shown_text(o.status) : o.status);
            io.out << c_format("%-15s %-17s %-9s %s\n", o.address.c_str(), o.mac.empty() ? "-" : o.mac.c_str(),
                               o.ok ? ok_word : "failed", text.c_str());
        }
    }
    return all_ok;
}

// A new password from --new-password-file FILE (its first line) or typed
// twice on the terminal. false with *why set when there is none to use.
bool new_password(const cli_args& a, std::string* out, std::string* why)
{
    if (a.new_password_file) {
        if (!read_password_file(*a.new_password_file, out, why))
            return false;
    } else if (stdin_is_terminal()) {
        std::string again;
        const bool typed = prompt_secret("rovd: the new password: ", out) &&
                           prompt_secret("rovd: the new password again: ", &again);
        const bool same = typed && *out == again;
        wipe_string(again);
        if (!same) {
            *why = typed ? "the two new passwords differ" : "no new password typed";
            wipe_string(*out);
            return false;
        }
    } else {
        *why = "give the new password with --new-password-file FILE (standard input is no terminal to ask on)";
        return false;
    }
    // The device keeps 31 bytes and a terminator: a longer password would
    // be cut to one the user never chose.
    if (out->size() >= LINK_PASSWORD_FIELD || out->find('\0') != std::string::npos || out->empty()) {
        *why = out->empty() ? "the new password is empty"
                            : "the new password must be 1 to 31 bytes without NUL (the device's field)";
        wipe_string(*out);
        return false;
    }
    return true;
}

// Whether the device asks for a password, by the login step's query. One
// that cannot be reached or does not answer is taken as one without, as
// the login step takes it (devices of older firmware have no login); the
// change then says what became of it.
bool device_asks_password(uint32_t addr, const link_running* running)
{
    const std::unique_ptr<local_link_conn> conn =
        local_link_conn::connect(ipv4_endpoint(addr, LINK_PORT), OPS_PASSWORD_CONNECT_SECONDS, ROVD_LINK);
    if (!conn)
        return false;
    const bool asks = proto_query_login(*conn, running) == 1;
    conn->close();
    return asks;
}

} // namespace

int version_of(const std::vector<device_record>& devices, const cli_args& a, cli_io& io)
{
    size_t jobs = 0;
    if (!parse_jobs(a, io, &jobs))
        return ROVD_EXIT_USAGE;
    const auto list = for_each_device(devices, a, jobs, [](const device_record& d, credentials* c, const link_running* r) {
        return read_version(d, c, r, ROVD_LINK);
    });
    return report(list, io, a.json, "ok", "version") ? ROVD_EXIT_OK : ROVD_EXIT_FAILED;
}

int run_version(const cli_args& a, cli_io& io)
{
    std::vector<device_record> devices;
    if (!devices_of(a, io, &devices))
        return ROVD_EXIT_USAGE;
    return version_of(devices, a, io);
}

int run_reboot(const cli_args& a, cli_io& io)
{
    std::vector<device_record> devices;
    size_t jobs = 0;
    if (!devices_of(a, io, &devices) || !parse_jobs(a, io, &jobs))
        return ROVD_EXIT_USAGE;
    // Without --yes the question needs a terminal; refused before any
    // device is touched when there is none.
    if (!a.yes) {
        if (!stdin_is_terminal())
            return usage_error(io, "not restarted: standard input is no terminal to confirm on; give --yes");
        const std::string what =
            devices.size() == 1 ? a.operands[0] : std::to_string(devices.size()) + " devices";
        if (!ask_yes(shown_text("rovd: restart " + what + "?"))) {
            io.err << "rovd: nothing restarted\n";
            return ROVD_EXIT_FAILED;
        }
    }
    const auto list = for_each_device(devices, a, jobs, [](const device_record& d, credentials* c, const link_running* r) {
        return reboot(d, c, r, ROVD_LINK);
    });
    return report(list, io, a.json, "restarted", "status") ? ROVD_EXIT_OK : ROVD_EXIT_FAILED;
}

int run_passwd(const cli_args& a, cli_io& io)
{
    if (a.operands.size() != 1)
        return usage_error(io, "usage: rovd passwd ADDRESS [--new-password-file FILE]");
    const std::string& address = a.operands[0];
    uint32_t addr = 0;
    if (const char* refused = password_target(address, &addr)) {
        io.err << "rovd: " << escaped_text(address) << ": " << refused << "\n";
        return ROVD_EXIT_USAGE;
    }
    device_record dev;
    std::string error;
    if (!device_of(address, &dev, &error))
        return usage_error(io, error);

    // The old password, as a login takes it; then the new one. With none
    // given and no terminal to ask on, a device without a password takes
    // the empty one; one that asks for a password is refused here, before
    // any password is tried on it.
    uint8_t data[PASSWORD_CHANGE_DATA_SIZE] = {};
    password_source pw(a);
    char old_pw[LINK_PASSWORD_FIELD] = {};
    const link_running running{1};
    const bool none_given = !a.password_file && !std::getenv("ROVD_PASSWORD") && !stdin_is_terminal();
    if (none_given) {
        if (device_asks_password(addr, &running))
            return usage_error(io, "no password changed: the device asks for a password: give it with "
                                   "--password-file FILE or ROVD_PASSWORD");
    } else if (!pw.copy_to(old_pw, sizeof old_pw)) {
        const std::string why = pw.why();
        wipe_bytes(old_pw, sizeof old_pw);
        return usage_error(io, "no password changed: " +
                                   (why.empty() ? std::string("the old password must be at most 31 bytes without NUL")
                                                : why));
    }
    std::string fresh;
    if (!new_password(a, &fresh, &error)) {
        wipe_bytes(old_pw, sizeof old_pw);
        return usage_error(io, "no password changed: " + error);
    }
    // Old, new and new again, each in its 32-byte field, zero-padded.
    std::copy_n(old_pw, sizeof old_pw, data);
    std::copy(fresh.begin(), fresh.end(), data + LINK_PASSWORD_FIELD);
    std::copy(fresh.begin(), fresh.end(), data + 2 * LINK_PASSWORD_FIELD);
    wipe_bytes(old_pw, sizeof old_pw);
    wipe_string(fresh);

    const op_result r = change_password(addr, data, LINK_PORT, OPS_PASSWORD_CONNECT_SECONDS, &running, ROVD_LINK);
    io.err << "rovd: " << escaped_text(address) << ": " << escaped_text(r.status) << "\n";
    if (a.json)
        io.out << "{\"address\": " << json_quote(address) << ", \"ok\": " << (r.ok ? "true" : "false")
               << ", " << status_members("status", r.status) << "}\n";
    return r.ok ? ROVD_EXIT_OK : ROVD_EXIT_FAILED;
}
