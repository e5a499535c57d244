// rovd site survey: every address of the plan read once (settings and
// firmware version), with a search the devices that answer it too, and a
// verdict per role from what answered where.
#include <algorithm>
#include <memory>
#include <ostream>

#include "cli/cli_commission.h"
#include "cli/cli_device.h"
#include "cli/cli_inventory.h"
#include "cli/cli_search.h"
#include "cli/cli_site.h"
#include "cli/cli_table.h"
#include "cli/cli_text.h"
#include "config/config_workspace.h"
#include "config/image_fields.h"
#include "link/command_link.h"
#include "link/crc16.h"
#include "ops/image_ops.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

namespace {

// Read only for devices in local mode whose record carries no MAC, to find one from the neighbour
// entry for their IPv4; the read is capped at 1 MiB.
constexpr const char* ARP_TABLE = "/proc/net/arp";
constexpr size_t ARP_TABLE_MAX_BYTES = size_t{1} << 20;

// An all-zero MAC counts as not known; any nonzero byte makes it known.
bool known(const mac_address& m)
{
    return std::any_of(m.begin(), m.end(), [](uint8_t b) { return b != 0; });
}

// The record's own MAC (set from a search answer) wins; else the neighbour table is looked up;
// empty when neither gives one.
std::string mac_of(const device_record& dev)
{
    if (known(dev.info.mac()))
        return mac_text(dev.info.mac());
    std::string text;
    mac_address mac{};
    if (dev.mode == DEVICE_MODE_LOCAL && read_file_bytes(ARP_TABLE, &text, ARP_TABLE_MAX_BYTES) &&
        arp_table_mac(text, dev.info.ipv4(), &mac))
        return mac_text(mac);
    return {};
}

bool refused(const std::vector<std::string>& login_texts)
{
    return std::find(login_texts.begin(), login_texts.end(), std::string(LOGIN_TEXT_REFUSED)) != login_texts.end();
}

} // namespace

// The image and the version, in the session of this device's job.
void read_site_unit(cli_session& s, site_found* f)
{
    // The image is read first: the connection it opens is what leaves the neighbour entry that
    // mac_of may need.
    const image_read_result img = s.ops().read_image();
    f->mac = mac_of(s.device()); // the neighbour entry is there once the connection was tried
    // Takes the login texts gathered by the image read, so a refusal is seen even when the read
    // failed.
    f->login_refused = refused(s.take_statuses());
    f->image_ok = img.ok;
    if (!img.ok) {
        f->status = s.failure_text(img.status);
        // A refused login still counts as an answer (a unit is there); any other failure leaves
        // answered false, which judge_site calls missing.
        f->answered = f->login_refused;
        return;
    }
    f->image = img.image;
    const op_result ver = s.ops().read_version();
    // The version read's login texts are discarded; only the image read's decide login_refused.
    s.take_statuses();
    f->version_ok = ver.ok;
    // Answered even when the version read fails; version_ok false then makes the role unreadable.
    f->answered = true;
    if (ver.ok)
        f->version = ver.status;
    f->status = ver.ok ? std::string(OPS_TEXT_READ_OK) : s.failure_text(ver.status);
}

bool factory_settings(const device_config& image)
{
    // Built once on the first call; C++ runs the initialization of a function-local static only
    // once, even with several threads calling.
    static const device_config factory = [] {
        config_workspace ws;
        build_default_config(ws);
        return ws.config;
    }();
    // Every named field at its factory value: the bytes no field names are
    // the device's own and travel as they are.
    return field_changes(image, factory).empty();
}

