// Writing a site run's record: built as a value tree, sealed with its
// digests, written through a temporary file and a rename under a name no
// earlier record holds (the name is claimed by an exclusive create first,
// so two runs in the same second, or at the same time, keep two records).
#include "cli/cli_site_record.h"

#include <chrono>
#include <ostream>

#include "config/sha256.h"
#include "link/discovery.h"
#include "platform/files/files.h"
#include "platform/files/handles.h"
#include "platform/net/sock.h"
#include "platform/text/calendar.h"
#include "platform/text/text.h"
#include "cli/cli_text.h"

#ifndef ROVD_VERSION
// Used in the record's program member when the build supplies no version.
#define ROVD_VERSION "0"
#endif

namespace {

// Attempts at a free name for one second's records.
constexpr int RECORD_NAME_TRIES = 1000;
// A plan larger than this is not read again for its rows and digest.
constexpr size_t PLAN_READ_MAX_BYTES = size_t{16} << 20;

// Splits on '\n' and drops one trailing '\r' per line, so CRLF files give the same lines, and
// index k holds line k+1. "a\r\nb\n" gives "a", "b" and a final empty line; an empty text gives
// one empty line.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> out;
    size_t at = 0;
    // The <= lets the text after the last newline form a final line, even when that text is empty.
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out.push_back(std::move(line));
        at = end + 1;
    }
    return out;
}

// Pairs a value as it was and as it became, each passed through text_or_null.
json_value before_after(const std::string& before, const std::string& after)
{
    json_value v = json_value::object();
    v.add("before", json_value::text_or_null(before));
    v.add("after", json_value::text_or_null(after));
    return v;
}

// Builds one planned role's record entry: its plan row with the row's text, what the device
// reported, the field changes, each step with its timing, the loopback channels and the outcome.
json_value role_entry(const role_result& r, const std::vector<std::string>& plan_lines, bool dry_run,
                      bool interrupted)
{
    json_value e = json_value::object();
    const site_role& p = *r.plan;
    e.add("role", json_value::of(p.role));
    json_value row = json_value::object();
    row.add("line", json_value::count(p.line));
    // The text comes from the plan as read for this record. A line of 0 or one past its end gives
    // an empty text.
    row.add("text", json_value::of(p.line >= 1 && p.line <= plan_lines.size() ? plan_lines[p.line - 1] : ""));
    e.add("row", std::move(row));
    e.add("address", json_value::of(r.address));
    e.add("mac", json_value::text_or_null(r.mac));
    e.add("device_type", json_value::text_or_null(r.device_type));
    e.add("firmware", before_after(r.firmware_before, r.firmware_after));
    e.add("settings_crc", before_after(r.crc_before, r.crc_after));
    json_value changes = json_value::array();
    for (const field_change& c : r.changes) {
        json_value f = json_value::object();
        f.add("field", json_value::of(c.name));
        f.add("before", json_value::of(c.old_value));
        f.add("after", json_value::of(c.new_value));
        changes.push(std::move(f));
    }
    e.add("fields_changed", std::move(changes));
    json_value steps = json_value::array();
    for (const site_step& s : r.steps) {
        json_value st = json_value::object();
        st.add("name", json_value::of(s.name));
        st.add("state", json_value::of(site_step_state_text(s.state)));
        st.add("status", json_value::of(s.status));
        st.add("at", json_value::text_or_null(s.at));
        // Seconds are formatted with three decimals before they enter the tree as a number.
        st.add("seconds", json_value::number(c_format("%.3f", s.seconds)));
        steps.push(std::move(st));
    }
    e.add("steps", std::move(steps));
    json_value loop = json_value::array();
    for (const loopback_channel& c : r.loopback) {
        json_value ch = json_value::object();
        ch.add("channel", json_value::of(c.channel));
        ch.add("verdict", json_value::of(c.verdict));
        // Every channel carries the role's single report pair, so the same csv and pdf repeat on
        // each channel.
        json_value where = json_value::object();
        where.add("csv", json_value::text_or_null(r.report.csv));
        where.add("pdf", json_value::text_or_null(r.report.pdf));
        ch.add("report", std::move(where));
        loop.push(std::move(ch));
    }
    e.add("loopback", std::move(loop));
    e.add("verdict", json_value::of(site_verdict_text(r.verdict)));
    e.add("status", json_value::of(r.status));
    std::string outcome = site_role_outcome(r, dry_run);
    // A role never started in an interrupted run counts as stopped rather than not started.
    if (outcome == "not started" && interrupted)
        outcome = "stopped";
    e.add("outcome", json_value::of(outcome));
    return e;
}

