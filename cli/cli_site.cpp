// rovd site: the subcommands over a site's plan, and the table and JSON
// every one of them prints.
#include "cli/cli_site.h"
#include "cli/cli_site_record.h"

#include <ostream>

#include "cli/cli_device.h"
#include "cli/cli_table.h"
#include "cli/cli_text.h"
#include "platform/text/text.h"

namespace {

// The upper bound of --jobs; jobs_of refuses anything above it.
constexpr long SITE_MAX_JOBS = 64;
// Used when --jobs is not given.
constexpr long SITE_DEFAULT_JOBS = 8;

// Table cells show an empty value as "-", so no column is left blank.
std::string dash(const std::string& s) { return s.empty() ? "-" : escaped_text(s); }
// An empty value becomes JSON null rather than an empty string.
std::string json_or_null(const std::string& s) { return s.empty() ? "null" : json_quote(s); }

// Unplanned devices have no plan row and show "-" as their role.
std::string role_name(const role_result& r) { return r.plan ? r.plan->role : std::string("-"); }

// What became of a role's work: its first step that did not end done.
std::string steps_text(const role_result& r)
{
    // A completed role says so whatever its steps hold; otherwise the first step not done is
    // reported, e.g. firmware done and version failed with status "timeout" gives "version failed:
    // timeout".
    if (r.completed)
        return "completed";
    for (const site_step& s : r.steps)
        if (s.state != step_state::done)
            return s.name + " " + site_step_state_text(s.state) + (s.status.empty() ? "" : ": " + s.status);
    // Every step is done yet the role is not completed: the stop flag tells which.
    return r.stopped ? "stopped" : "not done";
}

void role_json(const role_result& r, std::ostream& out)
{
    // For an unplanned device the role is null and the planned_* members are left out, not written
    // as null.
    out << "{\"role\": " << (r.plan ? json_quote(r.plan->role) : "null");
    if (r.plan)
        out << ", \"line\": " << r.plan->line << ", \"planned_address\": " << json_quote(r.plan->address)
            << ", \"planned_mac\": " << (r.plan->mac ? json_quote(mac_text(*r.plan->mac)) : "null")
            << ", \"planned_firmware\": " << json_or_null(r.plan->firmware);
    out << ", \"address\": " << json_quote(r.address) << ", \"mac\": " << json_or_null(r.mac)
        << ", \"verdict\": " << json_quote(site_verdict_text(r.verdict)) << ", " << json_text_member("status", r.status)
        << ", \"device_type\": " << json_or_null(r.device_type)
        << ", \"firmware_before\": " << json_or_null(r.firmware_before)
        << ", \"firmware_after\": " << json_or_null(r.firmware_after)
        << ", \"crc_before\": " << json_or_null(r.crc_before) << ", \"crc_after\": " << json_or_null(r.crc_after)
        << ", \"differences\": " << field_changes_json(r.changes) << ", \"steps\": [";
    // Steps keep their listed order; seconds are printed with three decimals.
    for (size_t k = 0; k < r.steps.size(); ++k) {
        const site_step& s = r.steps[k];
        out << (k ? ", " : "") << "{\"name\": " << json_quote(s.name)
            << ", \"state\": " << json_quote(site_step_state_text(s.state)) << ", "
            << json_text_member("status", s.status) << ", \"seconds\": " << c_format("%.3f", s.seconds) << "}";
    }
    out << "], \"loopback\": [";
    for (size_t k = 0; k < r.loopback.size(); ++k)
        out << (k ? ", " : "") << "{\"channel\": " << json_quote(r.loopback[k].channel)
            << ", \"verdict\": " << json_quote(r.loopback[k].verdict) << "}";
    out << "], \"completed\": " << (r.completed ? "true" : "false")
        << ", \"stopped\": " << (r.stopped ? "true" : "false") << "}";
}

long jobs_of(const cli_args& a, bool* ok)
{
    // With no --jobs the default stays and ok is true; otherwise the text must parse and lie
    // within 1..64, and callers must not use the value when ok is false.
    int64_t jobs = SITE_DEFAULT_JOBS;
    *ok = !a.jobs || (c_parse_int64(*a.jobs, &jobs) && jobs >= 1 && jobs <= SITE_MAX_JOBS);
    return static_cast<long>(jobs);
}

// Reads only (no sessions kept), prints the result either way, and succeeds only when nothing
// differs from the plan.
int survey(const site_plan& plan, const cli_args& a, cli_io& io, size_t jobs)
{
    password_source pw(a);
    site_survey s;
    if (const int rc = survey_site(plan, a, io, jobs, pw, false, &s); rc != ROVD_EXIT_OK)
        return rc;
    // Any device answering that the plan does not name fails the survey too.
    bool all_ok = s.unplanned.empty();
    for (const role_result& r : s.roles)
        all_ok = all_ok && r.verdict == site_verdict::as_planned;
    if (a.json)
        print_site_json(s, all_ok, io);
    else
        print_site_table(s, false, io);
    return all_ok ? ROVD_EXIT_OK : ROVD_EXIT_FAILED;
}

} // namespace

