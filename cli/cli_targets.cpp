/*
 * Reads a CSV targets file. split_csv breaks the text into records of cells, keeping each record's
 * starting line and, when asked, each cell's byte span. split_targets bounds the size, refuses
 * UTF-16 and NUL bytes, skips a UTF-8 byte-order mark and checks the header row.
 * parse_target_addresses and parse_targets then check every device row through row_device, and
 * parse_targets also matches the header's names against the image fields. Errors are one line led
 * by the file line they concern, and outputs are written only on success.
 */
#include "cli/cli_targets.h"

#include <cctype>
#include <set>
#include <string_view>

#include "cli/cli_device.h"
#include "cli/cli_text.h"
#include "config/image_fields.h"

namespace {

// Splits the text into records of cells; false on an unterminated quote.
bool split_csv(const std::string& text, std::vector<std::vector<std::string>>* records, std::vector<size_t>* lines,
               std::vector<std::vector<cell_span>>* spans, std::string* error)
{
    std::vector<std::string> rec;
    std::vector<cell_span> rec_spans;
    std::string cell;
    bool quoted = false, cell_started = false;
    // line counts physical lines, including newlines inside quotes, while rec_line keeps the line
    // a record began on for its messages. cell_from is the byte offset where the current cell
    // starts.
    size_t line = 1, rec_line = 1, cell_from = 0;
    auto end_cell = [&](size_t end) {
        rec.push_back(cell);
        rec_spans.push_back({cell_from, end});
        cell.clear();
        cell_started = false;
    };
    auto end_record = [&](size_t end) {
        end_cell(end);
        // A blank line is no record.
        if (!(rec.size() == 1 && rec[0].empty())) {
            records->push_back(rec);
            lines->push_back(rec_line);
            if (spans)
                spans->push_back(rec_spans);
        }
        rec.clear();
        rec_spans.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote is one literal quote, and any other quote closes the
            // quoted part. Characters after the closing quote join the same cell, so "ab"c gives
            // abc.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                line += c == '\n';
                cell += c;
            }
            continue;
        }
        // A quote opens quoting only at the start of a cell; once the cell has begun it is an
        // ordinary character, so a"b stays a"b.
        if (c == '"' && !cell_started) {
            quoted = cell_started = true;
        } else if (c == ',') {
            end_cell(i);
            cell_from = i + 1;
            // A comma means one more cell: the record would pass the bound.
            if (rec.size() >= TARGETS_MAX_COLUMNS) {
                *error = "line " + std::to_string(rec_line) + ": more than " + std::to_string(TARGETS_MAX_COLUMNS) +
                         " columns";
                return false;
            }
        } else if (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) {
            *error = "line " + std::to_string(line) +
                     ": a line ends in CR alone (old Macintosh line ends): save the file with LF or CR LF line ends";
            return false;
        } else if (c == '\n' || c == '\r') {
            end_record(i);
            // For CR LF the LF is skipped, so the pair ends one record and counts as one line.
            if (c == '\r')
                ++i;
            cell_from = i + 1;
            rec_line = ++line;
            // The header plus TARGETS_MAX_ROWS device rows are allowed. Checking at each line end
            // stops an oversized file early instead of after splitting all of it.
            if (records->size() > TARGETS_MAX_ROWS + 1) {
                *error = "more than " + std::to_string(TARGETS_MAX_ROWS) + " devices";
                return false;
            }
        } else {
            cell += c;
            cell_started = true;
        }
    }
    if (quoted) {
        *error = "line " + std::to_string(rec_line) + ": a quoted cell does not end";
        return false;
    }
    // A last line without a line end is still a record. After a trailing newline both are empty,
    // so nothing more is added.
    if (!cell.empty() || !rec.empty())
        end_record(text.size());
    if (records->size() > TARGETS_MAX_ROWS + 1) {
        *error = "more than " + std::to_string(TARGETS_MAX_ROWS) + " devices";
        return false;
    }
    return true;
}

bool header_error(const std::string& what, std::string* error)
{
    *error = "line 1: " + what;
    return false;
}

} // namespace

