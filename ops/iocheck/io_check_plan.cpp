/*
 * Parses, checks and expands loopback check plans. io_plan_parse reads wire words such as Q01>DI01
 * and an optional settle time into an io_check_plan, refusing bad names and duplicates with a
 * readable reason. io_plan_module_refusal checks a parsed plan against one module's type.
 * io_plan_steps expands the plan into steps: walking-one and walking-zero steps over the digital
 * wires, then one step per point value for each analog wire. io_plan_text writes a plan back in
 * words the parser reads; channels are zero-based inside and one-based in text.
 */
#include "ops/iocheck/io_check_plan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "ops/decode/monitor_value_rules.h"
#include "platform/text/text.h"

namespace {

// Space, comma, semicolon, tab and line breaks all split words, so a plan may be written on one
// line or many.
bool separator(char c)
{
    return c == ' ' || c == ',' || c == ';' || c == '\t' || c == '\n' || c == '\r';
}

// "Q12" -> 11 with the prefix matched exactly; nothing else. Leading zeros
// are read ("Q012" is Q12): the channel number, not its spelling, names it.
std::optional<int> channel(std::string_view s, std::string_view prefix, int limit)
{
    // A word without the prefix, or a bare prefix such as "Q", is no channel.
    if (s.substr(0, prefix.size()) != prefix || s.size() == prefix.size())
        return std::nullopt;
    s.remove_prefix(prefix.size());
    int n = 0;
    // from_chars must consume the whole rest and give 1..limit: "Q1a", "Q0" and "Q65" (limit 64)
    // are refused.
    const auto r = std::from_chars(s.data(), s.data() + s.size(), n);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || n < 1 || n > limit)
        return std::nullopt;
    return n - 1;
}

std::string channel_name(const char* prefix, int ch)
{
    char buf[16];
    // Names are one-based with at least two digits: channel 0 is "Q01", and analog output 31 is
    // "AQ32".
    std::snprintf(buf, sizeof buf, "%s%02d", prefix, ch + 1);
    return buf;
}

// A word of the plan as it may be shown: printable ASCII kept, anything
// else as \xNN, never longer than a word may be.
std::string shown(std::string_view w)
{
    std::string s;
    // Each byte outside printable ASCII is escaped on its own, so the byte 0xC3 is shown as \xc3.
    for (char c : w.substr(0, IO_PLAN_WORD_MAX)) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F)
            s.push_back(c);
        else
            s += c_format("\\x%02x", u);
    }
    if (w.size() > IO_PLAN_WORD_MAX)
        s += "...";
    return s;
}

// Writes the reason only when the caller asked for one; the result is always empty.
std::optional<io_check_plan> refuse(std::string* why, std::string text)
{
    if (why)
        *why = std::move(text);
    return std::nullopt;
}

} // namespace

// A step gets at least the settle time plus IO_JUDGE_MIN_MS, however small the plan's own
// deadline.
int io_step_deadline_ms(const io_check_plan& p)
{
    return std::max(p.step_deadline_ms, p.settle_ms + IO_JUDGE_MIN_MS);
}

