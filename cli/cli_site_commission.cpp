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
#include "config/device_config_layout.h"
#include "link/file_upload.h"
#include "ops/image_ops.h"
#include "ops/iocheck/io_check_files.h"
#include "ops/iocheck/io_check_module.h"
#include "ops/iocheck/io_check_plan.h"
#include "ops/patch_run.h"
#include "platform/bytes/byte_reader.h"
#include "platform/files/files.h"
#include "platform/files/handles.h"
#include "platform/net/sock.h"
#include "platform/term/stop_request.h"
#include "platform/term/terminal.h"
#include "platform/text/text.h"

namespace {

// A device that confirmed a restart is down a while: its version is asked
// for once a second up to this long.
constexpr int RESTART_VERSION_SECONDS = 60;
// How long a device that confirmed a restart may take to go down (to end
// its connections).
constexpr int RESTART_DOWN_SECONDS = 10;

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

// The address a device takes at its start from these settings.
uint32_t planned_address(const device_config& c)
{
    return byte_reader(c.raw.data() + CFG_IP_ADDR, 4).be32();
}

class role_runner {
public:
    // `kept`: the session the survey read the unit in (null: none kept).
    role_runner(role_result& r, cli_session* kept, password_source& pw, const std::atomic<bool>& stop,
                const std::filesystem::path& plan_folder)
        : r_(r), kept_(kept), pw_(pw), stop_(stop), plan_folder_(plan_folder)
    {
    }

    // A unit that answers at another address than its role's (`moved`)
    // gets its role's settings, which give it the role's address, and
    // takes that address at a restart: run() ends for it with the settings
    // written and verified where it answers; send_restart(), wait_gone()
    // and confirm_move() then bring it to the role's address, the loopback
    // check after them. `refusal`: why it may not go there (another unit
    // holds the address and keeps it); empty: it may.
    void refuse_move(std::string refusal) { move_refusal_ = std::move(refusal); }
    bool moving() const { return r_.verdict == site_verdict::moved; }
    // Its settings are written and verified where it answers; the move is
    // still to come.
    bool move_pending() const { return moving() && settings_done_ && !r_.stopped; }

    void run(bool dry_run)
    {
        const site_role& role = *r_.plan;
        const bool firmware = !role.firmware.empty() && r_.firmware_before != role.firmware;
        if (firmware) {
            r_.steps.push_back({"firmware", step_state::not_started, {}, 0, {}});
            r_.steps.push_back({"version", step_state::not_started, {}, 0, {}});
        }
        r_.steps.push_back({"settings", step_state::not_started, {}, 0, {}});
        if (moving())
            r_.steps.push_back({"address", step_state::not_started, {}, 0, {}});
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
        settings_done_ = true;
        if (moving())
            return; // the rest once every unit that moves has its settings
        finish();
    }

    // Asks the unit to restart where it answers now: it comes up at the
    // address its new settings give it. `may`: every unit that holds that
    // address now goes too (false: `why` names the one that stays).
    void send_restart(bool may, const std::string& why)
    {
        site_step& s = step_named("address");
        if (must_stop(&stop_)) {
            r_.stopped = true;
            return;
        }
        s.at = utc_now_text();
        move_started_ = clock_type::now();
        if (!may) {
            s.state = step_state::failed;
            s.status = "not restarted: " + why + "; it takes " + r_.plan->address + " at its next restart";
            return;
        }
        restarted_on_ = &session();
        const op_result res = restarted_on_->ops().reboot();
        s.status = res.status;
        restarted_ = res.ok;
        if (!res.ok) {
            end_session();
            s.state = step_state::failed;
            s.seconds = std::chrono::duration<double>(clock_type::now() - move_started_).count();
        }
    }

    // After every restart was sent: the unit gone down (its connection
    // ended), then its session dropped.
    void wait_gone()
    {
        if (restarted_ && restarted_on_)
            wait_down(*restarted_on_);
        restarted_on_ = nullptr;
        end_session();
    }

    // The unit, after its restart, at the role's address holding the
    // role's settings; then the loopback check there.
    void confirm_move()
    {
        if (!restarted_)
            return;
        site_step& s = step_named("address");
        const bool ok = answers_at_role_address(s);
        s.seconds = std::chrono::duration<double>(clock_type::now() - move_started_).count();
        s.state = ok ? step_state::done : step_state::failed;
        if (ok)
            finish();
    }

private:
    // A device that confirmed its restart ends its connections as it goes
    // down. The move waits for that (a bounded while: then it goes on
    // without), so that no unit is asked for at the role's address while
    // the one that held it is still up there.
    void wait_down(cli_session& ses)
    {
        link_conn* c = ses.ops().connected() ? ses.ops().connection(OPS_IMAGE_SECONDS) : nullptr;
        const int sock = c ? c->socket() : -1;
        if (sock < 0)
            return;
        const auto deadline = clock_type::now() + std::chrono::seconds(RESTART_DOWN_SECONDS);
        poll_set set;
        set.add(sock);
        uint8_t buf[512];
        while (clock_type::now() < deadline && !must_stop(&stop_)) {
            if (set.wait(100) <= 0)
                continue;
            const long n = sock_recv_now(sock, buf, sizeof buf);
            if (n == 0 || n == -1)
                return; // closed: it is down
        }
    }

    // A restart ends every connection: none of this unit's serves again.
    void end_session()
    {
        if (kept_)
            kept_->ops().close();
        kept_ = nullptr;
        fresh_.reset();
    }

    // The steps after the settings (and the move), then the role is done.
    void finish()
    {
        const site_role& role = *r_.plan;
        if (!role.iocheck.empty() && !step(step_named("loopback check"), [&](site_step& s) { return loopback(s); }))
            return;
        r_.completed = true;
    }

