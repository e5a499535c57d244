// rovd console: the debug console of one device on the terminal. The
// device's text goes to standard output with its line ends as the console
// window shows them (CR LF); each line of standard input goes to the device
// as the window sends a typed line: with CR LF on the debug port of a
// device reached directly, as one LINK_CMD_DEBUG text on the kept
// connection of a device that connected in.
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>

#include "cli/cli_commands.h"
#include "cli/cli_device.h"
#include "cli/cli_fleet.h"
#include "cli/cli_text.h"
#include "ops/console_stream.h"
#include "platform/term/stop_request.h"
#include "platform/term/terminal.h"
#include "platform/text/text.h"

namespace {

using clock_type = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The console's four print commands, byte for byte as its buttons send
// them (in both modes straight onto the connection, without a frame).
struct print_command {
    const char* name;
    std::string_view bytes;
};
constexpr print_command PRINT_COMMANDS[] = {
    {"ethernet", "printf_ethernet_info\r\n"},
    {"arp", "printf_arp_info\r\n"},
    {"modbus-on", "enmodbusdug\r\n"},
    {"modbus-off", "dismodbusdug\r\n"},
};

// The window's typed-line buffer holds 512 bytes with the CR LF: a longer
// line would reach the device cut, so it is not sent.
constexpr size_t CONSOLE_LINE_MAX = 510;
// After the input ended (or a print command went out), what the device
// still says is shown until it has been quiet this long, at most CONSOLE_
// LINGER_MAX_MS.
constexpr int CONSOLE_QUIET_MS = 500;
constexpr int CONSOLE_LINGER_MAX_MS = 3000;

// The device's text goes straight out as it comes: a device that floods
// the console is held back by standard output, never buffered here. On a
// terminal it is escaped but for tab and the line ends (escaped_text), so
// a device cannot drive the terminal; into a pipe or a file the bytes go as
// they came. A character cut between two pieces waits for its rest.
struct console_out {
    explicit console_out(std::ostream& o) : out(o), to_terminal(is_terminal(std_stream::out)) {}
    std::ostream& out;
    const bool to_terminal;
    std::mutex mu;
    std::atomic<int64_t> last_text_ms{0};
    std::string shown;   // under mu
    std::string pending; // under mu: the start of a character cut short

    // The length of `s` without a last character that has not all come yet.
    static size_t whole_characters(std::string_view s)
    {
        for (size_t back = 1; back <= 3 && back <= s.size(); ++back) {
            const auto c = static_cast<unsigned char>(s[s.size() - back]);
            if ((c & 0xC0) != 0x80) {
                const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                return need > back && c >= 0xC0 && c < 0xF8 ? s.size() - back : s.size();
            }
        }
        return s.size();
    }
    static int64_t now_ms()
    {
        return std::chrono::duration_cast<milliseconds>(clock_type::now().time_since_epoch()).count();
    }
    void write(std::string_view text)
    {
        std::lock_guard<std::mutex> g(mu);
        if (to_terminal) {
            pending.append(text);
            const size_t whole = whole_characters(pending);
            shown = escaped_text(std::string_view(pending).substr(0, whole), true);
            pending.erase(0, whole);
            text = shown;
        }
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        last_text_ms = now_ms();
    }
};

bool running(const debug_link& link) { return link.state() == WORKER_RUNNING && !stop_requested(); }

// Shows what the device still says, within the bounds above.
void show_what_follows(const debug_link& link, console_out& out)
{
    const int64_t start = console_out::now_ms();
    out.last_text_ms = std::max<int64_t>(out.last_text_ms, start);
    while (running(link)) {
        const int64_t now = console_out::now_ms();
        if (now - out.last_text_ms >= CONSOLE_QUIET_MS || now - start >= CONSOLE_LINGER_MAX_MS)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// One typed line to the device. false when it could not be sent.
bool send_line(debug_link& link, std::string_view line)
{
    if (link.mode() == debug_mode::remote)
        return link.send_debug(line) == 1;
    const std::string with_end = std::string(line) + "\r\n";
    return link.send_raw(with_end.data(), with_end.size()) == static_cast<int>(with_end.size());
}

// Standard input line by line to the device until it ends, a signal comes
// or the link ends. false when a send failed.
bool type_lines(debug_link& link, cli_io& io, const std::string& who)
{
    std::string line;
    bool overlong = false; // the rest of a line too long to send is skipped
    auto finish_line = [&]() {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        overlong = overlong || line.size() > CONSOLE_LINE_MAX;
        const bool ok = overlong || send_line(link, line);
        if (overlong)
            io.err << "rovd: " << who << ": a line of more than " << CONSOLE_LINE_MAX << " bytes is not sent\n";
        line.clear();
        overlong = false;
        return ok;
    };
    char buf[4096];
    while (running(link)) {
        if (stdin_wait_readable(50) <= 0)
            continue;
        const long n = stdin_read(buf, sizeof buf);
        if (n == STDIN_INTERRUPTED)
            continue;
        if (n <= 0)
            return line.empty() || finish_line(); // the end of input ends a last line
        for (long i = 0; i < n; ++i) {
            if (buf[i] == '\n') {
                if (!finish_line())
                    return false;
            } else if (line.size() <= CONSOLE_LINE_MAX) {
                line += buf[i]; // one byte over the bound: a CR may still end it
            } else {
                overlong = true;
            }
        }
    }
    return true;
}

} // namespace

int console_of(const device_record& dev, const cli_args& a, cli_io& io)
{
    const print_command* print = nullptr;
    if (a.print) {
        for (const print_command& c : PRINT_COMMANDS)
            if (*a.print == c.name)
                print = &c;
        if (!print)
            return usage_error(io, "--print takes ethernet, arp, modbus-on or modbus-off");
    }
    const std::string who = ipv4_text(dev.info.ipv4());
    const debug_mode mode = dev.mode == DEVICE_MODE_LOCAL ? debug_mode::local : debug_mode::remote;
    console_out out(io.out);
    debug_link link(mode, dev.info.ipv4(), dev.conn, [&out](std::string_view text, bool) { out.write(text); });
    if (link.start_link() != 1) {
        io.err << "rovd: " << who << ": LAN connect error\n";
        return ROVD_EXIT_FAILED;
    }
    std::optional<stop_request_scope> stop;
    stop.emplace(STOP_ON_INTERRUPT | STOP_ON_TERMINATION | STOP_RESUMES_CALLS);
    bool sent = true;
    if (print)
        sent = link.send_raw(print->bytes.data(), print->bytes.size()) == static_cast<int>(print->bytes.size());
    else
        sent = type_lines(link, io, who);
    if (sent)
        show_what_follows(link, out);
    const bool device_ended = link.state() != WORKER_RUNNING;
    link.stop_link();
    stop.reset();
    if (!sent) {
        io.err << "rovd: " << who << ": sending to the console failed\n";
        return ROVD_EXIT_FAILED;
    }
    if (device_ended) {
        io.err << "rovd: " << who << ": the device closed the console\n";
        return ROVD_EXIT_FAILED;
    }
    return ROVD_EXIT_OK;
}

int run_console(const cli_args& a, cli_io& io)
{
    if (a.operands.size() != 1)
        return usage_error(io, "usage: rovd console ADDRESS [--print ethernet|arp|modbus-on|modbus-off]");
    device_record dev;
    std::string error;
    if (!device_of(a.operands[0], &dev, &error))
        return usage_error(io, error);
    return console_of(dev, a, io);
}
