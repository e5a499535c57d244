// rovd apply: one template image, one CSV row of values per device, and for
// each device what rovd write does, up to N devices at once.
#include <atomic>
#include <memory>
#include <mutex>
#include <ostream>

#include "cli/cli_commands.h"
#include "cli/cli_commission.h"
#include "cli/cli_targets.h"
#include "cli/cli_status.h"
#include "cli/cli_text.h"
#include "config/image_fields.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

namespace {

constexpr long APPLY_MAX_JOBS = 64;
// Connections kept open while the question waits for its answer: each
// pending device keeps its session up to this many; the rest connect again
// for the write, so a long targets file never runs out of descriptors.
constexpr size_t APPLY_MAX_HELD = 256;

struct device_job {
    const target_row* row = nullptr;
    device_record dev;
    device_config target;
    commission_result result;
    std::unique_ptr<cli_session> session; // from the compare on, until the run ends
    bool refused = false; // a value of its row was refused: the device is not touched
};

const char* result_word(const device_job& j, bool dry_run)
{
    if (j.refused)
        return "refused";
    switch (j.result.outcome) {
    case commission_outcome::failed: return "failed";
    case commission_outcome::compared: return dry_run ? "dry-run" : "not-written";
    case commission_outcome::unchanged: return "unchanged";
    case commission_outcome::written: return "written";
    }
    return "failed";
}

// The row's values set on the template, by the field rules: a refusal
// leaves this device out, never the others.
void prepare(const targets_file& t, const device_config& tmpl, field_reading reading, device_job* j)
{
    j->target = tmpl;
    j->result.address = j->row->address;
    for (size_t c = 0; c < t.fields.size(); ++c) {
        const field_set_result r = set_image_field(j->target, t.fields[c], j->row->values[c], reading);
        if (!r.ok) {
            j->refused = true;
            j->result.messages.push_back("line " + std::to_string(j->row->line) + ": " + r.message);
            j->result.status = r.message;
        } else if (!r.message.empty()) {
            j->result.messages.push_back(r.message);
        }
    }
}

} // namespace

