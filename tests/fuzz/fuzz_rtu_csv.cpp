// The RTU channel CSV import: any bytes. No more records than there is room
// for, one error line per counted error, reading stops only when full, and
// what the import took survives the export and a second import unchanged
// (names compared where they are plain ASCII, the code page may not hold
// every character a replacement gave).
#include <algorithm>
#include <string>

#include "frontend/pages/rtu_csv.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

size_t count_lines(const std::string& log)
{
    size_t n = 0;
    for (size_t p = log.find("\r\n"); p != std::string::npos; p = log.find("\r\n", p + 2))
        ++n;
    return n;
}

bool plain_ascii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::input in(data, size);
    const size_t room = in.u8() % (RTU_ROWS_MAX + 2);
    const rtu_csv_import got = parse_rtu_csv(in.rest(), room);
    FUZZ_CHECK(got.records.size() <= room, "more records than room");
    FUZZ_CHECK(!got.full || got.records.size() == room, "stopped before the table was full");
    FUZZ_CHECK(got.errors >= 0 && count_lines(got.log) == static_cast<size_t>(got.errors),
               "one error line per error");

    const rtu_csv_import again = parse_rtu_csv(format_rtu_csv(got.records), RTU_ROWS_MAX);
    FUZZ_CHECK(again.errors == 0 && again.log.empty(), "an exported table does not import cleanly");
    FUZZ_CHECK(again.records.size() == got.records.size() || (again.full && got.records.size() > RTU_ROWS_MAX),
               "records lost in the round trip");
    for (size_t i = 0; i < again.records.size(); ++i) {
        rtu_record a = got.records[i], b = again.records[i];
        const rtu_channel ra = rtu_view(a), rb = rtu_view(b);
        FUZZ_CHECK(ra.flags() == rb.flags() && ra.port() == rb.port() && ra.station() == rb.station() &&
                       ra.function() == rb.function() && ra.address() == rb.address() &&
                       ra.quantity() == rb.quantity(),
                   "a record changed in the round trip");
        if (plain_ascii(ra.name()))
            FUZZ_CHECK(ra.name() == rb.name(), "a name changed in the round trip");
    }
    return 0;
}
