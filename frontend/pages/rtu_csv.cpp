#include "frontend/pages/rtu_csv.h"

#include <algorithm>
#include <optional>

#include "frontend/pages/c_int_scan.h"
#include "platform/text/text.h"

namespace {

constexpr size_t LINE_CHARS = 256; // a line is read as at most 255 characters

// The errors, by the field that failed first.
enum class csv_error {
    enabled,
    port,
    station,
    function,
    address,
    count,
    name,
    realtime,
    pn_polling,
};
// Each format takes one %d for the line number and ends in CRLF, so the messages join into the log
// unchanged.
const char* error_format(csv_error e)
{
    switch (e) {
    case csv_error::enabled: return "第%d行 允许 参数错误\r\n";
    case csv_error::port: return "第%d行 COM端口 参数错误\r\n";
    case csv_error::station: return "第%d行 站号 参数错误\r\n";
    case csv_error::function: return "第%d行 RTU命令 参数错误\r\n";
    case csv_error::address: return "第%d行 寄存器地址 参数错误\r\n";
    case csv_error::count: return "第%d行 寄存器数量 参数错误\r\n";
    case csv_error::name: return "第%d行 通道名称 参数错误\r\n";
    case csv_error::realtime: return "第%d行 实时写 参数错误\r\n";
    case csv_error::pn_polling: return "第%d行 PN轮询在线 参数错误\r\n";
    }
    return "";
}

// Walks the fields of one line. A field runs from after the previous comma
// to the next comma or the end; a field counts as missing when the comma
// that ends the field before it was not found.
class field_reader {
public:
    explicit field_reader(std::string_view line) : line_(line) {}

    // The next field's text, or nothing when it is missing.
    std::optional<std::string_view> next()
    {
        if (ended_)
            return std::nullopt;
        const size_t comma = line_.find(',', pos_);
        std::string_view f = line_.substr(pos_, comma == std::string_view::npos ? std::string_view::npos : comma - pos_);
        if (comma == std::string_view::npos)
            ended_ = true;
        else
            pos_ = comma + 1;
        return f;
    }
    // Whether the last field returned was ended by a comma.
    bool comma_followed() const { return !ended_; }

private:
    std::string_view line_;
    size_t pos_ = 0;
    bool ended_ = false;
};

// "%d" after the blanks (tabs, LF, CR, spaces) the import skips.
std::optional<int> number(std::optional<std::string_view> field)
{
    if (!field)
        return std::nullopt;
    size_t pos = 0;
    int v = 0;
    if (!c_scan_int(*field, &pos, &v))
        return std::nullopt;
    return v;
}

// After leading blanks the field must start with an upper-case "COM" and then a number of at least
// 1: " COM2" gives 2, while "com1" and "COM0" fail.
std::optional<int> port_number(std::optional<std::string_view> field)
{
    if (!field)
        return std::nullopt;
    std::string_view f = *field;
    const size_t start = f.find_first_not_of("\t\n\r ");
    if (start == std::string_view::npos || f.substr(start, 3) != "COM")
        return std::nullopt;
    size_t pos = start + 3;
    int v = 0;
    if (!c_scan_int(f, &pos, &v) || v < 1)
        return std::nullopt;
    return v;
}

// The record stores this index, not the code itself; a code listed twice maps to its first
// position.
int function_index(int code)
{
    const auto* end = std::end(RTU_FUNCTION_CODES);
    const auto* it = std::find(std::begin(RTU_FUNCTION_CODES), end, code);
    return it == end ? -1 : static_cast<int>(it - std::begin(RTU_FUNCTION_CODES));
}

struct line_result {
    rtu_record record{};
    std::string error; // UTF-8; empty when the line passed
};

// A line such as "1,COM2,5,3,100,10,temp,0,1" gives flags ENABLED|PN_POLLING, port 1 and station
// 5, with code 3 stored as its index in RTU_FUNCTION_CODES if listed there.
line_result parse_line(std::string_view line, int line_no)
{
    line_result out;
    auto fail = [&](csv_error e) {
        out.error = c_format(error_format(e), line_no);
        return out;
    };
    field_reader fields(line);
    const auto enabled = number(fields.next());
    if (!enabled)
        return fail(csv_error::enabled);
    const auto port = port_number(fields.next());
    if (!port)
        return fail(csv_error::port);
    const auto station = number(fields.next());
    if (!station)
        return fail(csv_error::station);
    const auto code = number(fields.next());
    if (!code)
        return fail(csv_error::function);
    const int function = function_index(*code);
    if (function < 0) {
        // An unlisted code gets its own message with the code in hex: 16 is printed as "10".
        out.error = c_format("第%d行 RTU命令 %02X 不支持这个命令\r\n", line_no, static_cast<unsigned>(*code));
        return out;
    }
    const auto address = number(fields.next());
    if (!address)
        return fail(csv_error::address);
    const auto count = number(fields.next());
    if (!count)
        return fail(csv_error::count);
    const auto name = fields.next();
    if (!name || !fields.comma_followed())
        return fail(csv_error::name);
    const auto realtime = number(fields.next());
    if (!realtime)
        return fail(csv_error::realtime);
    const auto polling = number(fields.next());
    if (!polling)
        return fail(csv_error::pn_polling);

    const rtu_channel rec = rtu_view(out.record);
    uint8_t flags = 0;
    if (*enabled != 0)
        flags |= RTU_FLAG_ENABLED;
    if (*realtime != 0)
        flags |= RTU_FLAG_REALTIME_WRITE;
    if (*polling != 0)
        flags |= RTU_FLAG_PN_POLLING;
    rec.set_flags(flags);
    rec.set_station(static_cast<uint8_t>(*station));
    rec.set_function(static_cast<uint8_t>(function));
    rec.set_address(static_cast<uint16_t>(*address));
    rec.set_quantity(static_cast<uint16_t>(*count));
    rec.set_port(static_cast<uint8_t>(*port - 1));
    // The name is stored as the raw field, blanks included.
    rec.set_name(*name);
    return out;
}

// LF is not tested because the caller has already split the lines at LF.
bool blank(std::string_view line) { return line.find_first_not_of("\t\r ") == std::string_view::npos; }

// The line as the import reads it: from the code page, at most 255 characters.
std::string line_text(std::string_view acp_line)
{
    std::u16string wide(LINE_CHARS, u'\0');
    // acp_to_wide writes into the fixed wide buffer and returns the count written; the resize
    // keeps exactly those characters.
    wide.resize(acp_to_wide(acp_line, wide.data(), LINE_CHARS));
    return u16_to_utf8(wide);
}

} // namespace

