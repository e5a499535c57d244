// rovd site commission: after a survey, each role brought to its plan, up to
// N roles at once: the firmware first (the patch as `rovd patch` runs it,
// then the version read again), then the settings (written, read back and
// verified as `write` does), then the loopback check. A role's failure
// stops that role alone. A stop (Ctrl-C, SIGTERM) lets no new step begin;
// the steps under way end within their own bounded waits.
#include <chrono>
#include <memory>
#include <ostream>
#include <thread>

#include "cli/cli_commission.h"
#include "cli/cli_device.h"
#include "cli/cli_io_report.h"
#include "cli/cli_site.h"
#include "cli/cli_site_record.h"
#include "cli/cli_text.h"
#include "link/file_upload.h"
#include "ops/image_ops.h"
#include "ops/iocheck/io_check_files.h"
#include "ops/iocheck/io_check_module.h"
#include "ops/iocheck/io_check_plan.h"
#include "ops/patch_run.h"
#include "platform/files/files.h"
#include "platform/files/handles.h"
#include "platform/term/stop_request.h"
#include "platform/term/terminal.h"
#include "platform/text/text.h"

namespace {

// A device that confirmed a restart is down a while: its version is asked
// for once a second up to this long.
constexpr int RESTART_VERSION_SECONDS = 60;

using clock_type = std::chrono::steady_clock;

// The patch run's lines, kept for the step's status.
class step_sink final : public patch_sink, public progress_sink {
public:
    void status_line(const std::string& utf8) override { last = utf8; }
    void show_device(const std::string&, const std::string&) override {}
    void progress_start(uint64_t) override {}
    progress_sink* progress() override { return this; }
    void post(unsigned, uintptr_t, intptr_t) override {}
    std::string last;
};

bool must_stop(const std::atomic<bool>* stop) { return stop->load() || stop_requested(); }

class role_runner {
public:
    // `kept`: the session the survey read the unit in (null: none kept).
    role_runner(role_result& r, cli_session* kept, password_source& pw, const std::atomic<bool>& stop,
                const std::filesystem::path& plan_folder)
        : r_(r), kept_(kept), pw_(pw), stop_(stop), plan_folder_(plan_folder)
    {
    }

    void run(bool dry_run)
    {
        const site_role& role = *r_.plan;
        const bool firmware = !role.firmware.empty() && r_.firmware_before != role.firmware;
        if (firmware) {
            r_.steps.push_back({"firmware", step_state::not_started, {}, 0, {}});
            r_.steps.push_back({"version", step_state::not_started, {}, 0, {}});
        }
        r_.steps.push_back({"settings", step_state::not_started, {}, 0, {}});
        if (!role.iocheck.empty())
            r_.steps.push_back({"loopback check", step_state::not_started, {}, 0, {}});
        if (!reachable())
            return;
        if (dry_run) {
            for (site_step& s : r_.steps)
                s.status = "would run";
            return;
        }
        device_of(r_.address, &dev_, &why_); // an address the survey read
        if (kept_)
            dev_ = kept_->device(); // as the survey had it (its MAC, a search's answer)
        size_t k = 0;
        if (firmware) {
            if (!step(r_.steps[k++], [&](site_step& s) { return patch(s); }))
                return;
            if (!step(r_.steps[k++], [&](site_step& s) { return version(s); }))
                return;
        } else {
            r_.firmware_after = r_.firmware_before;
        }
        if (!step(r_.steps[k++], [&](site_step& s) { return settings(s); }))
            return;
        if (!role.iocheck.empty() && !step(r_.steps[k++], [&](site_step& s) { return loopback(s); }))
            return;
        r_.completed = true;
    }

private:
    // A role whose unit cannot be had gets no step: its verdict says why.
    bool reachable()
    {
        switch (r_.verdict) {
        case site_verdict::missing:
        case site_verdict::login_refused:
        case site_verdict::unreadable:
            for (site_step& s : r_.steps)
                s.state = step_state::skipped;
            return false;
        case site_verdict::replaced:
        case site_verdict::blank:
            // Another unit: it takes the role by `rovd site replace`, which
            // also names it in the plan.
            for (site_step& s : r_.steps) {
                s.state = step_state::skipped;
                s.status = "another unit answers here: rovd site replace gives it the role";
            }
            return false;
        default: return true;
        }
    }

