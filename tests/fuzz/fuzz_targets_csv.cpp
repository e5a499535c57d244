// The targets file of rovd apply and rovd inventory --targets: any bytes.
// A refusal says why; an accepted file has its bounds, a value per field
// column in every row, only fields of the table and each address once; the
// address-only reading agrees with it; and the file written back with
// every cell quoted reads as the same file.
#include <set>
#include <string>

#include "cli/cli_targets.h"
#include "config/image_fields.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string quoted(const std::string& cell)
{
    std::string s = "\"";
    for (char c : cell) {
        if (c == '"')
            s += '"';
        s += c;
    }
    return s + '"';
}

std::string written(const targets_file& t)
{
    std::string s = "address";
    for (const std::string& f : t.fields)
        s += "," + f;
    s += "\r\n";
    for (const target_row& r : t.rows) {
        s += quoted(r.address);
        for (const std::string& v : r.values)
            s += "," + quoted(v);
        s += "\r\n";
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    targets_file t;
    std::string error;
    const bool ok = parse_targets(text, &t, &error);
    std::vector<std::string> addresses;
    std::string address_error;
    const bool addresses_ok = parse_target_addresses(text, &addresses, &address_error);
    FUZZ_CHECK(ok || !error.empty(), "a refused targets file without a reason");
    FUZZ_CHECK(addresses_ok || !address_error.empty(), "a refused address column without a reason");
    if (!ok)
        return 0;
    FUZZ_CHECK(t.rows.size() <= TARGETS_MAX_ROWS, "more rows than the bound");
    FUZZ_CHECK(t.fields.size() + 1 <= TARGETS_MAX_COLUMNS, "more columns than the bound");
    for (const std::string& f : t.fields)
        FUZZ_CHECK(find_image_field(f) != nullptr, "a column that names no field");
    std::set<std::string> seen;
    size_t line = 0;
    for (const target_row& r : t.rows) {
        FUZZ_CHECK(r.values.size() == t.fields.size(), "a row without a value per column");
        FUZZ_CHECK(r.line > line, "rows out of line order");
        line = r.line;
        FUZZ_CHECK(seen.insert(r.address).second, "an address taken twice");
    }
    FUZZ_CHECK(addresses_ok, "the address column refused where the whole file is taken");
    FUZZ_CHECK(addresses.size() == t.rows.size(), "the address column has another number of rows");
    for (size_t i = 0; i < addresses.size() && i < t.rows.size(); ++i)
        FUZZ_CHECK(addresses[i] == t.rows[i].address, "the address column reads another address");

    targets_file again;
    std::string again_error;
    FUZZ_CHECK(parse_targets(written(t), &again, &again_error), "the file written back is refused");
    FUZZ_CHECK(again.fields == t.fields, "the fields changed in the round trip");
    FUZZ_CHECK(again.rows.size() == t.rows.size(), "rows lost in the round trip");
    for (size_t i = 0; i < again.rows.size() && i < t.rows.size(); ++i)
        FUZZ_CHECK(again.rows[i].address == t.rows[i].address && again.rows[i].values == t.rows[i].values,
                   "a row changed in the round trip");
    return 0;
}
