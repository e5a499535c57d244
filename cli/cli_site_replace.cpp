// rovd site replace: a new unit takes a role. It is the unit at the role's
// address when that one holds the factory settings (or has the MAC given),
// else the unit a search finds with the MAC given, brought to the role's
// address by the search's address assignment on the adapter given, as the
// window's Search on one adapter does. Then it is commissioned as the role,
// and with --update-plan its MAC goes into the plan's row.
#include <algorithm>
#include <memory>
#include <ostream>

#include "cli/cli_search.h"
#include "cli/cli_site.h"
#include "cli/cli_site_record.h"
#include "cli/cli_targets.h"
#include "cli/cli_text.h"
#include "platform/files/files.h"
#include "platform/term/stop_request.h"
#include "platform/text/text.h"

namespace {

// The unit with `mac` among the devices that answer a search (with the
// assignment first when `assign`); its record, or false.
bool search_for(const cli_args& a, cli_io& io, const std::string& mac, bool assign, device_record* out)
{
    cli_args s = a;
    s.assign = assign;
    std::vector<device_record> found;
    if (search_devices(s, io, &found) != ROVD_EXIT_OK)
        return false;
    for (const device_record& d : found)
        if (mac_text(d.info.mac()) == mac) {
            *out = d;
            return true;
        }
    return false;
}

int fail(cli_io& io, const std::string& text)
{
    io.err << "rovd: " << escaped_text(text) << "\n";
    return ROVD_EXIT_FAILED;
}

} // namespace

bool update_plan_mac(const site_plan& plan, const site_role& role, const std::string& mac, std::string* why)
{
    std::string text;
    std::vector<std::vector<std::string>> records;
    std::vector<size_t> lines;
    std::vector<std::vector<cell_span>> spans;
    if (!read_file_bytes(plan.file, &text, TARGETS_MAX_BYTES + 1) ||
        !split_targets(text, &records, &lines, why, &spans)) {
        *why = "the plan cannot be read again: " + *why;
        return false;
    }
    const std::vector<std::string>& header = records[0];
    const auto col = [&](const char* name) {
        return static_cast<size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    const size_t mac_col = col("mac"), role_col = col("role");
    if (mac_col == header.size()) {
        *why = "the plan has no column mac to name the unit in";
        return false;
    }
    for (size_t r = 1; r < records.size(); ++r) {
        if (lines[r] != role.line)
            continue;
        if (role_col >= records[r].size() || records[r][role_col] != role.role || mac_col >= spans[r].size())
            break;
        const cell_span c = spans[r][mac_col];
        const std::string updated = text.substr(0, c.from) + mac + text.substr(c.to);
        if (atomic_replace(plan.file, updated.data(), updated.size()) != 1) {
            *why = "the plan cannot be written";
            return false;
        }
        return true;
    }
    *why = "the plan changed since it was read: not updated";
    return false;
}

int run_site_replace(const site_plan& plan, const std::string& role_name, const cli_args& a, cli_io& io)
{
    const site_role* role = nullptr;
    for (const site_role& r : plan.roles)
        if (r.role == role_name)
            role = &r;
    if (!role)
        return usage_error(io, "no role " + role_name + " in the plan");
    mac_address want{};
    if (a.mac && !parse_mac_text(*a.mac, &want))
        return usage_error(io, "--mac " + *a.mac + ": not a MAC address (00:11:22:33:44:55)");
    const std::string want_text = a.mac ? mac_text(want) : std::string();
    if (!a.yes && !stdin_is_terminal())
        return usage_error(io, "not replaced: standard input is no terminal to confirm on; give --yes");

    stop_request_scope guard(STOP_ON_INTERRUPT | STOP_ON_TERMINATION | STOP_RESUMES_CALLS);
    password_source pw(a);
    device_record dev;
    std::string why;
    device_of(role->address, &dev, &why); // checked with the plan
    auto session = std::make_unique<cli_session>(dev, pw);
    site_found f;
    f.address = role->address;
    f.ipv4 = role->ipv4;
    read_site_unit(*session, &f);
    // The unit at the role's address: the one named by its MAC, or a blank
    // one whose MAC is not known otherwise (a MAC it shows must be the one given).
    const bool named = !want_text.empty() && f.mac == want_text;
    const bool blank = f.image_ok && factory_settings(f.image) && (want_text.empty() || f.mac.empty() || named);
    if (!(f.answered && f.image_ok && (named || blank))) {
        session.reset();
        if (want_text.empty())
            return fail(io, role->address + " holds no unit with the factory settings: give --mac");
        if (!a.adapter)
            return fail(io, "no unit with " + want_text + " at " + role->address +
                                ": give --adapter ADDRESS to search for it and assign its address");
        device_record unit;
        if (!search_for(a, io, want_text, false, &unit))
            return fail(io, "no device with " + want_text + " answers a search");
        if (unit.info.ipv4() != role->ipv4) {
            // The assignment gives each unit on its factory address the
            // adapter's address plus one: the role's address must be that.
            if (!search_for(a, io, want_text, true, &unit) || unit.info.ipv4() != role->ipv4)
                return fail(io, want_text + " did not take the role's address " + role->address +
                                    (unit.info.ipv4() ? " (it answers at " + ipv4_text(unit.info.ipv4()) + ")" : ""));
        }
        session = std::make_unique<cli_session>(unit, pw);
        f = {};
        f.address = role->address;
        f.ipv4 = role->ipv4;
        read_site_unit(*session, &f);
        if (!f.image_ok)
            return fail(io, role->address + ": " + f.status);
    }
    if (f.mac.empty())
        f.mac = want_text; // the neighbour table does not know it: the MAC given names it

    if (!a.yes && !ask_yes(shown_text("rovd: give the role " + role->role + " to the unit at " + f.address + "?")))
        return ROVD_EXIT_FAILED;
    const site_record_run record(plan, "replace", false);
    site_survey s;
    role_result r;
    r.plan = role;
    r.address = f.address;
    r.mac = f.mac;
    r.firmware_before = f.version;
    r.crc_before = image_crc_text(f.image);
    r.changes = field_changes(f.image, role->target);
    // Now the role's unit: commissioned as any role is.
    r.verdict = f.image.raw == role->target.raw ? site_verdict::as_planned : site_verdict::settings_differ;
    r.status = f.status;
    const std::atomic<bool> stop{false};
    commission_role(r, session.get(), pw, stop, false, plan.folder);
    session.reset();
    s.roles.push_back(std::move(r));
    const role_result& done = s.roles.back();
    bool ok = done.completed;
    if (ok && a.update_plan) {
        if (done.mac.empty()) {
            io.err << "rovd: the unit's MAC is not known: give --mac to name it in the plan\n";
            ok = false;
        } else if (!update_plan_mac(plan, *role, done.mac, &why)) {
            io.err << "rovd: " << escaped_text(why) << "\n";
            ok = false;
        }
    }
    if (record.write(s, stop_requested(), io).empty())
        ok = false;
    if (a.json)
        print_site_json(s, ok, io);
    else
        print_site_table(s, true, io);
    return ok ? ROVD_EXIT_OK : ROVD_EXIT_FAILED;
}
