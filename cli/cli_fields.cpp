// rovd show, diff and set, and the table of named fields: everything here
// goes through the field table of config/image_fields.h.
#include <ostream>

#include <algorithm>

#include "cli/cli_commands.h"
#include "cli/cli_device.h"
#include "cli/cli_diff.h"
#include "cli/cli_source.h"
#include "cli/cli_text.h"
#include "config/dev_file.h"
#include "config/image_fields.h"
#include "config/le_bytes.h"
#include "config/option_text.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

namespace {

// The field's text as the page shows it; a text field whose bytes are not
// UTF-8 gives its bytes instead (the page would show U+FFFD for them), so
// messages show them escaped and --json beside the text in hex.
std::string value_of(const image_field& f, const device_config& cfg)
{
    // The field's bytes sit at its offset in the raw image.
    const uint8_t* p = cfg.data() + f.offset;
    if (f.rule.kind == field_kind::text) {
        const std::string_view bytes = read_text_field(p, f.rule.width);
        if (!is_utf8(bytes))
            return std::string(bytes.substr(0, f.rule.width - 1u));
    }
    return field_show(f.rule, p);
}

// A rule in one line: "choice of 72 entries, refused: stores 0".
std::string rule_text(const field_rule& r)
{
    std::string s = field_kind_name(r.kind);
    if (r.kind == field_kind::choice || r.kind == field_kind::flag) {
        s += " of";
        // Options "a" and "b" give `choice of "a", "b"`; a flag also gets its bit appended below.
        for (size_t i = 0; i < option_count(r.options); ++i)
            s += (i ? ", \"" : " \"") + std::string(r.options[i]) + "\"";
    } else if (r.kind == field_kind::text) {
        // The width counts the terminator, so width 32 reads "at most 31 bytes".
        s += c_format(", at most %d bytes", r.width - 1);
        if (r.cell_chars)
            s += c_format(" and %d characters", r.cell_chars - 1);
        if (r.replaced)
            s += c_format(", '%c' for each of \"%s\"", r.replacement, r.replaced);
    } else if (r.kind == field_kind::count) {
        s += c_format(" 0..%u", r.max);
    } else if (r.kind == field_kind::number) {
        // A 2-byte number reads "low 16 bits kept".
        s += c_format(", low %d bits kept", 8 * r.width);
    }
    if (r.kind == field_kind::flag)
        s += c_format(", bit 0x%02X", r.bit);
    return s;
}

} // namespace

// Devices are read through read_device_source. On success a note, such as a device's status texts,
// still goes to standard error, and the load's status is returned as it stands.
int load_or_fail(const std::string& text, const cli_args& a, cli_io& io, source_settings* out)
{
    *out = load_source(text, a, read_device_source);
    if (out->status != ROVD_EXIT_OK)
        io.err << "rovd: " << escaped_path(out->error) << "\n";
    else if (!out->note.empty())
        io.err << "rovd: " << escaped_path(out->note) << "\n";
    return out->status;
}

std::vector<field_change> field_changes(const device_config& x, const device_config& y)
{
    std::vector<field_change> changes;
    for (const image_field& f : image_fields()) {
        // Compared by the field's bytes, not by its text: two values a page
        // shows alike (an unknown choice, a cut text) still differ.
        const size_t w = f.rule.kind == field_kind::flag ? 1 : f.rule.width;
        const uint8_t* p = x.data() + f.offset;
        const uint8_t* q = y.data() + f.offset;
        // A flag compares only its own bit: the bytes 0x05 and 0x04 differ under bit 0x01 but are
        // equal under bit 0x04. Text fields compare what value_of gives for each side, and every
        // other kind compares all width bytes.
        const bool same = f.rule.kind == field_kind::flag ? ((*p ^ *q) & f.rule.bit) == 0
                          : f.rule.kind == field_kind::text ? value_of(f, x) == value_of(f, y)
                                                              : std::equal(p, p + w, q);
        if (!same)
            changes.push_back({f.name, value_of(f, x), value_of(f, y)});
    }
    return changes;
}

std::string field_changes_json(const std::vector<field_change>& changes)
{
    std::string o = "[";
    // Each change takes a line of its own; no changes give "[\n]".
    for (size_t i = 0; i < changes.size(); ++i)
        o += (i ? ",\n" : "\n") + std::string("{\"name\": ") + json_quote(changes[i].name) + ", " +
             json_text_member("old", changes[i].old_value) + ", " + json_text_member("new", changes[i].new_value) + "}";
    return o + "\n]";
}

void print_field_table(cli_io& io, bool json)
{
    if (json)
        io.out << "[";
    bool first = true;
    for (const image_field& f : image_fields()) {
        if (json) {
            // The unary plus prints a byte-sized width as a number rather than as a character.
            io.out << (first ? "\n" : ",\n") << "{\"name\": " << json_quote(f.name) << ", \"offset\": " << f.offset
                   << ", \"type\": " << json_quote(field_kind_name(f.rule.kind)) << ", \"width\": " << +f.rule.width
                   << ", \"rule\": " << json_quote(rule_text(f.rule)) << "}";
        } else {
            // Width 1 reads "1 byte", any other width "N bytes".
            io.out << f.name << "  offset " << f.offset << ", " << +f.rule.width << " byte"
                   << (f.rule.width == 1 ? "" : "s") << ", " << escaped_text(rule_text(f.rule)) << "\n";
        }
        first = false;
    }
    if (json)
        io.out << "\n]\n";
}