int run_apply(const cli_args& a, cli_io& io)
{
    if (a.operands.size() != 2)
        return usage_error(io, "usage: rovd apply TEMPLATE.dev TARGETS.csv [--jobs N] [--dry-run] [--yes]");
    int64_t jobs = 1;
    if (a.jobs && (!c_parse_int64(*a.jobs, &jobs) || jobs < 1 || jobs > APPLY_MAX_JOBS))
        return usage_error(io, "--jobs takes a number from 1 to " + std::to_string(APPLY_MAX_JOBS));
    const std::string& tmpl_file = a.operands[0];
    if (classify_source(tmpl_file) != source_kind::dev_file)
        return usage_error(io, tmpl_file + ": not a .dev file");
    source_settings tmpl;
    if (load_or_fail(tmpl_file, a, io, &tmpl) != ROVD_EXIT_OK)
        return ROVD_EXIT_USAGE;
    std::string text, error;
    if (!read_file_bytes(utf8_path(a.operands[1]), &text, TARGETS_MAX_BYTES + 1))
        return usage_error(io, a.operands[1] + ": cannot read the file");
    targets_file targets;
    if (!parse_targets(text, &targets, &error))
        return usage_error(io, a.operands[1] + ": " + error);
    const bool ask = !a.dry_run && !a.yes;
    if (ask && !stdin_is_terminal())
        return usage_error(io, "not written: standard input is no terminal to confirm on; give --yes");

    std::vector<device_job> list(targets.rows.size());
    for (size_t i = 0; i < list.size(); ++i) {
        list[i].row = &targets.rows[i];
        std::string why;
        device_of(list[i].row->address, &list[i].dev, &why); // checked by parse_targets
        prepare(targets, tmpl.ws.config, value_reading(a), &list[i]);
    }
    password_source pw(a);
    std::atomic<size_t> held{0};
    std::mutex err_mu;
    // Each device's messages go out together, as soon as its step ends.
    auto tell = [&](const device_job& j, size_t from) {
        std::lock_guard<std::mutex> g(err_mu);
        for (size_t m = from; m < j.result.messages.size(); ++m)
            io.err << "rovd: " << escaped_text(j.row->address) << ": " << escaped_text(j.result.messages[m]) << "\n";
        io.err.flush();
    };
    auto compare = [&](device_job& j) {
        if (j.refused) {
            tell(j, 0);
            return;
        }
        // The notes of its values, then the device's status texts.
        j.session = std::make_unique<cli_session>(j.dev, pw);
        commission_compare(*j.session, j.target, &j.result);
        tell(j, 0);
    };
    auto write = [&](device_job& j) {
        if (j.refused || j.result.outcome != commission_outcome::compared) {
            j.session.reset();
            return;
        }
        if (!j.session)
            j.session = std::make_unique<cli_session>(j.dev, pw);
        const size_t from = j.result.messages.size();
        commission_write(*j.session, j.target, &j.result);
        j.session.reset();
        tell(j, from);
    };
    if (a.yes && !a.dry_run) {
        run_jobs(static_cast<size_t>(jobs), list.size(), [&](size_t i) {
            compare(list[i]);
            write(list[i]);
        });
    } else {
        run_jobs(static_cast<size_t>(jobs), list.size(), [&](size_t i) {
            device_job& j = list[i];
            compare(j);
            // Kept open for the write the answer may start; closed otherwise.
            if (!ask || j.result.outcome != commission_outcome::compared || held.fetch_add(1) >= APPLY_MAX_HELD)
                j.session.reset();
        });
    }
    if (!a.json)
        for (const device_job& j : list)
            for (const field_change& c : j.result.changes)
                io.out << escaped_text(j.row->address) << " " << c.name << ": " << escaped_text(c.old_value) << " -> "
                       << escaped_text(c.new_value) << "\n";
    if (ask) {
        size_t pending = 0;
        for (const device_job& j : list)
            pending += !j.refused && j.result.outcome == commission_outcome::compared;
        io.out.flush();
        if (pending && ask_yes(shown_text("rovd: write " + std::to_string(pending) + " devices?")))
            run_jobs(static_cast<size_t>(jobs), list.size(), [&](size_t i) { write(list[i]); });
    }

    bool all_ok = true;
    for (const device_job& j : list) {
        const bool ok = !j.refused && (a.dry_run ? j.result.outcome != commission_outcome::failed : j.result.holds_target());
        all_ok = all_ok && ok;
    }
    if (a.json) {
        io.out << "{\"ok\": " << (all_ok ? "true" : "false") << ", \"devices\": [";
        for (size_t i = 0; i < list.size(); ++i) {
            const device_job& j = list[i];
            io.out << (i ? ",\n" : "\n") << "{\"address\": " << json_quote(j.row->address)
                   << ", \"result\": " << json_quote(result_word(j, a.dry_run))
                   << ", \"holds_image\": " << (!j.refused && j.result.holds_target() ? "true" : "false")
                   << ", \"status\": " << json_quote(shown_status(j.result.status))
                   << ", \"status_code\": " << json_quote(status_code(j.result.status))
                   << ", \"differences\": " << field_changes_json(j.result.changes) << "}";
        }
        io.out << "\n]}\n";
    } else {
        io.out << c_format("%-21s %-11s %7s  %s\n", "address", "result", "fields", "status");
        for (const device_job& j : list)
            io.out << c_format("%-21s %-11s %7zu  %s\n", escaped_text(j.row->address).c_str(), result_word(j, a.dry_run),
                               j.result.changes.size(), escaped_text(shown_text(j.result.status)).c_str());
    }
    return all_ok ? ROVD_EXIT_OK : ROVD_EXIT_FAILED;
}
