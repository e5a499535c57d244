// rovd site verify RECORD [--devices] [--json]: the record's digests taken
// again, each entry that no longer matches its own named; with --devices
// each role's unit read now (one session each) and every one whose MAC,
// firmware or settings CRC is no longer what the record says listed. The
// digests show that the file was changed, not by whom: anyone can compute
// them again. The devices' own state is what an edit of the file cannot
// change. A unit's MAC is known from the neighbour table, or with --search
// from its answer to a search.
#include <ostream>

#include "cli/cli_commission.h"
#include "cli/cli_search.h"
#include "cli/cli_site_record.h"
#include "cli/cli_text.h"
#include "config/sha256.h"
#include "platform/files/files.h"

namespace {

// Devices read at once by --devices.
constexpr size_t VERIFY_JOBS = 8;

struct changed_entry {
    std::string entry; // "plan", "role unit-3", "digest" ...
    std::string why;
};

struct device_mismatch {
    std::string role, address, what, recorded, now;
};

const std::string* text_member(const json_value* v, std::string_view name)
{
    const json_value* m = v ? v->find(name) : nullptr;
    return m && m->type == json_value::kind::string ? &m->text : nullptr;
}

// An element of a list by what names it: a role by its name, an unplanned
// device by its address.
std::string element_label(std::string_view list, const json_value& r, size_t i)
{
    const bool roles = list == "roles";
    const std::string* name = text_member(&r, roles ? "role" : "address");
    const std::string kind = roles ? "role" : "unplanned";
    return name ? kind + " " + *name : kind + " entry " + std::to_string(i + 1);
}

// The list member a line of the file opens ("roles" for `"roles":[`), or empty.
std::string_view list_opened(std::string_view l)
{
    // Compared piece by piece: no string is built for a line of the file.
    if (l.size() < 4 || !l.starts_with('"') || !l.ends_with("\":["))
        return {};
    const std::string_view inner = l.substr(1, l.size() - 4);
    for (const char* name : SITE_RECORD_LISTS)
        if (inner == name)
            return name;
    return {};
}

// The entry a line of the file belongs to (the file holds one line per
// top-level member and one per role), for a file that no longer reads.
std::string entry_of_line(const std::string& text, size_t line)
{
    size_t n = 1, at = 0, list_line = 0;
    std::string_view list;
    while (at < text.size() && n <= line) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view l(text.data() + at, end - at);
        if (const std::string_view opened = list_opened(l); !opened.empty()) {
            list = opened;
            list_line = n;
        } else if (l.starts_with("\"") && (l.find("\":") != std::string_view::npos)) {
            list_line = 0;
        }
        if (n == line) {
            if (list_line && n > list_line && !l.starts_with("]"))
                return std::string(list == "roles" ? "role" : "unplanned") + " entry " +
                       std::to_string(n - list_line);
            const size_t colon = l.find("\":");
            if (l.starts_with("\"") && colon != std::string_view::npos)
                return std::string(l.substr(1, colon - 1));
            return "line " + std::to_string(line);
        }
        at = end + 1;
        ++n;
    }
    return "line " + std::to_string(line);
}

void compare_entries(const json_value& doc, std::vector<changed_entry>* out)
{
    const json_value* digests = doc.find("digests");
    if (!digests || digests->type != json_value::kind::object) {
        out->push_back({"digests", "missing"});
        return;
    }
    for (const auto& [name, v] : doc.members) {
        if (name == "digests" || name == "digest")
            continue;
        if (!site_record_list(name)) {
            const std::string* d = text_member(digests, name);
            if (!d || *d != sha256_hex(json_compact(v)))
                out->push_back({name, d ? "its content differs from its digest" : "no digest for it"});
            continue;
        }
        const json_value* each = digests->find(name);
        const size_t held = each && each->type == json_value::kind::array ? each->items.size() : 0;
        if (held != v.items.size())
            out->push_back({name, std::to_string(v.items.size()) + " entries where the digests have " +
                                      std::to_string(held)});
        for (size_t i = 0; i < v.items.size() && i < held; ++i) {
            const json_value& d = each->items[i];
            if (d.type != json_value::kind::string || d.text != sha256_hex(json_compact(v.items[i])))
                out->push_back({element_label(name, v.items[i], i), "its content differs from its digest"});
        }
    }
    for (const auto& [name, v] : digests->members)
        if (!doc.find(name))
            out->push_back({name, "removed"});
}

// The record's text for a value once after, else before (a step that never
// ran leaves the unit as it was).
std::string recorded(const json_value& role, const char* member)
{
    const json_value* m = role.find(member);
    if (const std::string* after = text_member(m, "after"))
        return *after;
    const std::string* before = text_member(m, "before");
    return before ? *before : std::string();
}