std::string format_rtu_csv(const std::vector<rtu_record>& records)
{
    std::string out = c_format("%s,%s,%s,%s,%s,%s,%s,%s,%s\r\n", "允许", "COMX", "站号", "RTU命令", "寄存器地址", "数量",
                               "通道名称", "实时写", "PN在线轮询");
    for (rtu_record r : records) {
        const rtu_channel rec = rtu_view(r);
        std::string name(rec.name());
        // A comma would split the name across fields on import, so commas become '#'; that change
        // is not undone when the file is read back.
        std::replace(name.begin(), name.end(), ',', '#');
        // A function index outside the table is written with the code at index 2.
        const uint8_t f = rec.function() < std::size(RTU_FUNCTION_CODES) ? rec.function() : 2;
        // The port is written as port + 1, matching the import's port - 1, so ports survive an
        // export and import.
        out += c_format("%d,COM%d,%d,%d,%d,%d,%s,%d,%d\r\n", rec.flags() & RTU_FLAG_ENABLED ? 1 : 0, rec.port() + 1,
                        rec.station(), RTU_FUNCTION_CODES[f], rec.address(), rec.quantity(), name.c_str(),
                        rec.flags() & RTU_FLAG_REALTIME_WRITE ? 1 : 0, rec.flags() & RTU_FLAG_PN_POLLING ? 1 : 0);
    }
    return utf8_to_acp(out);
}

rtu_csv_import parse_rtu_csv(std::string_view acp_bytes, size_t room)
{
    rtu_csv_import out;
    std::string log;
    size_t start = 0;
    // Line numbers count every LF-ended line, header and blank lines included, so the log points
    // at lines of the file; a final LF adds no empty line.
    for (int line_no = 1; start < acp_bytes.size(); ++line_no) {
        const size_t lf = acp_bytes.find('\n', start);
        const size_t end = lf == std::string_view::npos ? acp_bytes.size() : lf;
        const std::string_view raw = acp_bytes.substr(start, end - start);
        start = end + 1;
        if (line_no == 1 || blank(raw))
            continue;
        line_result r = parse_line(line_text(raw), line_no);
        if (!r.error.empty()) {
            log += r.error;
            ++out.errors;
            continue;
        }
        // full is set only when a valid line arrives with room already used. Bad lines before it
        // are still counted, and nothing after it is read.
        if (out.records.size() >= room) {
            out.full = true;
            break;
        }
        out.records.push_back(r.record);
    }
    // The log is converted back to the code page, like the CSV itself.
    out.log = utf8_to_acp(log);
    return out;
}