    template <class F>
    bool step(site_step& s, F&& body)
    {
        if (must_stop(&stop_)) {
            r_.stopped = true;
            return false;
        }
        s.at = utc_now_text();
        const auto t0 = clock_type::now();
        const bool ok = body(s);
        s.seconds = std::chrono::duration<double>(clock_type::now() - t0).count();
        s.state = ok ? step_state::done : step_state::failed;
        return ok;
    }

    bool patch(site_step& s)
    {
        const site_role& role = *r_.plan;
        if (role.patch_script.empty()) {
            s.status = "the plan names no patch to bring firmware " + role.firmware;
            return false;
        }
        patch_device_job job;
        job.folder = role.patch_folder;
        job.script = role.patch_script;
        job.range = patch_progress_range(job.folder, job.script);
        job.row = {r_.address, role.role};
        cli_credentials creds(pw_);
        job.creds = &creds;
        job.link = ROVD_LINK;
        worker_ctx ctx;
        ctx.state.store(WORKER_RUNNING);
        step_sink sink;
        // The patch runs over the survey's session where one is kept: the
        // unit then sees two connections and two logins in all, this one
        // and the one after the restart, which no session outlives. Without
        // a kept session the patch connects and logs in on its own.
        link_conn* conn = kept_ ? kept_->ops().connection(OPS_IMAGE_SECONDS) : nullptr;
        const patch_device_result res = conn ? patch_run_on(job, *conn, ctx, sink) : patch_run_device(job, ctx, sink);
        ctx.state.store(WORKER_ENDED);
        // The device restarts after the patch: this connection is of no more use.
        if (kept_)
            kept_->ops().close();
        kept_ = nullptr;
        s.status = creds.failure_text(res.lines.empty() ? sink.last : res.lines.back());
        if (res.ok)
            s.status = res.lines.empty() ? std::string(PATCH_TEXT_ALL_OK) : res.lines.back();
        return res.ok;
    }