void check_devices(const json_value& doc, const cli_args& a, const std::vector<device_record>& answered,
                   std::vector<device_mismatch>* out, size_t* checked)
{
    const json_value* roles = doc.find("roles");
    if (!roles || roles->type != json_value::kind::array)
        return;
    // A role whose unit the run never read (missing, login refused) has no
    // MAC, firmware or CRC in the record: nothing there for a unit to
    // contradict, so it is not read.
    std::vector<const json_value*> list;
    for (const json_value& r : roles->items)
        if (text_member(&r, "address") && text_member(&r, "role") &&
            (text_member(&r, "mac") || !recorded(r, "firmware").empty() || !recorded(r, "settings_crc").empty()))
            list.push_back(&r);
    *checked = list.size();
    password_source pw(a);
    std::vector<std::vector<device_mismatch>> found(list.size());
    run_jobs(VERIFY_JOBS, list.size(), [&](size_t i) {
        const json_value& r = *list[i];
        const std::string& role = *text_member(&r, "role");
        const std::string& address = *text_member(&r, "address");
        device_record dev;
        std::string why;
        if (!device_of(address, &dev, &why)) {
            found[i].push_back({role, address, "address", address, why});
            return;
        }
        for (const device_record& d : answered)
            if (d.info.ipv4() == dev.info.ipv4())
                dev = d; // its MAC is known from its answer
        cli_session s(dev, pw);
        site_found f;
        read_site_unit(s, &f);
        const std::string* mac = text_member(&r, "mac");
        const std::string* verdict = text_member(&r, "verdict");
        if (f.login_refused && verdict && *verdict == site_verdict_text(site_verdict::login_refused)) {
            // Refused then and now: what the record says of it (its MAC,
            // where known) is all there is to check.
            if (mac && !f.mac.empty() && *mac != f.mac)
                found[i].push_back({role, address, "mac", *mac, f.mac});
            return;
        }
        if (!f.image_ok || !f.version_ok) {
            found[i].push_back({role, address, "answer", "a unit", f.status});
            return;
        }
        const std::string crc = image_crc_text(f.image);
        const std::string want_fw = recorded(r, "firmware"), want_crc = recorded(r, "settings_crc");
        if (mac && !f.mac.empty() && *mac != f.mac)
            found[i].push_back({role, address, "mac", *mac, f.mac});
        if (!want_fw.empty() && want_fw != f.version)
            found[i].push_back({role, address, "firmware", want_fw, f.version});
        if (!want_crc.empty() && want_crc != crc)
            found[i].push_back({role, address, "settings crc", want_crc, crc});
    });
    for (auto& v : found)
        for (auto& m : v)
            out->push_back(std::move(m));
}

int report(const std::string& path, bool readable, const std::vector<changed_entry>& changed,
           const std::vector<device_mismatch>& devices, bool with_devices, size_t checked, const cli_args& a,
           cli_io& io)
{
    const bool ok = readable && changed.empty() && devices.empty();
    if (a.json) {
        io.out << "{\"ok\": " << (ok ? "true" : "false") << ", " << json_text_member("record", path)
               << ", \"digest\": " << (readable && changed.empty() ? "\"verifies\"" : "\"differs\"")
               << ", \"changed\": [";
        for (size_t i = 0; i < changed.size(); ++i)
            io.out << (i ? ", " : "") << "{" << json_text_member("entry", changed[i].entry) << ", "
                   << json_text_member("why", changed[i].why) << "}";
        io.out << "]";
        if (with_devices) {
            io.out << ", \"devices_checked\": " << checked << ", \"devices_differ\": [";
            for (size_t i = 0; i < devices.size(); ++i) {
                const device_mismatch& d = devices[i];
                io.out << (i ? ", " : "") << "{" << json_text_member("role", d.role) << ", "
                       << json_text_member("address", d.address) << ", " << json_text_member("what", d.what)
                       << ", " << json_text_member("recorded", d.recorded) << ", " << json_text_member("now", d.now)
                       << "}";
            }
            io.out << "]";
        }
        io.out << "}\n";
        return ok ? ROVD_EXIT_OK : ROVD_EXIT_FAILED;
    }
    for (const changed_entry& c : changed)
        io.out << "changed: " << escaped_text(c.entry) << ": " << escaped_text(c.why) << "\n";
    if (readable && changed.empty())
        io.out << "the record's digests verify: the file is as it was written (which shows no more than that)\n";
    for (const device_mismatch& d : devices)
        io.out << "differs: " << escaped_text(d.role) << " at " << escaped_text(d.address) << ": " << d.what
               << " recorded " << escaped_text(d.recorded) << ", now " << escaped_text(d.now) << "\n";
    if (with_devices && devices.empty())
        io.out << "every one of the " << checked << " devices holds what the record says\n";
    return ok ? ROVD_EXIT_OK : ROVD_EXIT_FAILED;
}

} // namespace

int run_site_verify(const cli_args& a, cli_io& io)
{
    const std::string& path = a.operands[1];
    std::string text;
    if (!read_file_bytes(utf8_path(path), &text, RECORD_JSON_MAX_BYTES + 1)) {
        io.err << "rovd: " << escaped_path(path) << ": cannot be read\n";
        return ROVD_EXIT_FAILED;
    }
    json_value doc;
    std::string why;
    size_t line = 0;
    std::vector<changed_entry> changed;
    const bool readable = json_parse(text, &doc, &why, &line) && doc.type == json_value::kind::object;
    if (!readable) {
        if (why.empty())
            why = "not a JSON object";
        changed.push_back({entry_of_line(text, line), "no longer JSON at line " + std::to_string(line) + ": " + why});
        return report(path, false, changed, {}, false, 0, a, io);
    }
    const std::string* format = text_member(&doc, "format");
    if (!format || *format != SITE_RECORD_FORMAT) {
        changed.push_back({"format", "not a site record"});
        return report(path, false, changed, {}, false, 0, a, io);
    }
    compare_entries(doc, &changed);
    json_value whole = doc;
    std::erase_if(whole.members, [](const auto& m) { return m.first == "digest"; });
    const std::string* digest = text_member(&doc, "digest");
    // An entry named already explains the whole's digest; else the digests
    // themselves (or the digest) were edited.
    if (changed.empty() && (!digest || *digest != sha256_hex(json_compact(whole))))
        changed.push_back({"digest", digest ? "the document differs from its digest" : "missing"});
    std::vector<device_mismatch> devices;
    size_t checked = 0;
    std::vector<device_record> answered;
    if (a.devices && a.search)
        if (const int rc = search_devices(a, io, &answered); rc != ROVD_EXIT_OK)
            return rc;
    if (a.devices)
        check_devices(doc, a, answered, &devices, &checked);
    return report(path, true, changed, devices, a.devices, checked, a, io);
}