namespace {

// The first found entry at that IPv4, or null.
const site_found* found_at(const site_survey& s, uint32_t ipv4)
{
    for (const site_found& f : s.found)
        if (f.ipv4 == ipv4)
            return &f;
    return nullptr;
}

// An empty MAC never matches, and only entries that answered count.
const site_found* found_with(const site_survey& s, const std::string& mac)
{
    for (const site_found& f : s.found)
        if (!mac.empty() && f.mac == mac && f.answered)
            return &f;
    return nullptr;
}

void describe_unit(const site_survey& s, const site_found& f, role_result* r)
{
    // The position of f in s.found by pointer difference, so f must be an element of s.found.
    r->found_index = static_cast<size_t>(&f - s.found.data());
    r->address = f.address;
    r->mac = f.mac;
    // A unit without a readable image keeps only its address and MAC.
    if (!f.image_ok)
        return;
    if (const image_field* t = find_image_field("profinet.device_type"))
        r->device_type = field_show(t->rule, f.image.raw.data() + t->offset);
    r->crc_before = image_crc_text(f.image);
    r->firmware_before = f.version;
}

} // namespace

std::string image_crc_text(const device_config& image)
{
    // crc16_modbus gives its bytes in the order the devices carry them.
    const uint16_t carried = crc16_modbus(image.raw.data(), image.raw.size());
    // Swaps the two bytes of the returned value: 0x1234 is shown as "3412".
    return c_format("%04X", static_cast<unsigned>(((carried & 0xFF) << 8) | (carried >> 8)));
}

const char* site_verdict_text(site_verdict v)
{
    switch (v) {
    case site_verdict::as_planned: return "as planned";
    case site_verdict::settings_differ: return "settings differ";
    case site_verdict::firmware_differs: return "firmware differs";
    case site_verdict::missing: return "missing";
    case site_verdict::replaced: return "replaced";
    case site_verdict::blank: return "blank";
    case site_verdict::moved: return "moved";
    case site_verdict::login_refused: return "login refused";
    case site_verdict::unreadable: return "unreadable";
    case site_verdict::not_in_plan: return "not in the plan";
    }
    // Reached only for a value outside the enumerators.
    return "missing";
}

// Each role is judged in order: first whether its planned MAC answers at another address, then
// whether another unit holds its address, then by what its address answered; afterwards units
// claimed twice are resolved and answering units no role names are listed.
void judge_site(const site_plan& plan, site_survey* s)
{
    s->roles.clear();
    s->unplanned.clear();
    for (const site_role& role : plan.roles) {
        role_result r;
        r.plan = &role;
        r.address = role.address;
        const std::string planned_mac = role.mac ? mac_text(*role.mac) : std::string();
        const site_found* at = found_at(*s, role.ipv4);
        const site_found* mine = found_with(*s, planned_mac);
        const site_found* unit = at;
        // The planned MAC answers at a different IPv4: that unit is taken as the role, whatever
        // answers at the role's address.
        if (mine && mine->ipv4 != role.ipv4) {
            // The role's unit answers elsewhere: that unit is the role.
            describe_unit(*s, *mine, &r);
            r.verdict = site_verdict::moved;
            r.status = "answers at " + mine->address;
            r.changes = field_changes(mine->image, role.target);
            s->roles.push_back(std::move(r));
            continue;
        }
        // The plan names a MAC, no answering unit has it, and a unit with a known, different MAC
        // answers here: blank with factory settings, else replaced. With the MAC not known this
        // falls through to the plain checks.
        if (!mine && role.mac && at && at->answered && !at->mac.empty()) {
            describe_unit(*s, *at, &r);
            const bool blank = at->image_ok && factory_settings(at->image);
            r.verdict = blank ? site_verdict::blank : site_verdict::replaced;
            r.status = "another unit answers: " + at->mac;
            if (at->image_ok)
                r.changes = field_changes(at->image, role.target);
            s->roles.push_back(std::move(r));
            continue;
        }
        if (!unit || !unit->answered) {
            r.verdict = site_verdict::missing;
            r.status = unit ? unit->status : std::string();
        } else if (unit->login_refused) {
            describe_unit(*s, *unit, &r);
            r.verdict = site_verdict::login_refused;
            r.status = unit->status;
        } else if (!unit->image_ok || !unit->version_ok) {
            describe_unit(*s, *unit, &r);
            r.verdict = site_verdict::unreadable;
            r.status = unit->status;
        } else {
            describe_unit(*s, *unit, &r);
            r.changes = field_changes(unit->image, role.target);
            // Firmware is judged before settings; an empty planned firmware skips that check.
            if (!role.firmware.empty() && unit->version != role.firmware) {
                r.verdict = site_verdict::firmware_differs;
                r.status = unit->version + " -> " + role.firmware;
            } else if (unit->image.raw != role.target.raw) {
                r.verdict = site_verdict::settings_differ;
                r.status = std::to_string(r.changes.size()) + " fields";
            } else {
                r.verdict = site_verdict::as_planned;
            }
        }
        s->roles.push_back(std::move(r));
    }
    // A unit is one role's: one that moved to another role's address is not
    // that role's too (its session and its settings are its own role's).
    for (const role_result& m : s->roles) {
        if (m.verdict != site_verdict::moved)
            continue;
        for (role_result& r : s->roles)
            if (&r != &m && r.found_index == m.found_index) {
                r.verdict = site_verdict::replaced;
                r.status = "role " + m.plan->role + "'s unit answers here";
                r.found_index = SIZE_MAX;
                r.changes.clear();
            }
    }
    // A found unit is unplanned only if it answered and no role names its IPv4 or its MAC.
    for (const site_found& f : s->found) {
        const bool planned = std::any_of(plan.roles.begin(), plan.roles.end(), [&](const site_role& role) {
            return role.ipv4 == f.ipv4 || (role.mac && !f.mac.empty() && mac_text(*role.mac) == f.mac);
        });
        if (planned || !f.answered)
            continue;
        role_result r;
        describe_unit(*s, f, &r);
        r.verdict = site_verdict::not_in_plan;
        r.status = f.status;
        s->unplanned.push_back(std::move(r));
    }
}

