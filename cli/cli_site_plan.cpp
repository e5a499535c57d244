// A site's plan: the targets file's reader for the cells, then every row
// checked here, each problem kept (a person mends them all at once), and
// every file a cell names resolved on the file system inside the folder.
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "cli/cli_device.h"
#include "cli/cli_site.h"
#include "cli/cli_targets.h"
#include "cli/cli_text.h"
#include "config/dev_file.h"
#include "config/image_fields.h"
#include "ops/iocheck/io_check_plan.h"
#include "ops/patch_run.h"
#include "platform/files/files.h"

namespace {

namespace fs = std::filesystem;

// A cell's file inside the folder: the path resolved with its links, and
// taken only when it still lies below the folder. Empty with *why set
// otherwise. An absolute cell joins as itself and so ends outside.
fs::path inside_folder(const fs::path& folder, const std::string& cell, std::string* why)
{
    // fs::canonical resolves every link and fails when any part of the path is missing, so any
    // error here is reported as no such file.
    std::error_code ec;
    const fs::path file = fs::canonical(folder / utf8_path(cell), ec);
    if (ec) {
        *why = "no such file: " + named_cell(cell);
        return {};
    }
    // The folder is canonical, as load_site_plan made it, so two resolved paths are compared: a
    // cell "t/a.dev" in folder /p gives "t/a.dev", while a link out to /x/a.dev gives "../x/a.dev"
    // and is refused by its first element.
    const fs::path rel = file.lexically_relative(folder);
    // An empty result, where there is no relative path between the two, is refused. So is "." (the
    // folder itself), just as a path that climbs out is.
    if (rel.empty() || rel == "." || *rel.begin() == "..") {
        *why = named_cell(cell) + " is not inside the plan folder";
        return {};
    }
    // A folder or other entry that is not a regular file still fails here, even after it passes
    // the containment test.
    if (!fs::is_regular_file(file, ec)) {
        *why = named_cell(cell) + " is not a file";
        return {};
    }
    return file;
}

// Holds state across every row of one plan, so duplicates are found between rows and not only
// within one. The sets hold each role, address and MAC already taken, and templates caches each
// template read.
struct row_reader {
    site_plan& plan;
    field_reading reading;
    std::vector<plan_problem>* problems;
    // Keyed by the canonical path, so two cells that spell one file differently share one read and
    // one count against SITE_MAX_TEMPLATES.
    std::map<std::string, device_config> templates; // by resolved path
    std::set<std::string> roles;
    std::set<uint32_t> addresses;
    std::set<mac_address> macs;

    // Problems only accumulate, and nothing here stops at the first, so one pass reports all of a
    // row's faults.
    void problem(size_t line, const std::string& column, std::string text)
    {
        problems->push_back({line, column, std::move(text)});
    }

    // Fills *out with the template's settings. When it returns false, a problem has been recorded
    // under the column template.
    bool load_template(size_t line, const std::string& cell, device_config* out)
    {
        // Named as a .dev file (any case), as `apply` takes its template.
        std::string ext = path_utf8(utf8_path(cell).extension());
        // Each byte goes through unsigned char so tolower never sees a negative value. "A.DEV" and
        // "a.Dev" both pass.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (ext != ".dev") {
            problem(line, "template", named_cell(cell) + " is not a .dev file");
            return false;
        }
        std::string why;
        const fs::path file = inside_folder(plan.folder, cell, &why);
        if (file.empty()) {
            problem(line, "template", why);
            return false;
        }
        const std::string key = path_utf8(file);
        // A hit returns the cached copy before the limit check, so reusing a template never counts
        // against the limit.
        if (auto it = templates.find(key); it != templates.end()) {
            *out = it->second;
            return true;
        }
        // Checked only before a new file is read. With N as SITE_MAX_TEMPLATES, the (N+1)th
        // distinct file is refused.
        if (templates.size() >= SITE_MAX_TEMPLATES) {
            problem(line, "template", "more than " + std::to_string(SITE_MAX_TEMPLATES) + " templates");
            return false;
        }
        device_config cfg;
        const dev_read_result r = dev_file_read(file, &cfg);
        // cannot_open gets its own text, and every other failing result is reported as a missing
        // signature.
        if (r != dev_read_result::ok) {
            problem(line, "template",
                    named_cell(cell) + (r == dev_read_result::cannot_open ? ": cannot read the file"
                                                                          : ": not a settings file (no signature)"));
            return false;
        }
        // Only a file that read well is cached, so a bad template is read and reported again on
        // each row that names it.
        templates.emplace(key, cfg);
        *out = cfg;
        return true;
    }

