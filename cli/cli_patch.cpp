// rovd patch: the patch dialog's run (the list file against each device)
// for many devices, up to N at once, each on a worker context of its own.
// Around each run the device's firmware version is read, before and after,
// so the summary shows what changed. Ctrl-C stops every running device
// (its state word to 0 and its connection shut down) and still prints the
// summary.
#include <atomic>
#include <filesystem>
#include <memory>
#include <ostream>
#include <thread>

#include "cli/cli_commands.h"
#include "cli/cli_commission.h"
#include "cli/cli_device.h"
#include "cli/cli_patch_screen.h"
#include "cli/cli_status.h"
#include "cli/cli_table.h"
#include "cli/cli_text.h"
#include "ops/image_ops.h"
#include "ops/patch_run.h"
#include "ops/patch_script.h"
#include "platform/files/files.h"
#include "platform/files/handles.h"
#include "platform/term/stop_request.h"
#include "platform/term/terminal.h"
#include "platform/text/text.h"

namespace {

namespace fs = std::filesystem;

constexpr long PATCH_MAX_JOBS = 64;
constexpr size_t PATCH_MAX_DEVICES = 4096;
constexpr int RESTART_VERSION_SECONDS = 60;

// A status text the run noted, escaped as it is shown, and the version
// read it came from ("version before"), if any: the text itself is what
// is put in the run's language and given its code.
struct patch_status {
    std::string when;
    std::string text;
};

std::string line_of(const patch_status& s, const std::string& text)
{
    return s.when.empty() ? text : s.when + ": " + text;
}

// One device of the run and what it came to.
struct patch_target {
    std::string address;
    device_record dev;
    worker_ctx ctx;
    patch_bar bar;
    patch_log log;
    bool ok = false;
    bool stopped = false;
    std::string version_before, version_after; // empty: not read
    patch_status status; // for the summary: the run's last status text
    std::vector<patch_status> statuses;
};

const char* result_word(const patch_target& t)
{
    if (t.stopped)
        return "stopped";
    if (t.ok && t.version_after.empty())
        return "unchecked"; // patched, but its version could not be read back
    return t.ok ? "ok" : "failed";
}

bool succeeded(const patch_target& t) { return std::string(result_word(t)) == "ok" && t.log.good(); }

// Reports one device's run: to its log always, to the screen as the screen
// shows events, and keeps the status texts for the summary.
class target_sink final : public patch_sink, public progress_sink {
public:
    target_sink(patch_target& t, size_t i, patch_screen& screen) : t_(t), i_(i), screen_(screen) {}