    // The version after the patch, asked again while the device restarts.
    bool version(site_step& s)
    {
        const auto deadline = clock_type::now() + std::chrono::seconds(RESTART_VERSION_SECONDS);
        for (;;) {
            // A fresh session each time: one that failed serves no more.
            fresh_ = std::make_unique<cli_session>(dev_, pw_);
            const op_result v = fresh_->ops().read_version();
            fresh_->take_statuses();
            if (v.ok) {
                r_.firmware_after = v.status;
                if (v.status == r_.plan->firmware) {
                    s.status = v.status;
                    return true;
                }
                s.status = "the firmware after the patch is " + v.status + ", not " + r_.plan->firmware;
                return false;
            }
            s.status = fresh_->failure_text(v.status);
            if (clock_type::now() >= deadline || must_stop(&stop_))
                return false;
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }

    bool settings(site_step& s)
    {
        commission_result c;
        cli_session& ses = session();
        commission_compare(ses, r_.plan->target, &c);
        if (c.outcome == commission_outcome::compared)
            commission_write(ses, r_.plan->target, &c);
        s.status = c.status;
        if (!c.holds_target())
            return false;
        r_.crc_after = image_crc_text(r_.plan->target);
        if (c.outcome == commission_outcome::unchanged)
            s.status = "unchanged";
        return true;
    }

    // The test station's loopback check on the unit's module port, as
    // `rovd iocheck` runs it: every output back to 0 however it ends, a
    // stop request too.
    bool loopback(site_step& s)
    {
        const std::optional<io_check_plan> plan = io_plan_parse(r_.plan->iocheck_text);
        if (!plan) {
            s.status = "the loopback check plan cannot be read";
            return false;
        }
        io_check_module_options opt;
        opt.stop_asked = [this] { return must_stop(&stop_); };
        const io_check_module_run run = io_check_run_on_module({dev_.info.ipv4(), MODULE_PORT}, *plan, opt);
        if (!run.runner) {
            s.status = run.error;
            return false;
        }
        for (const io_channel_verdict& v : run.runner->verdicts())
            r_.loopback.push_back({v.input, v.result()});
        const bool passed = run.runner->passed() && run.runner->zeros_sent();
        s.status = std::string(passed ? "passed" : "not passed") + " (" + io_end_text(run.runner->end()) +
                   (run.runner->zeros_sent() ? ", outputs set to 0)" : ", outputs not confirmed at 0)");
        const bool saved = save_report(*run.runner, run.module_info, run.started_us);
        if (!saved)
            s.status += "; its report could not be written";
        return passed && saved;
    }

    // The check's CSV and PDF, as `rovd iocheck --report` writes them, in
    // the records/ folder its record goes to (made here when missing; a
    // link there is refused, as for the record). A check whose report was
    // not written is not done: the report is what the handover shows.
    bool save_report(const io_check_runner& runner, const std::string& module_info, int64_t started_us)
    {
        const int top = folder_open(plan_folder_);
        const int dir = top >= 0 ? folder_open_inside(top, SITE_RECORD_FOLDER) : -1;
        handle_close(top);
        if (dir < 0)
            return false;
        handle_close(dir);
        const std::filesystem::path records = plan_folder_ / SITE_RECORD_FOLDER;
        const io_report_files files = io_report_save(
            io_make_report(runner, module_info, started_us),
            [&records](const std::string& name) { return records / utf8_path(name); }, draw_io_report_pdf);
        const auto relative = [](const std::filesystem::path& p) {
            return p.empty() ? std::string() : std::string(SITE_RECORD_FOLDER) + "/" + path_utf8(p.filename());
        };
        r_.report = {relative(files.csv), relative(files.pdf)};
        return files.written();
    }

    // The job's session: the survey's while it serves, else one of its own.
    cli_session& session()
    {
        if (kept_ && kept_->ops().failure() == session_failure::none)
            return *kept_;
        if (!fresh_ || fresh_->ops().failure() != session_failure::none)
            fresh_ = std::make_unique<cli_session>(dev_, pw_);
        return *fresh_;
    }

    role_result& r_;
    cli_session* kept_;
    std::unique_ptr<cli_session> fresh_;
    password_source& pw_;
    const std::atomic<bool>& stop_;
    const std::filesystem::path& plan_folder_;
    device_record dev_;
    std::string why_;
};

const char* state_text(step_state s)
{
    switch (s) {
    case step_state::done: return "done";
    case step_state::failed: return "failed";
    case step_state::skipped: return "skipped";
    case step_state::not_started: return "not started";
    }
    return "not started";
}

} // namespace

const char* site_step_state_text(step_state s) { return state_text(s); }

void commission_role(role_result& r, cli_session* kept, password_source& pw, const std::atomic<bool>& stop,
                     bool dry_run, const std::filesystem::path& plan_folder)
{
    role_runner(r, kept, pw, stop, plan_folder).run(dry_run);
}

int run_site_commission(const site_plan& plan, const cli_args& a, cli_io& io, size_t jobs)
{
    const bool ask = !a.dry_run && !a.yes;
    if (ask && !stdin_is_terminal())
        return usage_error(io, "not commissioned: standard input is no terminal to confirm on; give --yes");
    stop_request_scope guard(STOP_ON_INTERRUPT | STOP_ON_TERMINATION | STOP_RESUMES_CALLS);
    password_source pw(a);
    const site_record_run record(plan, "commission", a.dry_run);
    site_survey s;
    if (const int rc = survey_site(plan, a, io, jobs, pw, !a.dry_run, &s); rc != ROVD_EXIT_OK)
        return rc;
    if (ask) {
        print_site_table(s, false, io);
        io.out.flush();
        if (!ask_yes(shown_text("rovd: commission " + std::to_string(s.roles.size()) + " roles?")))
            return ROVD_EXIT_FAILED;
    }
    std::atomic<bool> stop{false};
    run_jobs(jobs, s.roles.size(), [&](size_t i) {
        role_result& r = s.roles[i];
        cli_session* kept = r.found_index < s.sessions.size() ? s.sessions[r.found_index].get() : nullptr;
        commission_role(r, kept, pw, stop, a.dry_run, plan.folder);
        if (kept)
            kept->ops().close();
        if (stop_requested())
            stop.store(true);
    });
    const bool stopped = stop.load() || stop_requested();
    if (stopped)
        io.err << "rovd: stopped by Ctrl-C or a request to end: no new step was begun\n";
    bool all_ok = !stopped;
    for (const role_result& r : s.roles)
        all_ok = all_ok && (a.dry_run ? r.verdict != site_verdict::missing : r.completed);
    if (record.write(s, stopped, io).empty())
        all_ok = false;
    if (a.json)
        print_site_json(s, all_ok, io);
    else
        print_site_table(s, true, io);
    return all_ok ? ROVD_EXIT_OK : ROVD_EXIT_FAILED;
}