    // Splits the resolved list into its folder and file name and reads the script with those. A
    // failure records a problem but does not mark the row unsound; load_site_plan still returns
    // false, as it does on any problem.
    void load_patch(size_t line, const std::string& cell, site_role* r)
    {
        std::string why;
        const fs::path list = inside_folder(plan.folder, cell, &why);
        if (list.empty()) {
            problem(line, "patch", why);
            return;
        }
        r->patch_folder = path_utf8(list.parent_path());
        r->patch_list = path_utf8(list.filename());
        if (!patch_read_list(r->patch_folder, r->patch_list, &r->patch_script))
            problem(line, "patch", named_cell(cell) + ": " + PATCH_TEXT_LIST_ERROR);
    }

    void load_iocheck(size_t line, const std::string& cell, site_role* r)
    {
        std::string why, text;
        const fs::path file = inside_folder(plan.folder, cell, &why);
        if (file.empty()) {
            problem(line, "iocheck", why);
            return;
        }
        // One byte over the cap is asked for, so a file of exactly the cap passes. A larger file
        // is caught by its size instead of being cut short.
        if (!read_file_bytes(file, &text, SITE_SIDE_FILE_MAX_BYTES + 1) || text.size() > SITE_SIDE_FILE_MAX_BYTES) {
            problem(line, "iocheck", named_cell(cell) + ": cannot read the file (at most 1 MiB)");
            return;
        }
        // The text is parsed here only to check it. The role keeps both the resolved path and the
        // exact bytes that passed.
        if (!io_plan_parse(text, &why)) {
            problem(line, "iocheck", named_cell(cell) + ": " + why);
            return;
        }
        r->iocheck = path_utf8(file);
        r->iocheck_text = text;
    }

    // One row: its own columns, then its values set on its template.
    void read_row(const std::vector<std::string>& header, const std::vector<std::string>& rec, size_t line)
    {
        // A row with the wrong number of cells gets this one problem, and none of its cells are
        // checked.
        if (rec.size() != header.size()) {
            problem(line, "", std::to_string(rec.size()) + " cells where the header has " +
                                  std::to_string(header.size()));
            return;
        }
        site_role r;
        r.line = line;
        // Used when the row has no template column or leaves that cell empty.
        std::string tmpl = SITE_DEFAULT_TEMPLATE;
        // Cells of field columns wait here until the template is loaded, since they are set on the
        // role's copy of it.
        std::vector<std::pair<std::string, std::string>> values;
        // Cleared by any problem in address, role, mac, the template or a field. Only a sound row
        // joins the plan.
        bool sound = true;
        for (size_t c = 0; c < header.size(); ++c) {
            const std::string& col = header[c];
            const std::string& cell = rec[c];
            if (col == "address") {
                device_record dev;
                std::string why;
                if (!device_of(cell, &dev, &why)) {
                    problem(line, col, why);
                    sound = false;
                } else if (!addresses.insert(dev.info.ipv4()).second) {
                    problem(line, col, named_cell(cell) + " is named twice");
                    sound = false;
                } else {
                    r.ipv4 = dev.info.ipv4();
                    r.address = ipv4_text(r.ipv4);
                }
            } else if (col == "role") {
                // The role must come through sanitize_file_component unchanged and be 1 to 64
                // bytes long.
                if (cell.empty() || sanitize_file_component(cell) != cell || cell.size() > 64) {
                    problem(line, col, named_cell(cell) + " is not a name for a file (letters, digits, - and _; "
                                                          "at most 64 bytes)");
                    sound = false;
                } else if (!roles.insert(cell).second) {
                    problem(line, col, named_cell(cell) + " is named twice");
                    sound = false;
                }
                r.role = cell;
            } else if (col == "mac") {
                mac_address m{};
                // A MAC is optional: an empty cell leaves r.mac at its default and moves on to the
                // next column.
                if (cell.empty())
                    continue;
                if (!parse_mac_text(cell, &m)) {
                    problem(line, col, named_cell(cell) + " is not a MAC address (00:11:22:33:44:55)");
                    sound = false;
                } else if (!macs.insert(m).second) {
                    problem(line, col, named_cell(cell) + " is named twice");
                    sound = false;
                } else {
                    r.mac = m;
                }
            } else if (col == "template") {
                if (!cell.empty())
                    tmpl = cell;
            } else if (col == "firmware") {
                r.firmware = cell;
            } else if (col == "patch") {
                if (!cell.empty())
                    load_patch(line, cell, &r);
            } else if (col == "iocheck") {
                if (!cell.empty())
                    load_iocheck(line, cell, &r);
            } else {
                // Any other column was accepted by header_sound as an image field. Its cell is
                // kept as text for now.
                values.emplace_back(col, cell);
            }
        }
        r.template_name = tmpl;
        // The template is loaded only after every cell is read, so the template column may stand
        // anywhere in the header.
        if (!load_template(line, tmpl, &r.target))
            sound = false;
        else
            for (const auto& [name, value] : values) {
                // Fields are set in header order, and a failing one does not stop the rest, so
                // every bad field in the row is reported.
                const field_set_result f = set_image_field(r.target, name, value, reading);
                if (!f.ok) {
                    problem(line, name, f.message);
                    sound = false;
                }
            }
        if (sound)
            plan.roles.push_back(std::move(r));
    }
};