    site_step& step_named(const char* name)
    {
        for (site_step& s : r_.steps)
            if (s.name == name)
                return s;
        return r_.steps.back(); // every caller names a step run() listed
    }

    // Asked once a second while the unit restarts: the role's address
    // answering with the role's settings. Until then it may be down, or
    // the unit that held the address before may still answer there.
    bool answers_at_role_address(site_step& s)
    {
        const site_role& role = *r_.plan;
        device_record at;
        std::string why;
        if (!device_of(role.address, &at, &why)) {
            s.status = why;
            return false;
        }
        const auto deadline = clock_type::now() + std::chrono::seconds(RESTART_VERSION_SECONDS);
        for (;;) {
            fresh_ = std::make_unique<cli_session>(at, pw_);
            const image_read_result img = fresh_->ops().read_image();
            fresh_->take_statuses();
            if (img.ok && img.image.raw == role.target.raw) {
                dev_ = at;
                r_.address = role.address;
                s.status = "answers at " + role.address;
                return true;
            }
            s.status = img.ok ? role.address + " answers with other settings" : fresh_->failure_text(img.status);
            if (clock_type::now() >= deadline || must_stop(&stop_)) {
                s.status = "not at " + role.address + " after its restart: " + s.status;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }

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
        if (moving()) {
            // Written, they send it to the address they name at its next
            // restart: only to its role's, and only where no unit stays.
            const uint32_t to = planned_address(r_.plan->target);
            if (to != r_.plan->ipv4) {
                s.status = "not written: its settings give it the address " + ipv4_text(to) +
                           " (wan.ip_address), not its role's address " + r_.plan->address;
                return false;
            }
            if (!move_refusal_.empty()) {
                s.status = "not written: " + move_refusal_;
                return false;
            }
        }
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
    std::string move_refusal_;
    bool settings_done_ = false;
    bool restarted_ = false;
    cli_session* restarted_on_ = nullptr; // the session the restart went out in, until it is dropped
    clock_type::time_point move_started_{};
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

// The unit found answering at the role's address now, when one answers
// there.
const site_found* holder_of(const site_survey& s, const site_role& role)
{
    for (const site_found& f : s.found)
        if (f.ipv4 == role.ipv4 && f.answered)
            return &f;
    return nullptr;
}

// The role whose moved unit this found unit is (SIZE_MAX: none).
size_t moving_role_of(const site_survey& s, const site_found* f)
{
    for (size_t j = 0; j < s.roles.size(); ++j)
        if (s.roles[j].verdict == site_verdict::moved && f &&
            s.roles[j].found_index == static_cast<size_t>(f - s.found.data()))
            return j;
    return SIZE_MAX;
}

std::string unit_named(const site_found& f)
{
    return "the unit " + (f.mac.empty() ? std::string("whose MAC is not known") : f.mac);
}

// Why role i's moved unit may not take its role's address: another unit
// answers there and no role moves it away. Empty: it may.
std::string move_refusal(const site_survey& s, size_t i)
{
    const role_result& r = s.roles[i];
    if (r.verdict != site_verdict::moved)
        return {};
    const site_found* holder = holder_of(s, *r.plan);
    if (!holder || moving_role_of(s, holder) != SIZE_MAX)
        return {};
    return r.plan->address + " answers with " + unit_named(*holder) + ", which stays there";
}

// Whether the unit at role i's address (if any) leaves it in this run:
// its own role's settings are written too, so it restarts with this one.
bool holder_moves(const site_survey& s, size_t i, const std::vector<std::unique_ptr<role_runner>>& runners,
                  std::string* why)
{
    const site_found* holder = holder_of(s, *s.roles[i].plan);
    if (!holder)
        return true;
    const size_t j = moving_role_of(s, holder);
    if (j != SIZE_MAX && runners[j]->move_pending())
        return true;
    *why = s.roles[i].plan->address + " is still held by " + unit_named(*holder) +
           (j != SIZE_MAX ? ", whose own role's settings were not written" : "");
    return false;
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
    std::vector<std::unique_ptr<role_runner>> runners(s.roles.size());
    std::vector<cli_session*> kept(s.roles.size(), nullptr);
    for (size_t i = 0; i < s.roles.size(); ++i) {
        role_result& r = s.roles[i];
        kept[i] = r.found_index < s.sessions.size() ? s.sessions[r.found_index].get() : nullptr;
        runners[i] = std::make_unique<role_runner>(r, kept[i], pw, stop, plan.folder);
        runners[i]->refuse_move(move_refusal(s, i));
    }
    run_jobs(jobs, s.roles.size(), [&](size_t i) {
        runners[i]->run(a.dry_run);
        if (kept[i] && !runners[i]->move_pending())
            kept[i]->ops().close();
        if (stop_requested())
            stop.store(true);
    });
    // The units that move: each restarts once every unit at its role's
    // address goes as well. Every restart is sent before any unit is
    // waited for, and every unit is down before any is read at its new
    // address: a pair that swaps addresses goes down together and never
    // answers on one address twice.
    std::vector<size_t> movers;
    for (size_t i = 0; i < runners.size(); ++i)
        if (runners[i]->move_pending())
            movers.push_back(i);
    run_jobs(jobs, movers.size(), [&](size_t k) {
        std::string why;
        const bool may = holder_moves(s, movers[k], runners, &why);
        runners[movers[k]]->send_restart(may, why);
    });
    run_jobs(jobs, movers.size(), [&](size_t k) { runners[movers[k]]->wait_gone(); });
    run_jobs(jobs, movers.size(), [&](size_t k) {
        runners[movers[k]]->confirm_move();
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