std::optional<io_check_plan> io_plan_parse(std::string_view text, std::string* why)
{
    // Refused before any scan, so an oversized text costs no more work.
    if (text.size() > IO_PLAN_TEXT_MAX)
        return refuse(why, c_format("Plan: longer than %zu characters", IO_PLAN_TEXT_MAX));
    io_check_plan p;
    // Who feeds each channel, by number: outputs and inputs, digital and analog.
    std::array<int, 64> q_used{}, di_fed{};
    std::array<int, 32> aq_used{}, ch_fed{};
    q_used.fill(-1), di_fed.fill(-1), aq_used.fill(-1), ch_fed.fill(-1);
    bool settle_seen = false;
    size_t i = 0;
    while (i < text.size()) {
        if (separator(text[i])) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < text.size() && !separator(text[j]))
            ++j;
        const std::string_view word = text.substr(i, j - i);
        i = j;
        if (word.size() > IO_PLAN_WORD_MAX)
            return refuse(why, "Plan: " + shown(word) + ": too long for a wire");
        // settle= takes a whole number of milliseconds in 0..IO_SETTLE_MAX_MS and may appear once,
        // anywhere among the wires.
        if (word.substr(0, 7) == "settle=") {
            int ms = -1;
            const std::string_view v = word.substr(7);
            const auto r = std::from_chars(v.data(), v.data() + v.size(), ms);
            if (r.ec != std::errc() || r.ptr != v.data() + v.size() || ms < 0 || ms > IO_SETTLE_MAX_MS)
                return refuse(why, "Plan: " + shown(word) + c_format(": the settle time is 0-%d ms", IO_SETTLE_MAX_MS));
            if (settle_seen)
                return refuse(why, "Plan: " + shown(word) + ": the settle time is given twice");
            settle_seen = true;
            p.settle_given = true;
            p.settle_ms = ms;
            continue;
        }
        // The first '>' splits a wire: in "Q1>DI1>DI2" the input is "DI1>DI2", which fails its
        // name check.
        const size_t gt = word.find('>');
        if (gt == std::string_view::npos)
            return refuse(why, "Plan: " + shown(word) + ": not a wire (output>input, as Q01>DI01 or AQ01>CH01)");
        const std::string_view out = word.substr(0, gt), in = word.substr(gt + 1);
        // The AQ prefix alone decides the kind, so Q01>CH01 is refused as a digital wire with an
        // input that is not a DI name.
        const bool analog = out.substr(0, 2) == "AQ";
        const auto o = analog ? channel(out, "AQ", 32) : channel(out, "Q", 64);
        if (!o)
            return refuse(why, "Plan: " + shown(word) + ": " + shown(out) + " is no output (Q01-Q64, AQ01-AQ32)");
        const auto n = analog ? channel(in, "CH", 32) : channel(in, "DI", 64);
        if (!n)
            return refuse(why, "Plan: " + shown(word) + ": " + shown(in) + " is no " +
                                   (analog ? "analog input (CH01-CH32)" : "digital input (DI01-DI64)"));
        // References into the tracking arrays, so the checks and updates below serve both kinds.
        int& used = analog ? aq_used[static_cast<size_t>(*o)] : q_used[static_cast<size_t>(*o)];
        int& fed = analog ? ch_fed[static_cast<size_t>(*n)] : di_fed[static_cast<size_t>(*n)];
        // Example: Q01>DI01 then Q01>DI02 is refused, because q_used[0] already holds 0.
        if (used >= 0)
            return refuse(why, "Plan: " + shown(word) + ": output " + io_output_name(analog, *o) +
                                   " is used twice");
        // Example: Q01>DI01 then Q02>DI01 is refused, naming both Q01 and Q02.
        if (fed >= 0)
            return refuse(why, "Plan: " + shown(word) + ": input " + io_input_name(analog, *n) + " is fed by " +
                                   io_output_name(analog, fed) + " and " + io_output_name(analog, *o) +
                                   " (one output per input)");
        used = *n;
        fed = *o;
        (analog ? p.analog : p.digital).push_back({*o, *n});
    }
    if (p.digital.empty() && p.analog.empty())
        return refuse(why, "Plan: no wire (write output>input, as Q01>DI01 AQ01>CH01)");
    int widest = 0;
    for (const io_wire& w : p.analog)
        widest = std::max(widest, w.output + 1);
    // The analog output count is rounded up to 8, 16 or 32 from the widest AQ used: AQ10 as the
    // widest gives 16, and no analog wire gives 8.
    p.analog_outputs = widest <= 8 ? 8 : widest <= 16 ? 16 : 32;
    // The deadline is stored already raised to the settle floor.
    p.step_deadline_ms = io_step_deadline_ms(p);
    // A success clears any reason left in `why`.
    if (why)
        why->clear();
    return p;
}

int io_module_analog_outputs(uint8_t module_type)
{
    // Two module types have 16 analog outputs; every other type has 8.
    return module_type == 27 || module_type == 68 ? 16 : 8;
}

std::string io_plan_module_refusal(const io_check_plan& p, uint8_t module_type, int selection)
{
    const int n = io_module_analog_outputs(module_type);
    // Each analog wire's output must exist on the module: AQ09 on an 8-output module is refused.
    for (const io_wire& w : p.analog)
        if (w.output >= n)
            return c_format("%s: module type %d has %d analog outputs (AQ01-AQ%02d)",
                            io_output_name(true, w.output).c_str(), module_type, n, n);
    // The check reads an analog input as the analog page shows it: in volts
    // or milliamps, from a module type whose values frames the page decodes.
    const value_rule* rule = find_value_rule(selection == 0 ? main_ai_rules : sub_ai_rules, module_type);
    const bool readable = rule && std::any_of(rule->blocks.begin(), rule->blocks.end(), [](const value_block& b) {
        return b.shape == value_shape::milli;
    });
    // A plan with only digital wires passes whatever the module's analog value rules are.
    if (!p.analog.empty() && !readable)
        return c_format("%s: module type %d shows no analog input values",
                        io_input_name(true, p.analog.front().input).c_str(), module_type);
    return {};
}

std::optional<size_t> io_range_by_name(std::string_view name)
{
    for (size_t i = 0; i < std::size(IO_ANALOG_RANGES); ++i)
        if (name == IO_ANALOG_RANGES[i].name)
            return i;
    return std::nullopt;
}

// Linear in the fraction: on a 0..10 range, 0 gives 0, 1 gives 10 and 0.25 gives 2.5.
double io_point_value(const io_check_plan& p, double fraction)
{
    return p.range.lo + fraction * (p.range.hi - p.range.lo);
}