    void note(const std::string& raw, bool status, const char* when = "")
    {
        const patch_status s{when, escaped_text(raw)};
        const std::string line = line_of(s, s.text);
        t_.log.line(line);
        screen_.event(i_, line, status);
        if (status) {
            t_.statuses.push_back(s);
            t_.status = s;
        }
    }
    // The device's last line: not a status of its own.
    void end(const std::string& text)
    {
        t_.log.line(text);
        screen_.event(i_, text, true);
    }
    void status_line(const std::string& utf8) override
    {
        restart_failed_ = restart_failed_ || utf8 == PATCH_TEXT_RESTART_FAILED;
        note(utf8, true);
    }
    // The run asked the device to restart (it does so once it came past
    // the reboot line, even when a later line failed) and it confirmed.
    bool restarted() const { return reboot_reached_ && !restart_failed_; }
    void show_device(const std::string&, const std::string&) override {}
    void progress_start(uint64_t range) override
    {
        t_.bar.range.store(range);
        t_.bar.sent.store(0);
    }
    progress_sink* progress() override { return this; }
    void line_result(std::string_view line, bool ok) override
    {
        reboot_reached_ = reboot_reached_ || patch_line_kind_of(line) == patch_line_kind::reboot;
        note(std::string(line) + (ok ? " -> ok" : " -> failed"), false);
    }
    void post(unsigned msg, uintptr_t, intptr_t lparam) override
    {
        if (msg == WM_FILE_PROGRESS && lparam > 0)
            t_.bar.sent.fetch_add(static_cast<uint64_t>(lparam));
    }

private:
    patch_target& t_;
    size_t i_;
    patch_screen& screen_;
    bool reboot_reached_ = false;
    bool restart_failed_ = false;
};

// The login step's texts are the device's status texts too.
class target_credentials final : public cli_credentials {
public:
    target_credentials(password_source& src, target_sink& sink) : cli_credentials(src), sink_(sink) {}
    void show_status(std::string_view text) override { sink_.note(std::string(text), true); }

private:
    target_sink& sink_;
};

// One read of the version: the text, or "" (the login's texts noted).
std::string read_version_once(patch_target& t, target_sink& sink, password_source& pw, op_result* r)
{
    target_credentials creds(pw, sink);
    *r = read_version(t.dev, &creds, &t.ctx.state, ROVD_LINK);
    for (const std::string& s : creds.statuses) // a password that could not be had
        sink.note(s, true);
    return r->ok ? escaped_text(r->status) : std::string();
}

// The version, with its outcome noted. A device that confirmed a restart
// is down for a while: it is asked again, once a second, for at most
// RESTART_VERSION_SECONDS (only the last answer is noted).
std::string version_of(patch_target& t, target_sink& sink, password_source& pw, const char* when, bool restarted)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(RESTART_VERSION_SECONDS);
    op_result r;
    std::string v = read_version_once(t, sink, pw, &r);
    while (v.empty() && restarted && t.ctx.state.load() == WORKER_RUNNING &&
           std::chrono::steady_clock::now() < deadline) {
        for (int k = 0; k < 10 && t.ctx.state.load() == WORKER_RUNNING; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        v = read_version_once(t, sink, pw, &r);
    }
    sink.note(r.status, !r.ok, when);
    return v;
}

void run_target(patch_target& t, size_t i, patch_device_job job, patch_screen& screen, password_source& pw,
                const std::atomic<bool>& stop, int log_dir)
{
    t.ctx.state.store(WORKER_RUNNING);
    // The stop sets the flag before it walks the contexts: one of the two
    // sides sees the other.
    if (stop.load()) {
        t.ctx.state.store(WORKER_ENDED);
        t.stopped = true;
        t.status = {"", CLI_TEXT_PATCH_NOT_STARTED};
        t.bar.phase.store(2);
        return;
    }
    t.bar.phase.store(1);
    target_sink sink(t, i, screen);
    // The log is made as the device starts, so a run holds a descriptor per
    // running device, not per device named.
    if (log_dir >= 0 && !t.log.open_in(log_dir, t.address + ".log")) {
        std::string why = CLI_TEXT_PATCH_NO_LOG;
        why.replace(why.find("%s"), 2, escaped_text(t.address + ".log"));
        t.status = {"", why};
        t.statuses.push_back(t.status);
        screen.event(i, why, true);
    } else {
        patch_status run_status;
        sink.note("start", false);
        t.version_before = version_of(t, sink, pw, "version before", false);
        if (t.ctx.state.load() == WORKER_RUNNING) {
            target_credentials creds(pw, sink);
            job.creds = &creds;
            job.index = static_cast<int>(i);
            job.row.ip_text = t.address;
            job.row.name = t.address; // a device named on the command line has no list row
            const patch_device_result res = patch_run_device(job, t.ctx, sink);
            t.ok = res.ok;
            for (const std::string& s : creds.statuses) // a password that could not be had
                sink.note(s, true);
            if (!res.lines.empty())
                run_status.text = escaped_text(res.lines.back());
        }
        if (t.ctx.state.load() == WORKER_RUNNING)
            t.version_after = version_of(t, sink, pw, "version after", sink.restarted());
        // The summary shows what the run came to, not the login of the
        // version read after it.
        if (!run_status.text.empty())
            t.status = run_status;
        t.stopped = t.ctx.state.load() != WORKER_RUNNING;
    }
    t.ctx.state.store(WORKER_ENDED);
    t.bar.phase.store(2);
    sink.end(std::string("end: ") + result_word(t));
    t.log.close();
}

// A status in the run's language (the version read it came from named
// in English, as every word of rovd's own is).
std::string in_run_language(const patch_status& s) { return line_of(s, shown_text(s.text)); }

void print_summary(const std::vector<std::unique_ptr<patch_target>>& list, bool json, bool all_ok, std::ostream& out)
{
    if (json) {
        auto opt = [](const std::string& v) { return v.empty() ? std::string("null") : json_quote(v); };
        out << "{\"ok\": " << (all_ok ? "true" : "false") << ", \"devices\": [";
        for (size_t i = 0; i < list.size(); ++i) {
            const patch_target& t = *list[i];
            out << (i ? ",\n" : "\n") << "{\"address\": " << json_quote(t.address)
                << ", \"result\": " << json_quote(result_word(t)) << ", \"version_before\": " << opt(t.version_before)
                << ", \"version_after\": " << opt(t.version_after) << ", \"status\": " << json_quote(in_run_language(t.status))
                << ", \"status_code\": " << json_quote(status_code(t.status.text))
                << ", \"log_complete\": " << (t.log.good() ? "true" : "false") << ", \"statuses\": [";
            for (size_t k = 0; k < t.statuses.size(); ++k)
                out << (k ? ", " : "") << json_quote(in_run_language(t.statuses[k]));
            // Beside each status its code, in the same order.
            out << "], \"status_codes\": [";
            for (size_t k = 0; k < t.statuses.size(); ++k)
                out << (k ? ", " : "") << json_quote(status_code(t.statuses[k].text));
            out << "]}";
        }
        out << "\n]}\n";
        return;
    }
    auto shown = [](const std::string& v) { return v.empty() ? std::string("-") : v; };
    std::vector<std::vector<std::string>> rows{{"address", "result", "version before -> after", "status"}};
    for (const auto& p : list) {
        const patch_target& t = *p;
        std::string status = in_run_language(t.status);
        if (!t.log.good())
            status += " (log incomplete)";
        rows.push_back({t.address, result_word(t), shown(t.version_before) + " -> " + shown(t.version_after), status});
    }
    out << text_table(rows);
}

// The list file's name inside `folder`: a bare name as it stands, a path
// (what a shell's completion gives: "patch/list.txt") resolved on the file
// system, links and all, and taken only when it lies inside the folder.
// Empty, or why not.
std::string list_in_folder(const std::string& folder, const std::string& list, std::string* name)
{
    if (list.find('/') == std::string::npos) {
        *name = list;
        return {};
    }
    std::error_code ec;
    const fs::path file = fs::canonical(utf8_path(list), ec);
    if (ec)
        return "no such file";
    const fs::path root = fs::canonical(utf8_path(folder), ec);
    const fs::path inside = ec ? fs::path() : file.lexically_relative(root);
    if (inside.empty() || inside == "." || *inside.begin() == "..")
        return "not inside the patch folder " + folder;
    const std::u8string generic = inside.generic_u8string();
    *name = std::string(generic.begin(), generic.end());
    return {};
}

// The log folder (made when missing), open for the devices' files.
int open_log_dir(const std::string& dir)
{
    std::error_code ec;
    fs::create_directory(utf8_path(dir), ec);
    return folder_open(utf8_path(dir));
}

} // namespace

