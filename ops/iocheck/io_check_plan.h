// The loopback I/O check's plan and its steps, apart from any window or
// socket: which output feeds which input, the analog points and tolerance,
// and the step list the plan walks (a walking one, a walking zero over the
// digital wires, then every analog wire at each point while the others
// stay at 0, so a crossed wire shows as well as a dead one).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Outputs and inputs are 0-based channel numbers: Q01 / DI01 / AQ01 / CH01 is 0.
struct io_wire {
    int output = 0;
    int input = 0;
};

// An analog output range: the test points are fractions of [lo, hi]. The
// module port carries an output as its value x 1000 in a signed 16-bit word
// (V or mA alike), so every range here lies well inside +-32.767.
struct io_analog_range {
    const char* name; // as the configuration tool names the output types
    double lo;
    double hi;
    const char* unit;
};
inline constexpr io_analog_range IO_ANALOG_RANGES[] = {
    {"0~10V", 0, 10, "V"},    {"0~5V", 0, 5, "V"},      {"-10~10V", -10, 10, "V"},
    {"0~20mA", 0, 20, "mA"}, {"4~20mA", 4, 20, "mA"},
};
// The index of the range named `name`, if there is one.
std::optional<size_t> io_range_by_name(std::string_view name);

// A plan text longer than this is refused: the wires fit in far less
// (every output at most once, 96 wires of at most 10 characters).
constexpr size_t IO_PLAN_TEXT_MAX = 4096;
// The longest word read (a wire such as "AQ01>CH01", or "settle=500").
constexpr size_t IO_PLAN_WORD_MAX = 16;
constexpr int IO_SETTLE_DEFAULT_MS = 500, IO_SETTLE_MAX_MS = 10000;
// A step's deadline from its request, and the least time it leaves after
// the settle time to take the frames that judge it.
constexpr int IO_STEP_DEADLINE_MS = 2500, IO_JUDGE_MIN_MS = 100;

struct io_check_plan {
    std::vector<io_wire> digital; // Qnn -> DInn
    std::vector<io_wire> analog;  // AQnn -> CHnn
    io_analog_range range = IO_ANALOG_RANGES[0];
    // Fractions of the range; none lies on an output's idle value (0, or the
    // range's low end where 0 is outside it), so a dead wire always shows.
    std::array<double, 3> points{0.10, 0.50, 0.90};
    double tolerance = 0.05; // absolute, in the input's unit
    int analog_outputs = 8;  // values an analog request carries (the analog page's n)
    // A module shows its inputs on its own I/O cycle, and a slow input
    // follows later still: a step judges only frames that arrived this long
    // after its request went out, and only once each input has read the same
    // in `stable_frames` such frames in a row.
    int settle_ms = IO_SETTLE_DEFAULT_MS;
    bool settle_given = false; // the plan text named it
    int stable_frames = 2;
    int step_deadline_ms = IO_STEP_DEADLINE_MS; // from the request; see io_step_deadline_ms
};

// The deadline a step of this plan runs to: its step_deadline_ms, moved out
// to IO_JUDGE_MIN_MS after the settle time where that comes later, so a long
// settle time (a slow input) still leaves the step time to be judged. The
// parser sets the plan's deadline so; the runner holds to it whatever a
// caller changed after.
int io_step_deadline_ms(const io_check_plan& p);

// "Q01>DI01 AQ01>CH01 ..." (separated by spaces, commas or semicolons), and
// optionally "settle=MS" (0-10000; the step deadline follows it, as
// io_step_deadline_ms says). Nothing for a plan that cannot run, with
// `why` (when given) naming the word that is wrong and the reason: a
// malformed word, a channel out of range (Q/DI 1-64, AQ/CH 1-32), an output
// used twice or an input fed by two outputs (compared by channel number, so
// Q1 and Q001 are the same output), an empty plan, a text over
// IO_PLAN_TEXT_MAX.
std::optional<io_check_plan> io_plan_parse(std::string_view text, std::string* why = nullptr);
// The analog outputs a request to this module carries, as the analog page
// sends them: 16 for module types 27 and 68, else 8.
int io_module_analog_outputs(uint8_t module_type);
// Empty when the connected module (type from its last info reply, the
// module selector 0 main / 1..6) has every channel the plan names; else the
// refusal naming the first that it has not.
std::string io_plan_module_refusal(const io_check_plan& p, uint8_t module_type, int selection);
// The analog value of test point `fraction` of the plan's range.
double io_point_value(const io_check_plan& p, double fraction);
// What an analog output not under test holds during a step: 0, or the
// range's low end for a range without 0 (4~20mA: real outputs clamp there).
double io_idle_value(const io_analog_range& r);
// The values the analog steps drive: the points of the range, a point that
// falls on the idle value moved halfway to the range's top (-10~10V's middle
// point 0 V would not tell a dead wire from a good one).
std::vector<double> io_point_values(const io_check_plan& p);
// The plan's wires in the form io_plan_parse reads.
std::string io_plan_text(const io_check_plan& p);
// Q01>DI01 .. Q08>DI08, AQ01>CH01 .. AQ08>CH08.
io_check_plan io_plan_default();

std::string io_output_name(bool analog, int ch); // "Q01" / "AQ01"
std::string io_input_name(bool analog, int ch);  // "DI01" / "CH01"

enum class io_step_kind { walking_one, walking_zero, analog_point };

// One input checked in a step.
struct io_expect {
    bool analog = false;
    int input = 0;
    double expected = 0;
};

struct io_step {
    io_step_kind kind = io_step_kind::walking_one;
    bool analog = false;
    int wire = 0;                      // the plan wire the step walks
    std::array<uint8_t, 8> dq_bits{};  // digital steps: the outputs set
    std::vector<double> aq_values;     // analog steps: every analog output
    std::vector<io_expect> expects;
};

std::vector<io_step> io_plan_steps(const io_check_plan& p);
const char* io_step_kind_name(io_step_kind k); // "walking one", "walking zero", "analog"
