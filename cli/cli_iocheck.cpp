// rovd iocheck: the loopback I/O check of a test station's module without a
// window, the same plan, runner and report as the bench monitor's check
// window (ops/iocheck), so a verdict means the same from either face.
#include <filesystem>
#include <ostream>
#include <string>

#include "cli/cli_commands.h"
#include "cli/cli_io_report.h"
#include "cli/cli_text.h"
#include "link/worker_ctx.h"
#include "ops/iocheck/io_check_files.h"
#include "ops/iocheck/io_check_module.h"
#include "platform/files/files.h"
#include "platform/term/stop_request.h"
#include "platform/text/text.h"
#ifndef ROVD_NO_PDF
#include "platform/pdf/pdf_writer.h"
#endif

namespace {

namespace fs = std::filesystem;

// The module's address: an IPv4 address of one device, on the module port
// (":65528" may be written out).
bool module_address(const std::string& text, ipv4_endpoint* out, std::string* error)
{
    std::string host = text;
    if (const size_t colon = text.find(':'); colon != std::string::npos) {
        // The port is compared as text, so only the exact decimal form of MODULE_PORT passes. A
        // port written with a leading zero, or followed by a further colon, is refused.
        if (text.substr(colon + 1) != std::to_string(MODULE_PORT)) {
            *error = escaped_text(text) + ": a module is reached on its module port " + std::to_string(MODULE_PORT) +
                     " only";
            return false;
        }
        // Everything before the first colon is the host. An address given without a colon is taken
        // whole.
        host = text.substr(0, colon);
    }
    uint32_t addr = 0;
    if (!parse_ipv4_strict(host.c_str(), &addr) || (addr >> 24) == 0 || (addr >> 28) >= 0xE) {
        *error = escaped_text(text) + ": not the address of one module";
        return false;
    }
    *out = {addr, MODULE_PORT};
    return true;
}

// The plan file: read to one byte past the longest plan, so a longer file is
// refused by the parser's own bound, not read whole.
std::optional<io_check_plan> plan_of(const std::string& file, std::string* error)
{
    std::string text;
    if (!read_file_bytes(utf8_path(file), &text, IO_PLAN_TEXT_MAX + 1)) {
        *error = escaped_path(file) + ": cannot be read";
        return std::nullopt;
    }
    // A leading UTF-8 byte-order mark is dropped, so a plan saved with one parses like the same
    // plan saved without it.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    std::string why;
    // The parser's result is returned as it is. The error is written only when parsing fails and
    // is left untouched on success.
    auto plan = io_plan_parse(text, &why);
    if (!plan)
        *error = escaped_path(file) + ": " + escaped_text(why);
    return plan;
}

// A channel with no measured value shows as JSON null. Otherwise io_value_text formats the value
// as analog or digital.
std::string json_value(bool analog, const std::optional<double>& v)
{
    return v ? io_value_text(analog, v) : "null";
}

void print_json(std::ostream& out, const std::string& address, const io_check_module_run& run,
                const io_check_report& r, const io_report_files* files)
{
    // One JSON object on one line. outputs_zeroed comes from the runner, the same test print_text
    // uses for its closing line.
    out << "{" << json_text_member("address", address) << ", " << json_text_member("module", r.module_info) << ", "
        << json_text_member("plan", r.plan) << ", " << json_text_member("verdict", r.verdict) << ", "
        << json_text_member("end", r.end) << ", \"steps_complete\": " << r.steps_complete
        << ", \"steps_total\": " << r.steps_total
        << ", \"outputs_zeroed\": " << (run.runner->zeros_sent() ? "true" : "false") << ", \"channels\": [";
    for (size_t i = 0; i < r.channels.size(); ++i) {
        const io_channel_verdict& c = r.channels[i];
        // A channel counts as analog when its input name starts with "CH". print_text makes the
        // same test, and the two must agree so both outputs format values alike.
        const bool analog = c.input.rfind("CH", 0) == 0;
        out << (i ? ", " : "") << "{" << json_text_member("input", c.input) << ", "
            << json_text_member("output", c.output) << ", " << json_text_member("result", c.result())
            << ", \"seen_min\": " << json_value(analog, c.seen_min)
            << ", \"seen_max\": " << json_value(analog, c.seen_max) << ", \"failed_steps\": [";
        for (size_t k = 0; k < c.failed_steps.size(); ++k)
            out << (k ? ", " : "") << c.failed_steps[k];
        out << "]}";
    }
    out << "]";
    // The report member appears only when --report was given, because files is null otherwise. A
    // file that was not written shows as null.
    if (files)
        out << ", \"report\": {\"csv\": " << (files->csv.empty() ? "null" : json_quote(path_utf8(files->csv)))
            << ", \"pdf\": " << (files->pdf.empty() ? "null" : json_quote(path_utf8(files->pdf))) << "}";
    out << "}\n";
}

void print_text(std::ostream& out, const io_check_module_run& run, const io_check_report& r)
{
    out << "module: " << escaped_text(r.module_info) << "\n";
    out << "plan: " << r.plan << "\n";
    for (const io_channel_verdict& c : r.channels) {
        const bool analog = c.input.rfind("CH", 0) == 0;
        std::string line = c_format("%-5s fed by %-5s %-10s", c.input.c_str(), c.output.c_str(), c.result());
        // The seen range is shown only for a channel that was checked at least once. A channel
        // with no checks has no range to print.
        if (c.checks > 0) {
            // Appended piece by piece: GCC 12 takes "..." + std::string for an
            // overlapping copy (-Wrestrict).
            line.append(" seen ").append(io_value_text(analog, c.seen_min)).append(" .. ");
            line.append(io_value_text(analog, c.seen_max));
            if (analog)
                line.append(" ").append(r.range.unit);
        }
        if (!c.failed_steps.empty()) {
            line += ", failed in steps";
            for (int n : c.failed_steps)
                line.append(" ").append(std::to_string(n));
        }
        out << line << "\n";
    }
    // The verdict line carries why the run ended, from io_report_end_text, after the per-channel
    // lines.
    out << "verdict: " << r.verdict << " (" << io_report_end_text(r) << ")\n";
    // What the module was left with is part of the result: said either way.
    out << (run.runner->zeros_sent() ? "outputs: set back to 0\n"
                                     : "outputs: NOT set back to 0 (the module took no request)\n");
}

} // namespace