// A device that answered but that no role names: what it is and holds.
json_value unplanned_entry(const role_result& r)
{
    // Only the before values are written, since nothing was changed on the device.
    json_value e = json_value::object();
    e.add("address", json_value::of(r.address));
    e.add("mac", json_value::text_or_null(r.mac));
    e.add("device_type", json_value::text_or_null(r.device_type));
    e.add("firmware", json_value::text_or_null(r.firmware_before));
    e.add("settings_crc", json_value::text_or_null(r.crc_before));
    e.add("verdict", json_value::of(site_verdict_text(r.verdict)));
    e.add("status", json_value::of(r.status));
    return e;
}

// The outcomes in the order the counts list them.
constexpr const char* OUTCOMES[] = {"completed", "failed", "stopped", "not reached", "would run", "not started"};

// Claims `name` in `dir` by an exclusive create; false when it is taken
// or cannot be made (*taken says which).
bool claim(int dir, const std::string& name, bool* taken)
{
    const int fd = folder_create_file(dir, name, taken);
    if (fd < 0)
        return false;
    // The file is closed at once. An empty file is enough to hold the name until write_under
    // renames the record onto it.
    handle_close(fd);
    return true;
}

// Writes text as name in dir. A hidden ".name.tmp" is written and synced, then renamed to name,
// and the folder is synced so the rename lasts. Any failure removes the temporary file and returns
// false.
bool write_under(int dir, const std::string& name, const std::string& text)
{
    const std::string temp = "." + name + ".tmp";
    bool taken = false;
    int fd = folder_create_file(dir, temp, &taken);
    // Only a name that is already taken gets the one retry; any other create failure ends at once.
    if (fd < 0 && taken) {
        folder_remove(dir, temp); // a crashed run's leftover of this very name
        fd = folder_create_file(dir, temp, &taken);
    }
    if (fd < 0)
        return false;
    const bool ok = write_all(fd, text.data(), text.size()) && handle_sync(fd);
    if (!handle_close(fd) || !ok || !folder_rename(dir, temp, name)) {
        folder_remove(dir, temp);
        return false;
    }
    handle_sync(dir);
    return true;
}

} // namespace

// Tells whether a member is one of SITE_RECORD_LISTS, the arrays that are digested item by item
// and written one item per line.
bool site_record_list(std::string_view member)
{
    for (const char* l : SITE_RECORD_LISTS)
        if (member == l)
            return true;
    return false;
}

