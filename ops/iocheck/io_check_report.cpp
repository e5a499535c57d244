/*
 * Turns a runner's plan and results into a report record, then into CSV text and file-name parts.
 * io_make_report copies the plan's settings, adds one line per checked input of each step that ran
 * to its end, then the channel verdicts and the run's verdict. io_report_csv writes the header
 * rows, the step table, the channel table and the end and verdict rows, each passed through row so
 * that every field is quoted where it needs to be. Times are microseconds since the epoch, shown
 * in UTC through utc.
 */
#include "ops/iocheck/io_check_report.h"

#include <ctime>

#include "platform/text/calendar.h"
#include "platform/text/text.h"

namespace {

// A field goes out unchanged unless it holds a comma, quote, CR or LF. Such a field is wrapped in
// quotes with each inner quote doubled, so a"b becomes "a""b".
std::string field(const std::string& s)
{
    if (s.find_first_of(",\"\r\n") == std::string::npos)
        return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"')
            q += '"';
        q += c;
    }
    q.push_back('"');
    return q;
}

// Quotes each field, joins them with commas and ends the row with CRLF, the CSV line break.
std::string row(std::initializer_list<std::string> fields)
{
    std::string out;
    for (const std::string& f : fields) {
        if (!out.empty())
            out.push_back(',');
        out.append(field(f));
    }
    out.append("\r\n");
    return out;
}

// Drops the part below a second; stamps that need milliseconds add them separately. The 64-byte
// buffer holds either format used here, which runs to at most 20 characters.
std::string utc(int64_t us, const char* fmt)
{
    const std::time_t t = static_cast<std::time_t>(us / 1000000);
    std::tm tm{};
    utc_time(t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, fmt, &tm);
    return buf;
}

} // namespace

// A digital value is cast to int, so 1.0 prints as "1"; an analog value gets three decimals, so
// 5.0 prints as "5.000".
std::string io_value_text(bool analog, const std::optional<double>& v)
{
    if (!v)
        return "-";
    return analog ? c_format("%.3f", *v) : c_format("%d", static_cast<int>(*v));
}

io_check_report io_make_report(const io_check_runner& run, const std::string& module_info, int64_t started_us)
{
    io_check_report r;
    r.module_info = module_info;
    r.started_us = started_us;
    r.plan = io_plan_text(run.plan());
    r.range = run.plan().range;
    r.points = io_point_values(run.plan());
    r.tolerance = run.plan().tolerance;
    r.settle_ms = run.plan().settle_ms;
    // n counts every result, complete or not, so a line's step number is the step's 1-based place
    // in the run.
    int n = 0;
    for (const io_step_result& s : run.results()) {
        ++n;
        if (!s.complete)
            continue;
        const bool analog = s.step.analog;
        // The step's wire indexes the plan's list of its own kind. Every line of the step names
        // this driven output, including lines for inputs fed by other wires.
        const io_wire& w = analog ? run.plan().analog[static_cast<size_t>(s.step.wire)]
                                  : run.plan().digital[static_cast<size_t>(s.step.wire)];
        for (size_t i = 0; i < s.step.expects.size(); ++i) {
            const io_expect& e = s.step.expects[i];
            // observed, frame, frame_ms and pass are sized to the step's expects when the runner
            // is built, so index i is valid for each of them.
            r.lines.push_back({n, io_step_kind_name(s.step.kind), io_output_name(analog, w.output),
                               io_input_name(e.analog, e.input), io_value_text(e.analog, e.expected),
                               io_value_text(e.analog, s.observed[i]), e.analog ? r.range.unit : "",
                               s.frame[i], s.frame_ms[i], s.pass[i] ? "pass" : "fail"});
        }
    }
    r.channels = run.verdicts();
    // A stopped run reads STOPPED whatever its judged steps showed. PASS needs the runner's
    // passed(): the run is done, no send failed and every step passed.
    r.verdict = run.state() == io_run_state::stopped ? "STOPPED" : run.passed() ? "PASS" : "FAIL";
    r.end = io_end_text(run.end());
    r.steps_complete = run.steps_complete();
    r.steps_total = run.results().size();
    return r;
}

std::string io_report_csv(const io_check_report& r)
{
    std::string out;
    out += row({"module", r.module_info});
    out += row({"date", io_report_date(r.started_us)});
    out += row({"plan", r.plan});
    out += row({"range", r.range.name});
    std::string points;
    for (double v : r.points) {
        if (!points.empty())
            points.push_back(' ');
        // %g keeps the points short, so 5 prints as "5" rather than "5.000000".
        points.append(c_format("%g", v));
    }
    out += row({"points", points, r.range.unit});
    out += row({"tolerance", c_format("%g", r.tolerance), r.range.unit});
    out += row({"settle", std::to_string(r.settle_ms), "ms"});
    out += row({"step", "kind", "output", "input", "expected", "observed", "unit", "frame", "frame ms", "result"});
    for (const io_report_line& l : r.lines)
        out += row({std::to_string(l.step), l.kind, l.output, l.input, l.expected, l.observed, l.unit,
                    l.frame ? std::to_string(l.frame) : "-", l.frame_ms >= 0 ? std::to_string(l.frame_ms) : "-",
                    l.result});
    out += row({"channel", "fed by", "result", "seen min", "seen max", "unit", "failed steps"});
    for (const io_channel_verdict& c : r.channels) {
        // Analog inputs are named "CH.." by io_input_name, so the prefix chooses both the number
        // format and whether a unit is shown.
        const bool analog = c.input.rfind("CH", 0) == 0;
        std::string failed;
        // The failed steps become one field separated by spaces, such as "3 7".
        for (int n : c.failed_steps)
            failed.append(failed.empty() ? "" : " ").append(std::to_string(n));
        out += row({c.input, c.output, c.result(), io_value_text(analog, c.seen_min),
                    io_value_text(analog, c.seen_max), analog ? r.range.unit : "", failed});
    }
    out += row({"end", io_report_end_text(r)});
    out += row({"verdict", r.verdict});
    return out;
}

std::string io_report_stem(int64_t started_us, int n)
{
    std::string s = "io_check_";
    s.append(utc(started_us, "%Y%m%d_%H%M%S"));
    // Adds the milliseconds as three digits: a start time whose microseconds end in ...123456
    // gives "_123".
    s.append(c_format("_%03d", static_cast<int>((started_us / 1000) % 1000)));
    // With n of 1 nothing is added, so the first report in a millisecond keeps the bare stem.
    if (n > 1)
        s.append(c_format("_%d", n));
    return s;
}

std::string io_report_end_text(const io_check_report& r)
{
    if (r.verdict == "STOPPED")
        return c_format("stopped (%s) after %zu of %zu steps", r.end.c_str(), r.steps_complete, r.steps_total);
    return c_format("completed, %zu steps", r.steps_total);
}

std::string io_report_date(int64_t started_us)
{
    return utc(started_us, "%Y-%m-%dT%H:%M:%SZ");
}