int survey_site(const site_plan& plan, const cli_args& a, cli_io& io, size_t jobs, password_source& pw,
                bool keep_sessions, site_survey* out)
{
    std::vector<device_record> devices;
    // One record per role in plan order, so the first entries of devices and found stand for the
    // plan's addresses.
    for (const site_role& role : plan.roles) {
        device_record d;
        std::string why;
        device_of(role.address, &d, &why); // checked with the plan
        devices.push_back(d);
    }
    // Entries from this index on were added by the search.
    const size_t planned = devices.size();
    if (a.search) {
        std::vector<device_record> answered;
        if (const int rc = search_devices(a, io, &answered); rc != ROVD_EXIT_OK)
            return rc;
        // A search answer at a planned address replaces that entry, so the address is read once;
        // others are appended.
        for (const device_record& d : answered) {
            auto same = [&](const device_record& e) { return e.info.ipv4() == d.info.ipv4(); };
            auto it = std::find_if(devices.begin(), devices.end(), same);
            if (it == devices.end())
                devices.push_back(d);
            else
                *it = d; // its MAC is known from its answer
        }
    }
    // One slot per device, each written only by its own job.
    out->found.assign(devices.size(), {});
    out->sessions.clear();
    out->sessions.resize(devices.size());
    // Sessions are kept only when the count is within SITE_MAX_KEPT_SESSIONS.
    keep_sessions = keep_sessions && devices.size() <= SITE_MAX_KEPT_SESSIONS;
    run_jobs(jobs, devices.size(), [&](size_t i) {
        site_found& f = out->found[i];
        f.address = ipv4_text(devices[i].info.ipv4());
        f.ipv4 = devices[i].info.ipv4();
        // Marked when the search added the entry or when its record carries a MAC, as a search
        // answer's does.
        f.from_search = i >= planned || known(devices[i].info.mac());
        auto s = std::make_unique<cli_session>(devices[i], pw);
        read_site_unit(*s, &f);
        // Only a session with no failure is kept; the others are destroyed when the job ends.
        if (keep_sessions && s->ops().failure() == session_failure::none)
            out->sessions[i] = std::move(s);
    });
    // Rebuilds roles and unplanned from found; both are cleared first.
    judge_site(plan, out);
    return ROVD_EXIT_OK;
}