// Formats t in UTC as ISO 8601 with a trailing Z. If the conversion fails, the Unix epoch's text
// is returned.
std::string utc_text(std::time_t t)
{
    std::tm tm{};
    if (!utc_time(t, &tm))
        return "1970-01-01T00:00:00Z";
    return c_format("%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                    tm.tm_min, tm.tm_sec);
}

std::string utc_now_text()
{
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    std::string t = utc_text(static_cast<std::time_t>(ms / 1000));
    // Milliseconds go in before the final Z. For ms of 5123, utc_text gets second 5 and ends
    // ":05Z", which becomes ":05.123Z" here.
    t.insert(t.size() - 1, c_format(".%03d", static_cast<int>(ms % 1000)));
    return t;
}

// Checks in a fixed order. A dry run only asks whether some step was skipped. Otherwise completed
// beats stopped, stopped beats a failed step, and a failed step beats a skipped one. So a failed
// and a skipped step, with neither completed nor stopped, give "failed".
std::string site_role_outcome(const role_result& r, bool dry_run)
{
    bool skipped = false, failed = false;
    for (const site_step& s : r.steps) {
        skipped = skipped || s.state == step_state::skipped;
        failed = failed || s.state == step_state::failed;
    }
    if (dry_run)
        return skipped ? "not reached" : "would run";
    if (r.completed)
        return "completed";
    if (r.stopped)
        return "stopped";
    if (failed)
        return "failed";
    return skipped ? "not reached" : "not started";
}

// The start time is taken when the object is made. It names the record file and fills started.
site_record_run::site_record_run(const site_plan& plan, const char* kind, bool dry_run)
    : plan_(plan), kind_(kind), dry_run_(dry_run), started_(std::time(nullptr))
{
}

json_value site_record_run::document(const site_survey& s, bool interrupted, std::time_t ended) const
{
    std::string plan_bytes;
    // The plan is read again now for its digest and row texts. If that read fails, sha256 is null
    // and every row text is empty.
    const bool plan_read = read_file_bytes(plan_.file, &plan_bytes, PLAN_READ_MAX_BYTES);
    const std::vector<std::string> plan_lines = plan_read ? lines_of(plan_bytes) : std::vector<std::string>{};
    json_value doc = json_value::object();
    doc.add("format", json_value::of(SITE_RECORD_FORMAT));
    doc.add("run", json_value::of(kind_));
    doc.add("dry_run", json_value::of(dry_run_));
    doc.add("interrupted", json_value::of(interrupted));
    json_value plan = json_value::object();
    plan.add("file", json_value::of(path_utf8(plan_.file)));
    plan.add("sha256", plan_read ? json_value::of(sha256_hex(plan_bytes)) : json_value::null_value());
    doc.add("plan", std::move(plan));
    doc.add("program", json_value::of(std::string("rovd ") + ROVD_VERSION));
    doc.add("host", json_value::of(host_name()));
    doc.add("started", json_value::of(utc_text(started_)));
    doc.add("ended", json_value::of(utc_text(ended)));
    json_value roles = json_value::array();
    size_t counts[std::size(OUTCOMES)] = {};
    for (const role_result& r : s.roles) {
        // A result with no plan role is left out of roles and out of every count.
        if (!r.plan)
            continue;
        json_value e = role_entry(r, plan_lines, dry_run_, interrupted);
        // Counts come from each entry's own outcome, so they always agree with the entries. An
        // outcome outside OUTCOMES adds to no count.
        const std::string& outcome = e.find("outcome")->text;
        for (size_t k = 0; k < std::size(OUTCOMES); ++k)
            counts[k] += outcome == OUTCOMES[k];
        roles.push(std::move(e));
    }
    json_value unplanned = json_value::array();
    for (const role_result& r : s.unplanned)
        unplanned.push(unplanned_entry(r));
    // counts lists roles first, then each outcome in OUTCOMES order, then unplanned.
    json_value c = json_value::object();
    c.add("roles", json_value::count(roles.items.size()));
    for (size_t k = 0; k < std::size(OUTCOMES); ++k)
        c.add(OUTCOMES[k], json_value::count(counts[k]));
    c.add("unplanned", json_value::count(unplanned.items.size()));
    doc.add("counts", std::move(c));
    doc.add("roles", std::move(roles));
    doc.add("unplanned", std::move(unplanned));
    // Sealed last, so the digests cover every member added above.
    seal_site_record(&doc);
    return doc;
}

void seal_site_record(json_value* doc)
{
    // Any earlier digests and digest are removed first, so sealing again gives a fresh pair rather
    // than digesting the old ones.
    std::erase_if(doc->members, [](const auto& m) { return m.first == "digests" || m.first == "digest"; });
    json_value digests = json_value::object();
    for (const auto& [name, v] : doc->members) {
        // A plain member gets one digest of its compact JSON. A list member gets an array of one
        // digest per item, so a single entry can be checked on its own.
        if (!site_record_list(name)) {
            digests.add(name, json_value::of(sha256_hex(json_compact(v))));
            continue;
        }
        json_value each = json_value::array();
        for (const json_value& r : v.items)
            each.push(json_value::of(sha256_hex(json_compact(r))));
        digests.add(name, std::move(each));
    }
    doc->add("digests", std::move(digests));
    // The whole digest covers every member, digests included, and is added last. Checking it means
    // removing digest and hashing the rest in the same compact form.
    const std::string whole = sha256_hex(json_compact(*doc));
    doc->add("digest", json_value::of(whole));
}

// Writes the sealed document one member per line, with a list member's items also one per line,
// all in compact JSON. A list name whose value is not an array is written compact like any other
// member.
std::string site_record_text(const json_value& doc)
{
    std::string o = "{\n";
    for (size_t i = 0; i < doc.members.size(); ++i) {
        const auto& [name, v] = doc.members[i];
        o += json_quote(name) + ":";
        if (site_record_list(name) && v.type == json_value::kind::array) {
            o += "[\n";
            for (size_t k = 0; k < v.items.size(); ++k)
                o += json_compact(v.items[k]) + (k + 1 < v.items.size() ? ",\n" : "\n");
            o += "]";
        } else {
            o += json_compact(v);
        }
        o += i + 1 < doc.members.size() ? ",\n" : "\n";
    }
    return o + "}\n";
}

std::string site_record_run::write(const site_survey& s, bool interrupted, cli_io& io) const
{
    // The end time is read once and passed in, so the document records the moment write began.
    const std::time_t ended = std::time(nullptr);
    const json_value doc = document(s, interrupted, ended);
    const std::string text = site_record_text(doc);
    const fs::path folder = plan_.folder / SITE_RECORD_FOLDER;
    // The record folder is opened through the plan folder's handle; top serves only that purpose
    // and is closed at once.
    const int top = folder_open(plan_.folder);
    const int dir = top >= 0 ? folder_open_inside(top, SITE_RECORD_FOLDER) : -1;
    handle_close(top);
    std::string name;
    if (dir >= 0) {
        std::string stamp = utc_text(started_);
        // The name is the start time without '-' and ':', then the run kind, then "-dry-run" for a
        // dry run.
        std::erase_if(stamp, [](char ch) { return ch == '-' || ch == ':'; });
        const std::string base = stamp + "-" + kind_ + (dry_run_ ? "-dry-run" : "");
        // The first try has no number, and later tries add "-2", "-3" and so on up to
        // RECORD_NAME_TRIES. The loop stops early when a create fails for any reason other than a
        // taken name.
        for (int n = 1; n <= RECORD_NAME_TRIES; ++n) {
            // Appended piece by piece: GCC 12's -Wrestrict misreads a
            // concatenation with a temporary.
            std::string candidate = base;
            if (n > 1) {
                candidate += '-';
                candidate += std::to_string(n);
            }
            candidate += ".json";
            bool taken = false;
            if (claim(dir, candidate, &taken)) {
                name = candidate;
                break;
            }
            if (!taken)
                break;
        }
    }
    // An empty name means no claim succeeded, so nothing is written.
    const bool ok = !name.empty() && write_under(dir, name, text);
    if (!ok && !name.empty())
        folder_remove(dir, name); // the claim alone, empty
    handle_close(dir);
    // On failure the caller gets an empty path.
    if (!ok) {
        io.err << "rovd: no record was written in " << escaped_path(path_utf8(folder)) << "\n";
        return {};
    }
    const std::string path = path_utf8(folder / utf8_path(name));
    io.err << "rovd: the record is " << escaped_path(path) << "\n";
#ifdef ROVD_NO_PDF
    // A build without PDF support returns the JSON record's path after saying so.
    io.err << "rovd: this build draws no PDF: the record is its JSON alone\n";
    return path;
#else
    // Its PDF beside it, drawn under a temporary name and renamed.
    const std::string pdf_name = name.substr(0, name.size() - 5) + ".pdf";
    // A new handle on the folder is opened for the rename, since dir was closed above. The PDF
    // itself is written by path.
    const int again = folder_open(folder);
    const bool pdf_ok = again >= 0 && write_site_record_pdf(folder / utf8_path("." + pdf_name + ".tmp"), doc) &&
                        folder_rename(again, "." + pdf_name + ".tmp", pdf_name);
    if (!pdf_ok && again >= 0)
        folder_remove(again, "." + pdf_name + ".tmp");
    handle_close(again);
    // A missing PDF also gives an empty path, even though the JSON record stays written.
    if (!pdf_ok) {
        io.err << "rovd: no PDF of the record was written\n";
        return {};
    }
    return path;
#endif
}