bool split_targets(const std::string& text, std::vector<std::vector<std::string>>* records,
                   std::vector<size_t>* lines, std::string* error, std::vector<std::vector<cell_span>>* spans)
{
    if (text.size() > TARGETS_MAX_BYTES) {
        *error = "larger than 1 MiB";
        return false;
    }
    const std::string_view t = text;
    if (t.starts_with("\xFF\xFE") || t.starts_with("\xFE\xFF") || t.find('\0') != std::string_view::npos) {
        *error = "the file is UTF-16 (or holds NUL bytes): save it as CSV in UTF-8";
        return false;
    }
    // Spreadsheet programs begin a UTF-8 CSV file with a byte-order mark.
    constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
    const size_t skipped = t.starts_with(UTF8_BOM) ? UTF8_BOM.size() : 0;
    if (!split_csv(std::string(t.substr(skipped)), records, lines, spans, error))
        return false;
    // Spans were measured in the text after the byte-order mark, so shifting them by skipped makes
    // them offsets in the caller's text.
    if (spans)
        for (std::vector<cell_span>& rec : *spans)
            for (cell_span& c : rec)
                c = {c.from + skipped, c.to + skipped};
    // Only blank lines, or no text at all, leave no records.
    if (records->empty())
        return header_error("the header row must begin with the column address", error);
    const std::vector<std::string>& header = (*records)[0];
    for (size_t c = 0; c < header.size(); ++c) {
        const std::string& name = header[c];
        // An empty last name after other columns means a trailing comma, as in "address,". An
        // empty name elsewhere is reported by its 1-based column, as in ",a".
        if (name.empty())
            return header_error(c + 1 == header.size() && c > 0
                                    ? "the header row ends in a comma: its last column has no name"
                                    : "column " + std::to_string(c + 1) + " of the header row has no name",
                                error);
        if (std::isspace(static_cast<unsigned char>(name.front())) ||
            std::isspace(static_cast<unsigned char>(name.back())))
            return header_error("the column name \"" + named_cell(name) +
                                    "\" has a space before or after it: names are written without spaces",
                                error);
    }
    // This is checked after the name rules, so " address" reports its space rather than a wrong
    // first column.
    if (header[0] != "address")
        return header_error("the header row must begin with the column address", error);
    return true;
}

namespace {

// The device of a row's address cell, once in the file.
bool row_device(const std::vector<std::string>& rec, size_t header_cells, size_t line, std::set<uint32_t>* seen,
                std::string* error)
{
    const std::string where = "line " + std::to_string(line) + ": ";
    // Each row must have exactly the header's cell count, so the cells after the address line up
    // with the header's columns.
    if (rec.size() != header_cells) {
        *error = where + std::to_string(rec.size()) + " cells where the header has " + std::to_string(header_cells);
        return false;
    }
    device_record dev;
    std::string why;
    if (!device_of(rec[0], &dev, &why)) {
        *error = where + why;
        return false;
    }
    // Two rows for one device would reach it twice at once.
    if (!seen->insert(dev.info.ipv4()).second) {
        *error = where + named_cell(rec[0]) + " is named twice";
        return false;
    }
    return true;
}

} // namespace

bool parse_target_addresses(const std::string& text, std::vector<std::string>* out, std::string* error)
{
    std::vector<std::vector<std::string>> records;
    std::vector<size_t> lines;
    if (!split_targets(text, &records, &lines, error))
        return false;
    std::set<uint32_t> addresses;
    std::vector<std::string> list;
    for (size_t r = 1; r < records.size(); ++r) {
        if (!row_device(records[r], records[0].size(), lines[r], &addresses, error))
            return false;
        list.push_back(records[r][0]);
    }
    // A header with no rows below it is an error, and out is left untouched on every failure.
    if (list.empty()) {
        *error = "no device rows";
        return false;
    }
    *out = std::move(list);
    return true;
}

bool parse_targets(const std::string& text, targets_file* out, std::string* error)
{
    std::vector<std::vector<std::string>> records;
    std::vector<size_t> lines;
    if (!split_targets(text, &records, &lines, error))
        return false;
    targets_file t;
    std::set<std::string> names;
    // Each column after address must name an image field, once only, and t.fields keeps them in
    // header order.
    for (size_t c = 1; c < records[0].size(); ++c) {
        const std::string& name = records[0][c];
        if (!find_image_field(name)) {
            *error = "line 1: no field named " + named_cell(name) + " (rovd help fields)";
            return false;
        }
        if (!names.insert(name).second) {
            *error = "line 1: the field " + named_cell(name) + " is named twice";
            return false;
        }
        t.fields.push_back(name);
    }
    std::set<uint32_t> addresses;
    for (size_t r = 1; r < records.size(); ++r) {
        const std::vector<std::string>& rec = records[r];
        if (!row_device(rec, records[0].size(), lines[r], &addresses, error))
            return false;
        // Because row_device matched the cell count, the cells after the address give exactly one
        // value per entry of t.fields, in the same order.
        t.rows.push_back({lines[r], rec[0], std::vector<std::string>(rec.begin() + 1, rec.end())});
    }
    if (t.rows.empty()) {
        *error = "no device rows";
        return false;
    }
    *out = std::move(t);
    return true;
}