int run_patch(const cli_args& a, cli_io& io)
{
    const char* usage = "usage: rovd patch FOLDER LIST ADDRESS... [--jobs N] [--log DIR] [--json]";
    if (a.operands.size() < 3)
        return usage_error(io, usage);
    int64_t jobs = 1;
    if (a.jobs && (!c_parse_int64(*a.jobs, &jobs) || jobs < 1 || jobs > PATCH_MAX_JOBS))
        return usage_error(io, "--jobs takes a number from 1 to " + std::to_string(PATCH_MAX_JOBS));
    const std::string& folder = a.operands[0];
    std::error_code ec;
    if (!fs::is_directory(utf8_path(folder), ec))
        return usage_error(io, folder + ": not a folder");
    patch_device_job job;
    job.folder = folder;
    std::string list_name;
    if (const std::string why = list_in_folder(folder, a.operands[1], &list_name); !why.empty())
        return usage_error(io, a.operands[1] + ": " + why);
    if (!patch_read_list(folder, list_name, &job.script))
        return usage_error(io, folder + " " + a.operands[1] + ": " + PATCH_TEXT_LIST_ERROR);
    job.range = patch_progress_range(folder, job.script);
    if (a.operands.size() - 2 > PATCH_MAX_DEVICES)
        return usage_error(io, "at most " + std::to_string(PATCH_MAX_DEVICES) + " devices");

    std::vector<std::unique_ptr<patch_target>> list;
    for (size_t k = 2; k < a.operands.size(); ++k) {
        auto t = std::make_unique<patch_target>();
        std::string why;
        if (!device_of(a.operands[k], &t->dev, &why))
            return usage_error(io, why);
        const uint32_t ip = t->dev.info.ipv4();
        t->address = c_format("%u.%u.%u.%u", ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
        for (const auto& other : list)
            if (other->address == t->address)
                return usage_error(io, a.operands[k] + ": named twice");
        t->bar.address = t->address;
        t->bar.range.store(job.range);
        list.push_back(std::move(t));
    }
    int log_dir = -1;
    if (a.log_dir && (log_dir = open_log_dir(*a.log_dir)) < 0)
        return usage_error(io, *a.log_dir + ": cannot open the log folder");

    std::vector<patch_bar*> bars;
    for (auto& t : list)
        bars.push_back(&t->bar);
    patch_screen screen(io.err, is_terminal(std_stream::err), bars);
    password_source pw(a);
    pw.set_prompt_hooks([&] { screen.hold(); }, [&] { screen.resume(); });
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    {
        // Ctrl-C for the length of the run: a flag that the watcher turns
        // into a stop of every context.
        stop_request_scope guard(STOP_ON_INTERRUPT);
        // Redraws the bars and turns Ctrl-C into a stop of every device.
        std::thread watcher([&] {
            while (!finished.load()) {
                if (stop_requested() && !stop.exchange(true)) {
                    for (auto& t : list) {
                        int32_t running = WORKER_RUNNING;
                        t->ctx.state.compare_exchange_strong(running, WORKER_STOP);
                        patch_ctx_shutdown(t->ctx);
                    }
                }
                screen.tick();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        run_jobs(static_cast<size_t>(jobs), list.size(),
                 [&](size_t i) { run_target(*list[i], i, job, screen, pw, stop, log_dir); });
        finished.store(true);
        watcher.join();
    }
    screen.close();
    if (log_dir >= 0)
        handle_close(log_dir);

    bool all_ok = !stop.load();
    for (const auto& t : list)
        all_ok = all_ok && succeeded(*t);
    if (stop.load())
        io.err << "rovd: stopped by Ctrl-C\n";
    print_summary(list, a.json, all_ok, io.out);
    return all_ok ? ROVD_EXIT_OK : ROVD_EXIT_FAILED;
}
