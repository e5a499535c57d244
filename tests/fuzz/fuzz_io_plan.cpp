// The loopback check's plan text: any bytes. A plan is either refused with a
// short printable reason, or it names every output and every input at most
// once (by channel number), within the channel ranges, and reads back from
// its own text unchanged; its steps are the walk over its wires. The check
// against a module never names a channel the plan does not hold.
#include <set>
#include <string>

#include "ops/iocheck/io_check_plan.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// True when every character lies in 0x20..0x7E; an empty string counts as printable.
bool printable(const std::string& s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return false;
    return true;
}

// Wires must match pairwise in the same order, comparing only output and input, so a reordered
// plan counts as different.
bool same_wires(const std::vector<io_wire>& a, const std::vector<io_wire>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].output != b[i].output || a[i].input != b[i].input)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::input in(data, size);
    // The first two bytes choose the module type and a selection from 0 to 6; the rest of the
    // input is the plan text.
    const uint8_t module_type = in.u8();
    const int selection = in.u8() % 7;
    const std::string_view text = in.rest();
    // Seeded with a non-empty marker, so a refusal that never writes a reason is caught below, and
    // a taken plan must clear it.
    std::string why = "unset";
    const auto p = io_plan_parse(text, &why);
    if (!p) {
        FUZZ_CHECK(!why.empty() && why != "unset", "a refusal without a reason");
        FUZZ_CHECK(why.size() <= 200 && printable(why), "a reason that is long or not printable");
        return 0;
    }
    FUZZ_CHECK(why.empty(), "a reason for a plan that was taken");
    FUZZ_CHECK(!p->digital.empty() || !p->analog.empty(), "an empty plan taken");
    // With each channel used at most once, a plan cannot hold more wires than the 64 digital or 32
    // analog channels.
    FUZZ_CHECK(p->digital.size() <= 64 && p->analog.size() <= 32, "more wires than channels");
    // Outputs and inputs of each kind go in separate sets; insert reports false on a repeat, which
    // flags a duplicate.
    std::set<int> q, di, aq, ch;
    for (const io_wire& w : p->digital) {
        FUZZ_CHECK(w.output >= 0 && w.output < 64 && w.input >= 0 && w.input < 64, "a digital channel out of range");
        FUZZ_CHECK(q.insert(w.output).second && di.insert(w.input).second, "a digital channel used twice");
    }
    for (const io_wire& w : p->analog) {
        FUZZ_CHECK(w.output >= 0 && w.output < 32 && w.input >= 0 && w.input < 32, "an analog channel out of range");
        FUZZ_CHECK(w.output < p->analog_outputs, "an analog output beyond the request's values");
        FUZZ_CHECK(aq.insert(w.output).second && ch.insert(w.input).second, "an analog channel used twice");
    }
    FUZZ_CHECK(p->settle_ms >= 0 && p->settle_ms <= IO_SETTLE_MAX_MS, "a settle time out of range");

    const std::string again_text = io_plan_text(*p);
    FUZZ_CHECK(again_text.size() <= IO_PLAN_TEXT_MAX, "the plan's own text is too long to read back");
    // Parsed without a reason pointer; only the wires and the settle time are compared.
    const auto again = io_plan_parse(again_text);
    FUZZ_CHECK(again && same_wires(again->digital, p->digital) && same_wires(again->analog, p->analog) &&
                   again->settle_ms == p->settle_ms,
               "the plan's own text reads back differently");

    const std::vector<io_step> steps = io_plan_steps(*p);
    // Each digital wire gives two steps and each analog wire three, so 2 digital and 1 analog
    // wires give 7 steps.
    FUZZ_CHECK(steps.size() == 2 * p->digital.size() + 3 * p->analog.size(), "steps are not the walk");
    for (const io_step& s : steps)
        FUZZ_CHECK(s.expects.size() == (s.analog ? p->analog.size() : p->digital.size()), "a step checks too few");

    const std::string refusal = io_plan_module_refusal(*p, module_type, selection);
    FUZZ_CHECK(printable(refusal) && refusal.size() <= 200, "a module refusal that is long or not printable");
    if (!refusal.empty()) {
        // The name is the text before the first ':'; with no ':' it is the whole refusal.
        const std::string named = refusal.substr(0, refusal.find(':'));
        bool held = false;
        // Only analog wires are searched for the named channel.
        for (const io_wire& w : p->analog)
            held = held || named == io_output_name(true, w.output) || named == io_input_name(true, w.input);
        FUZZ_CHECK(held, "a module refusal naming a channel the plan does not hold");
    }
    return 0;
}
