/*
 * Helpers shared by the I/O check tests: a default plan with the test timings, loopback wiring for
 * the simulated module, a CSV reader, a bounded wait for recorded frames and a PDF page counter.
 * The wiring helpers reset the loopback state before filling it, so they replace any earlier
 * wiring.
 */
#include "tests/ops/iocheck/io_check_support.h"

#include <thread>

namespace montest {

io_check_plan test_plan()
{
    io_check_plan p = io_plan_default();
    p.settle_ms = TEST_SETTLE_MS;
    p.step_deadline_ms = TEST_DEADLINE_MS;
    return p;
}

// Pairs channel i with i+1 and the last channel with 0; digital = 3 gives (0,1), (1,2), (2,0). A
// count of 0 adds no pairs, since the loop body, and its modulo, never runs.
void wire_shifted_state(sim::mon_loopback& l, int digital, int analog)
{
    l = {};
    l.on = true;
    for (int i = 0; i < digital; ++i)
        l.digital.push_back({i, (i + 1) % digital});
    for (int i = 0; i < analog; ++i)
        l.analog.push_back({i, (i + 1) % analog});
}

// Eight straight pairs (i, i) for both digital and analog channels.
void wire_loopback_state(sim::mon_loopback& l)
{
    l = {};
    l.on = true;
    for (int i = 0; i < 8; ++i) {
        l.digital.push_back({i, i});
        l.analog.push_back({i, i});
    }
}

void wire_loopback(sim::monitor_module& m)
{
    m.edit([](sim::mon_state& st, sim::mon_faults&) {
        wire_loopback_state(st.loopback);
        return 0;
    });
}

// Splits fields at commas and rows only at CR LF; a lone LF stays inside a field. A doubled quote
// inside quotes gives one quote. Empty text yields no rows.
std::vector<std::vector<std::string>> parse_csv(const std::string& text)
{
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false, any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(field);
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            rows.back().push_back(field);
            field.clear();
            rows.emplace_back();
            ++i;
        } else {
            field += c;
        }
        any = true;
    }
    // Keeps a final empty field after a comma, so "a," gives {"a", ""}.
    if (!field.empty() || (any && !rows.back().empty()))
        rows.back().push_back(field);
    // Drops the empty row left by a trailing CR LF: "a,b\r\n" gives one row.
    if (rows.back().empty())
        rows.pop_back();
    return rows;
}

std::vector<sim::bytes> frames_after(const sim::recorder& rec, size_t n, std::chrono::seconds limit, bool* arrived)
{
    *arrived = rec.wait_for(
        [n](const std::vector<sim::conn_record>& conns) {
            size_t got = 0;
            for (const auto& c : conns)
                got += c.frames.size();
            return got >= n;
        },
        limit);
    // Waits a further 100 ms, so frames arriving after the count was reached also show in the
    // result.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return rec.frames();
}

int pdf_page_count(const std::string& bytes)
{
    int n = 0;
    for (size_t at = bytes.find("/Type /Page"); at != std::string::npos; at = bytes.find("/Type /Page", at + 1))
        if (bytes.compare(at, 12, "/Type /Pages") != 0)
            ++n;
    return n;
}

} // namespace montest