bool header_sound(const std::vector<std::string>& header, std::vector<plan_problem>* problems)
{
    std::set<std::string> names;
    bool has_role = false;
    for (size_t c = 1; c < header.size(); ++c) {
        const std::string& name = header[c];
        const bool own = std::any_of(std::begin(SITE_COLUMNS), std::end(SITE_COLUMNS),
                                     [&](const char* s) { return name == s; });
        has_role = has_role || name == "role";
        if (!own && !find_image_field(name))
            problems->push_back({1, name, "no column or field named " + named_cell(name) + " (rovd help fields)"});
        // Each name is checked for repeats whether or not it is known, so an unknown name that
        // repeats gets two problems.
        if (!names.insert(name).second)
            problems->push_back({1, name, "the column " + named_cell(name) + " is named twice"});
    }
    if (!has_role)
        problems->push_back({1, "role", "the header has no column role"});
    // The result tests the whole shared list, so a problem already in it also makes the header
    // fail.
    return problems->empty();
}

} // namespace

std::string plan_problem_text(const plan_problem& p)
{
    std::string where = p.line ? "line " + std::to_string(p.line) : std::string();
    if (!p.column.empty())
        where += (where.empty() ? "" : ", ") + std::string("column ") + named_cell(p.column);
    return where.empty() ? p.text : where + ": " + p.text;
}

// Takes a plan file, or a folder holding SITE_PLAN_FILE, and fills *out. It returns true only when
// no problem was found; rows with problems are left out of out->roles.
bool load_site_plan(const std::string& operand, field_reading reading, site_plan* out,
                    std::vector<plan_problem>* problems)
{
    std::error_code ec;
    fs::path file = utf8_path(operand);
    if (fs::is_directory(file, ec))
        file /= SITE_PLAN_FILE;
    // A canonical file makes out->folder canonical too, which inside_folder relies on when it
    // compares resolved cells against it.
    out->file = fs::canonical(file, ec);
    if (ec || !fs::is_regular_file(out->file, ec)) {
        problems->push_back({0, "", "cannot read the plan " + named_cell(path_utf8(file))});
        return false;
    }
    out->folder = out->file.parent_path();
    std::string text, error;
    if (!read_file_bytes(out->file, &text, TARGETS_MAX_BYTES + 1)) {
        problems->push_back({0, "", "cannot read the plan " + named_cell(path_utf8(file))});
        return false;
    }
    std::vector<std::vector<std::string>> records;
    std::vector<size_t> lines;
    // lines holds each record's line number in the file; problems and roles carry those numbers.
    if (!split_targets(text, &records, &lines, &error)) {
        problems->push_back({0, "", error});
        return false;
    }
    // Header problems stop the load before any row is read, since each row is matched against the
    // header's columns.
    if (!header_sound(records[0], problems))
        return false;
    // A header with no rows after it is refused.
    if (records.size() < 2) {
        problems->push_back({0, "", "no role rows"});
        return false;
    }
    // Fresh sets and a fresh cache for each load, so nothing carries over between plans.
    row_reader rows{*out, reading, problems, {}, {}, {}, {}};
    for (size_t i = 1; i < records.size(); ++i)
        rows.read_row(records[0], records[i], lines[i]);
    // Any problem from any row fails the whole plan.
    return problems->empty();
}