bool draw_io_report_pdf(const fs::path& file, const std::string& title, const std::vector<pdf_line>& lines)
{
#ifdef ROVD_NO_PDF
    (void)file, (void)title, (void)lines;
    return false;
#else
    // Passed to io_report_save as its PDF drawer, so a build without PDFs reports the PDF as not
    // drawn.
    return pdf_write_lines(file, title, lines);
#endif
}

int run_iocheck(const cli_args& a, cli_io& io)
{
    if (a.operands.size() != 2)
        return usage_error(io, "usage: rovd iocheck ADDRESS PLAN [--report DIR] [--json]");
    ipv4_endpoint addr{};
    std::string error;
    // Address, plan and report folder are all checked before the module is reached. A bad argument
    // therefore exits with ROVD_EXIT_USAGE and no output set.
    if (!module_address(a.operands[0], &addr, &error)) {
        io.err << "rovd: " << error << "\n";
        return ROVD_EXIT_USAGE;
    }
    const auto plan = plan_of(a.operands[1], &error);
    if (!plan) {
        io.err << "rovd: " << error << "\n";
        return ROVD_EXIT_USAGE;
    }
    fs::path report_dir;
    if (a.report_dir) {
        report_dir = utf8_path(*a.report_dir);
        std::error_code ec;
        // The error_code form does not throw. A missing path and one that cannot be examined are
        // both reported as no such folder.
        if (!fs::is_directory(report_dir, ec)) {
            io.err << "rovd: " << escaped_path(*a.report_dir) << ": no such folder for the report\n";
            return ROVD_EXIT_USAGE;
        }
    }

    // Ctrl-C and termination end the run the way Stop does in the window:
    // the outputs go back to 0 before anything else.
    const stop_request_scope guard(STOP_ON_INTERRUPT | STOP_ON_TERMINATION);
    io_check_module_options opt;
    opt.stop_asked = [] { return stop_requested(); };
    // told counts the steps already printed. One on_step call can catch up several steps, and the
    // second bound keeps told within results().
    size_t told = 0;
    opt.on_step = [&](const io_check_runner& r) {
        for (; told < r.steps_complete() && told < r.results().size(); ++told) {
            const io_step_result& s = r.results()[told];
            // The step's wire indexes the plan's analog list or its digital list, chosen by the
            // step's own analog flag.
            const io_wire& w = s.step.analog ? r.plan().analog[static_cast<size_t>(s.step.wire)]
                                             : r.plan().digital[static_cast<size_t>(s.step.wire)];
            io.err << c_format("rovd: iocheck: step %zu of %zu (%s %s): %s\n", told + 1, r.results().size(),
                               io_step_kind_name(s.step.kind), io_output_name(s.step.analog, w.output).c_str(),
                               s.passed() ? "pass" : "fail");
        }
        io.err.flush();
    };
    const io_check_module_run run = io_check_run_on_module(addr, *plan, opt);
    // Without a runner the check never ran. A refused module exits as a usage error; any other
    // failure exits as failed, and its message adds that nothing was set.
    if (!run.runner) {
        io.err << "rovd: " << escaped_text(a.operands[0]) << ": " << escaped_text(run.error)
               << (run.refused ? "" : "; nothing was set") << "\n";
        return run.refused ? ROVD_EXIT_USAGE : ROVD_EXIT_FAILED;
    }
    // The report is built from the finished runner, so a run stopped by Ctrl-C still gets a report
    // of the steps done.
    const io_check_report rep = io_make_report(*run.runner, run.module_info, run.started_us);
    io_report_files files;
    if (a.report_dir) {
        // Each report file name is placed inside the folder checked before the run.
        files = io_report_save(
            rep, [&report_dir](const std::string& name) { return report_dir / utf8_path(name); }, draw_io_report_pdf);
        if (!files.written())
            io.err << "rovd: the report could not be written in full to " << escaped_path(*a.report_dir) << "\n";
    }
    if (a.json) {
        print_json(io.out, a.operands[0], run, rep, a.report_dir ? &files : nullptr);
    } else {
        print_text(io.out, run, rep);
        if (!files.csv.empty())
            io.out << "report: " << escaped_path(path_utf8(files.csv)) << "\n";
        if (!files.pdf.empty())
            io.out << "report: " << escaped_path(path_utf8(files.pdf)) << "\n";
    }
    // A report that could not be written in full fails the command even when the check itself
    // passed.
    if (a.report_dir && !files.written())
        return ROVD_EXIT_FAILED;
    // Success needs both a passing check and outputs set back to 0. A pass that leaves the
    // module's outputs unreset still exits as failed.
    return run.runner->passed() && run.runner->zeros_sent() ? ROVD_EXIT_OK : ROVD_EXIT_FAILED;
}
