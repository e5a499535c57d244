/*
 * Reads, prints and expands loopback check plans. A plan text is a list of OUT>IN pairs split by
 * blanks, commas or semicolons: Qn>DIn becomes a digital wire and AQn>CHn an analog wire, both
 * stored 0-based. io_plan_text writes the wires back with two-digit numbers, digital wires first.
 * io_plan_steps turns the wires into the ordered steps a runner drives, each with the outputs to
 * set and the value every wired input should then read.
 */
#include "monitor/iocheck/io_check_plan.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <set>

namespace {

// "Q12" -> 11 with the prefix matched exactly; nothing else.
std::optional<int> channel(std::string_view s, std::string_view prefix, int limit)
{
    // The prefix must match, case included, and something must follow it: 'AQ' alone or 'aq3'
    // gives nothing.
    if (s.substr(0, prefix.size()) != prefix || s.size() == prefix.size())
        return std::nullopt;
    s.remove_prefix(prefix.size());
    int n = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), n);
    // The whole rest must be decimal digits in 1..limit: 'Q01' gives 0, while 'Q0', 'Q1x' and
    // 'Q+1' fail.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || n < 1 || n > limit)
        return std::nullopt;
    return n - 1;
}

std::string numbered(const char* prefix, int ch)
{
    char buf[16];
    // One-based and zero-padded to two digits: channel 0 prints as Q01, channel 63 as Q64.
    std::snprintf(buf, sizeof buf, "%s%02d", prefix, ch + 1);
    return buf;
}

} // namespace

std::optional<io_check_plan> io_plan_parse(std::string_view text)
{
    io_check_plan p;
    // Each output name may appear only once; a repeat rejects the whole text.
    std::set<std::string> outputs;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == ',' || text[i] == ';' || text[i] == '\t' || text[i] == '\n' ||
            text[i] == '\r') {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < text.size() && text[j] != ' ' && text[j] != ',' && text[j] != ';' && text[j] != '\t' &&
               text[j] != '\n' && text[j] != '\r')
            ++j;
        const std::string_view pair = text.substr(i, j - i);
        i = j;
        // Every token is OUT>IN. A token without '>' rejects the whole text, and any further '>'
        // stays in the input name, which then fails.
        const size_t gt = pair.find('>');
        if (gt == std::string_view::npos)
            return std::nullopt;
        const std::string_view out = pair.substr(0, gt), in = pair.substr(gt + 1);
        if (!outputs.insert(std::string(out)).second)
            return std::nullopt;
        if (auto aq = channel(out, "AQ", 32)) {
            const auto ch = channel(in, "CH", 32);
            if (!ch)
                return std::nullopt;
            p.analog.push_back({*aq, *ch});
        } else if (auto q = channel(out, "Q", 64)) {
            const auto di = channel(in, "DI", 64);
            if (!di)
                return std::nullopt;
            p.digital.push_back({*q, *di});
        } else {
            return std::nullopt;
        }
    }
    // At least 8 analog outputs are sent, and more if a wire uses a higher one: AQ12>CH1 gives 12.
    // An empty text yields a plan with no wires, not nothing.
    int widest = 0;
    for (const io_wire& w : p.analog)
        widest = std::max(widest, w.output + 1);
    p.analog_outputs = std::max(8, widest);
    return p;
}

std::optional<size_t> io_range_by_name(std::string_view name)
{
    for (size_t i = 0; i < std::size(IO_ANALOG_RANGES); ++i)
        if (name == IO_ANALOG_RANGES[i].name)
            return i;
    return std::nullopt;
}

double io_point_value(const io_check_plan& p, double fraction)
{
    // Linear between the range's ends: lo 0, hi 10 and fraction 0.25 give 2.5.
    return p.range.lo + fraction * (p.range.hi - p.range.lo);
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
    return s;
}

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
    return numbered(analog ? "AQ" : "Q", ch);
}

std::string io_input_name(bool analog, int ch)
{
    return numbered(analog ? "CH" : "DI", ch);
}

std::vector<io_step> io_plan_steps(const io_check_plan& p)
{
    std::vector<io_step> steps;
    // Digital steps come first, walking one and then walking zero, followed by the analog steps; 3
    // digital wires, 2 analog wires and 3 points make 12 steps.
    for (io_step_kind kind : {io_step_kind::walking_one, io_step_kind::walking_zero}) {
        for (size_t w = 0; w < p.digital.size(); ++w) {
            io_step s;
            s.kind = kind;
            s.wire = static_cast<int>(w);
            for (size_t k = 0; k < p.digital.size(); ++k) {
                // In a walking-zero step for wire 1 of 3, wires 0 and 2 are driven and wire 1 is
                // off; every wire's input is checked in each step.
                const bool on = (k == w) == (kind == io_step_kind::walking_one);
                const int q = p.digital[k].output;
                if (on)
                    s.dq_bits[static_cast<size_t>(q / 8)] |= static_cast<uint8_t>(1u << (q % 8));
                s.expects.push_back({false, p.digital[k].input, on ? 1.0 : 0.0});
            }
            steps.push_back(std::move(s));
        }
    }
    for (size_t w = 0; w < p.analog.size(); ++w) {
        for (double point : p.points) {
            io_step s;
            s.kind = io_step_kind::analog_point;
            s.analog = true;
            s.wire = static_cast<int>(w);
            // Every output the plan sends starts at 0, so only the tested wire's output carries
            // the point value and every other input expects 0.
            s.aq_values.assign(static_cast<size_t>(p.analog_outputs), 0.0);
            const double v = io_point_value(p, point);
            s.aq_values[static_cast<size_t>(p.analog[w].output)] = v;
            for (size_t k = 0; k < p.analog.size(); ++k)
                s.expects.push_back({true, p.analog[k].input, k == w ? v : 0.0});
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
    return "";
}