int run_show(const cli_args& a, cli_io& io)
{
    if (a.operands.size() != 1)
        return usage_error(io, "usage: rovd show SOURCE [--json]");
    source_settings s;
    if (const int st = load_or_fail(a.operands[0], a, io, &s); st != ROVD_EXIT_OK)
        return st;
    const device_config& cfg = s.ws.config;
    if (a.json) {
        io.out << "{" << json_text_member("source", a.operands[0]) << ", \"fields\": [";
        bool first = true;
        for (const image_field& f : image_fields()) {
            io.out << (first ? "\n" : ",\n") << "{\"name\": " << json_quote(f.name) << ", \"offset\": " << f.offset
                   << ", \"type\": " << json_quote(field_kind_name(f.rule.kind)) << ", \"width\": " << +f.rule.width
                   << ", " << json_text_member("value", value_of(f, cfg)) << "}";
            first = false;
        }
        io.out << "\n]}\n";
        return ROVD_EXIT_OK;
    }
    for (const image_field& f : image_fields())
        io.out << f.name << ": " << escaped_text(value_of(f, cfg)) << "\n";
    return ROVD_EXIT_OK;
}

int run_diff(const cli_args& a, cli_io& io)
{
    if (a.operands.size() != 2)
        return usage_error(io, "usage: rovd diff A B [--json]");
    source_settings x, y;
    // A source that cannot be read is an error, never a difference.
    if (load_or_fail(a.operands[0], a, io, &x) != ROVD_EXIT_OK || load_or_fail(a.operands[1], a, io, &y) != ROVD_EXIT_OK)
        return ROVD_EXIT_USAGE;
    // Both sources are loaded before any comparison, so a failed load never shows up as a
    // difference.
    const std::vector<field_change> changes = field_changes(x.ws.config, y.ws.config);
    if (a.json) {
        io.out << "{\"equal\": " << (changes.empty() ? "true" : "false") << ", \"differences\": "
               << field_changes_json(changes) << "}\n";
    } else {
        for (const field_change& c : changes)
            io.out << c.name << ": " << escaped_text(c.old_value) << " -> " << escaped_text(c.new_value) << "\n";
    }
    // Equal images exit OK, any difference exits FAILED, and a source that fails to load exits
    // USAGE.
    return changes.empty() ? ROVD_EXIT_OK : ROVD_EXIT_FAILED;
}

int run_set(const cli_args& a, cli_io& io)
{
    if (a.operands.size() < 2)
        return usage_error(io, "usage: rovd set FILE.dev NAME=VALUE ... [-o OUT.dev]");
    const std::string& file = a.operands[0];
    // Only a .dev file can be edited in place, so devices and other sources are refused here.
    if (classify_source(file) != source_kind::dev_file)
        return usage_error(io, file + ": not a .dev file");
    source_settings s;
    if (const int st = load_or_fail(file, a, io, &s); st != ROVD_EXIT_OK)
        return st;
    // Every assignment is tried on a copy; one refusal and nothing is written.
    device_config cfg = s.ws.config;
    std::vector<std::string> refused, notes, changed;
    for (size_t i = 1; i < a.operands.size(); ++i) {
        const std::string& op = a.operands[i];
        const size_t eq = op.find('=');
        // The split is at the first '=': "a=b=c" sets a to "b=c", "name=" passes an empty value
        // on, and "=5" or "name" is refused.
        if (eq == std::string::npos || eq == 0) {
            refused.push_back(op + ": not NAME=VALUE");
            continue;
        }
        // Assignments apply to cfg in order, so a later one to the same name overwrites an earlier
        // one.
        const field_set_result r = set_image_field(cfg, op.substr(0, eq), op.substr(eq + 1), value_reading(a));
        if (!r.ok)
            refused.push_back(r.message);
        else {
            changed.push_back(op.substr(0, eq));
            if (!r.message.empty())
                notes.push_back(r.message);
        }
    }
    // All refusals are printed together, and then the run stops before anything is written.
    if (!refused.empty()) {
        for (const std::string& m : refused)
            io.err << "rovd: " << escaped_text(m) << "\n";
        io.err << "rovd: nothing was written\n";
        return ROVD_EXIT_USAGE;
    }
    for (const std::string& m : notes)
        io.err << "rovd: " << escaped_text(m) << "\n";
    // Without -o the source file itself is overwritten.
    const std::string target = a.output ? *a.output : file;
    if (dev_file_write(utf8_path(target), cfg) != 1) {
        io.err << "rovd: " << escaped_path(target) << ": " << CLI_TEXT_DEV_SAVE_FAILED << "\n";
        return ROVD_EXIT_USAGE;
    }
    if (a.json) {
        io.out << "{" << json_text_member("written", target) << ", \"fields\": [";
        for (size_t i = 0; i < changed.size(); ++i) {
            const image_field* f = find_image_field(changed[i]);
            // Values are read after every assignment, so a name set twice is listed twice, both
            // times with its final value.
            io.out << (i ? ", " : "") << "{\"name\": " << json_quote(f->name)
                   << ", " << json_text_member("value", value_of(*f, cfg)) << "}";
        }
        io.out << "]}\n";
    } else {
        io.out << escaped_path(target) << "\n";
    }
    return ROVD_EXIT_OK;
}