void print_site_table(const site_survey& s, bool with_steps, cli_io& io)
{
    // The last column holds the step summary of steps_text when with_steps is set, else the
    // survey's status text.
    std::vector<std::vector<std::string>> rows{{"role", "address", "mac", "verdict", with_steps ? "result" : "status"}};
    auto add = [&](const role_result& r) {
        rows.push_back({escaped_text(role_name(r)), r.address, dash(r.mac), site_verdict_text(r.verdict),
                        escaped_text(shown_text(with_steps ? steps_text(r) : r.status))});
    };
    // Planned roles first, in plan order, then unplanned devices, all in one table so the columns
    // line up.
    for (const role_result& r : s.roles)
        add(r);
    for (const role_result& r : s.unplanned)
        add(r);
    io.out << text_table(rows);
    // The differences under the table, as `apply` prints them.
    for (const role_result& r : s.roles)
        for (const field_change& c : r.changes)
            io.out << escaped_text(role_name(r)) << " " << c.name << ": " << escaped_text(c.old_value) << " -> "
                   << escaped_text(c.new_value) << "\n";
}

void print_site_json(const site_survey& s, bool ok, cli_io& io)
{
    // Each array element starts on its own line; an empty array prints as [].
    io.out << "{\"ok\": " << (ok ? "true" : "false") << ", \"roles\": [";
    for (size_t i = 0; i < s.roles.size(); ++i) {
        io.out << (i ? ",\n" : "\n");
        role_json(s.roles[i], io.out);
    }
    // The closing bracket gets its own line only after at least one element.
    io.out << (s.roles.empty() ? "" : "\n") << "], \"unplanned\": [";
    for (size_t i = 0; i < s.unplanned.size(); ++i) {
        io.out << (i ? ",\n" : "\n");
        role_json(s.unplanned[i], io.out);
    }
    io.out << (s.unplanned.empty() ? "]}\n" : "\n]}\n");
}

int run_site(const cli_args& a, cli_io& io)
{
    const char* usage = "usage: rovd site survey|commission PLAN ... | rovd site replace PLAN ROLE ... | rovd site verify RECORD ... "
                        "(rovd help site)";
    // Every subcommand needs at least itself and a plan or record operand.
    if (a.operands.size() < 2)
        return usage_error(io, usage);
    const std::string& sub = a.operands[0];
    bool jobs_ok = false;
    // --jobs is checked before the subcommand is known, so a bad value is refused with this
    // message even for replace or verify, which do not take it.
    const long jobs = jobs_of(a, &jobs_ok);
    if (!jobs_ok)
        return usage_error(io, "--jobs takes a number from 1 to " + std::to_string(SITE_MAX_JOBS));
    // Each subcommand's own options; another is refused before the plan is read.
    struct sub_spec {
        const char* name;
        size_t operands;
        std::vector<std::string> options;
    };
    // The operand count includes the subcommand itself: "survey PLAN" is 2 and "replace PLAN ROLE"
    // is 3.
    static const sub_spec SUBS[] = {
        {"survey", 2, {"--search", "--adapter", "--jobs", "--json", "--password-file"}},
        {"commission", 2, {"--search", "--adapter", "--jobs", "--dry-run", "--yes", "--json", "--password-file"}},
        {"replace", 3, {"--mac", "--adapter", "--yes", "--update-plan", "--json", "--password-file"}},
        {"verify", 2, {"--devices", "--search", "--adapter", "--json", "--password-file"}},
    };
    const sub_spec* spec = nullptr;
    for (const sub_spec& s : SUBS)
        if (sub == s.name)
            spec = &s;
    if (!spec)
        return usage_error(io, "no site command " + sub + " (" + usage + ")");
    if (a.operands.size() != spec->operands)
        return usage_error(io, usage);
    // The first option the subcommand does not list is refused, so no option is silently ignored.
    for (const std::string& o : a.options_seen)
        if (std::find(spec->options.begin(), spec->options.end(), o) == spec->options.end())
            return usage_error(io, "rovd site " + sub + " takes no option " + o);
    // For these three --adapter only narrows a search; replace takes --adapter on its own.
    if ((sub == "survey" || sub == "commission" || sub == "verify") && a.adapter && !a.search)
        return usage_error(io, "--adapter goes with --search");
    if (sub == "verify" && a.search && !a.devices)
        return usage_error(io, "--search goes with --devices");
    // verify reads a record, so it runs before any plan is loaded.
    if (sub == "verify")
        return run_site_verify(a, io); // a record, not a plan

    site_plan plan;
    std::vector<plan_problem> problems;
    // Every problem found is printed, not only the first, and the usage exit code is returned
    // without contacting any device.
    if (!load_site_plan(a.operands[1], value_reading(a), &plan, &problems)) {
        for (const plan_problem& p : problems)
            io.err << "rovd: " << escaped_path(a.operands[1]) << ": " << escaped_text(plan_problem_text(p)) << "\n";
        io.err << "rovd: the plan is refused: no device was touched\n";
        return ROVD_EXIT_USAGE;
    }
    if (sub == "survey")
        return survey(plan, a, io, static_cast<size_t>(jobs));
    if (sub == "replace")
        return run_site_replace(plan, a.operands[2], a, io);
    // Only commission is left here, because the table lookup admitted just four names.
    return run_site_commission(plan, a, io, static_cast<size_t>(jobs));
}