double io_idle_value(const io_analog_range& r)
{
    // The idle level is 0 when the range includes 0, otherwise its low end: 4..20 idles at 4, and
    // -10..10 at 0.
    return r.lo <= 0 && 0 <= r.hi ? 0.0 : r.lo;
}

std::vector<double> io_point_values(const io_check_plan& p)
{
    const double idle = io_idle_value(p.range), span = p.range.hi - p.range.lo;
    std::vector<double> out;
    for (double f : p.points) {
        double v = io_point_value(p, f);
        // A point within 5% of the span from idle could not be told from an idle input, so it
        // moves halfway toward hi. Example: on 0..10, point 0 is within 0.5 of idle 0 and becomes
        // 5.
        if (std::fabs(v - idle) < 0.05 * span)
            v = (v + p.range.hi) / 2;
        out.push_back(v);
    }
    return out;
}

std::string io_plan_text(const io_check_plan& p)
{
    std::string s;
    const auto add = [&s](const std::string& out, const std::string& in) {
        if (!s.empty())
            s.push_back(' ');
        s.append(out).append(">").append(in);
    };
    for (const io_wire& w : p.digital)
        add(io_output_name(false, w.output), io_input_name(false, w.input));
    for (const io_wire& w : p.analog)
        add(io_output_name(true, w.output), io_input_name(true, w.input));
    // settle= is written when the text gave it or it differs from the default, so a plan that came
    // with a settle time keeps it when written back.
    if (p.settle_given || p.settle_ms != IO_SETTLE_DEFAULT_MS)
        s.append(s.empty() ? "" : " ").append("settle=").append(std::to_string(p.settle_ms));
    return s;
}

// Eight digital and eight analog wires, each output to the input of the same number (Q01>DI01 up
// to AQ08>CH08); the settle time and range keep the struct's defaults.
io_check_plan io_plan_default()
{
    io_check_plan p;
    for (int i = 0; i < 8; ++i) {
        p.digital.push_back({i, i});
        p.analog.push_back({i, i});
    }
    return p;
}

std::string io_output_name(bool analog, int ch)
{
    return channel_name(analog ? "AQ" : "Q", ch);
}

std::string io_input_name(bool analog, int ch)
{
    return channel_name(analog ? "CH" : "DI", ch);
}

std::vector<io_step> io_plan_steps(const io_check_plan& p)
{
    std::vector<io_step> steps;
    // Digital steps come first: all walking-one steps over the wires in plan order, then all
    // walking-zero steps; analog steps follow, one per wire and point value.
    for (io_step_kind kind : {io_step_kind::walking_one, io_step_kind::walking_zero}) {
        for (size_t w = 0; w < p.digital.size(); ++w) {
            io_step s;
            s.kind = kind;
            s.wire = static_cast<int>(w);
            for (size_t k = 0; k < p.digital.size(); ++k) {
                // In walking one only wire w is on, and in walking zero every wire but w is on.
                // Each digital wire's input is expected in every step, so a short between wires
                // shows as a wrong input.
                const bool on = (k == w) == (kind == io_step_kind::walking_one);
                const int q = p.digital[k].output;
                if (on)
                    s.dq_bits[static_cast<size_t>(q / 8)] |= static_cast<uint8_t>(1u << (q % 8));
                s.expects.push_back({false, p.digital[k].input, on ? 1.0 : 0.0});
            }
            steps.push_back(std::move(s));
        }
    }
    const double idle = io_idle_value(p.range);
    const std::vector<double> values = io_point_values(p);
    // The analog value list covers at least analog_outputs and always reaches the widest wired
    // output, so indexing by a wire's output stays in range.
    size_t outputs = static_cast<size_t>(std::max(p.analog_outputs, 0));
    for (const io_wire& w : p.analog)
        outputs = std::max(outputs, static_cast<size_t>(w.output) + 1);
    for (size_t w = 0; w < p.analog.size(); ++w) {
        for (double v : values) {
            io_step s;
            s.kind = io_step_kind::analog_point;
            s.analog = true;
            s.wire = static_cast<int>(w);
            // All analog outputs start at idle, and only the stepped wire's output takes the point
            // value; the other wired inputs are expected at idle.
            s.aq_values.assign(outputs, idle);
            s.aq_values[static_cast<size_t>(p.analog[w].output)] = v;
            for (size_t k = 0; k < p.analog.size(); ++k)
                s.expects.push_back({true, p.analog[k].input, k == w ? v : idle});
            steps.push_back(std::move(s));
        }
    }
    return steps;
}

const char* io_step_kind_name(io_step_kind k)
{
    switch (k) {
    case io_step_kind::walking_one: return "walking one";
    case io_step_kind::walking_zero: return "walking zero";
    case io_step_kind::analog_point: return "analog";
    }
    // Reached only for a value outside the three named kinds.
    return "";
}
