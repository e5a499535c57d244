// rovd export gsdml|esi: the PROFINET-IO page's two description exports on
// a SOURCE's settings, written into a folder, then checked.
#include <cstdlib>
#include <ctime>
#include <ostream>
#include <system_error>

#include "cli/cli_commands.h"
#include "cli/cli_device.h"
#include "cli/cli_source.h"
#include "cli/cli_text.h"
#include "cli/description_check.h"
#include "config/cell_text.h"
#include "config/dev_file.h"
#include "export/esi/esi_export.h"
#include "export/gsdml/gsdml_document.h"
#include "export/gsdml/gsdml_file.h"
#include "platform/files/files.h"
#include "platform/text/calendar.h"
#include "platform/text/text.h"

namespace {

// The page's name edit: filled from the device name (at most 31 bytes) by
// the load, read back as at most 31 UTF-16 characters.
constexpr size_t NAME_BYTES = 31, NAME_CHARS = 32;
// The path limit of the exports' file names: 260 characters with the terminator.
constexpr size_t MAX_PATH_CHARS = 259;

std::tm generation_time()
{
    std::time_t t = std::time(nullptr);
    // Reproducible output: the convention of reproducible builds.
    if (const char* e = std::getenv("SOURCE_DATE_EPOCH")) {
        // Up to the last second of the year 3000, the latest that Windows'
        // local time takes, so the same values count on every system.
        constexpr int64_t LATEST_EPOCH = 32535215999;
        int64_t v = 0;
        if (c_parse_int64(e, &v) && v >= 0 && v <= LATEST_EPOCH)
            t = static_cast<std::time_t>(v);
    }
    std::tm local{};
    local_time(t, &local);
    return local;
}

// Replaces `name` in the folder as the ESI export does; empty when the name
// would leave the folder, the path is too long or the write failed.
fs::path store_file(const fs::path& folder, const std::string& name, const void* data, size_t size)
{
    if (name.empty())
        return {};
    const fs::path path = folder / utf8_path(name);
    if (!path_within(folder, path) || utf8_to_u16(path_utf8(path)).size() > MAX_PATH_CHARS)
        return {};
    return atomic_replace(path, data, size) == 1 ? path : fs::path();
}

int report_and_check(const cli_args& a, cli_io& io, const std::vector<fs::path>& written,
                     const std::vector<fs::path>& to_check)
{
    if (a.json) {
        io.out << "{\"written\": [";
        for (size_t i = 0; i < written.size(); ++i)
            io.out << (i ? ", " : "") << json_quote(path_utf8(written[i]));
        io.out << "], \"problems\": [";
    } else {
        for (const fs::path& p : written)
            io.out << escaped_path(path_utf8(p)) << "\n";
    }
    // Writing is the job: where no schemas are installed the files are
    // checked by the other rules and said to be unvalidated, unless
    // --validate makes validation part of the job.
    check_options options;
    options.validate = !a.no_validate && (a.validate || !find_schema_dir().empty());
    const std::vector<check_problem> problems = check_description_files(to_check, nullptr, options);
    for (size_t i = 0; i < problems.size(); ++i) {
        io.err << escaped_path(problems[i].file) << ": " << escaped_path(problems[i].text) << "\n";
        if (a.json)
            io.out << (i ? ", " : "") << "{" << json_text_member("file", problems[i].file)
                   << ", " << json_text_member("problem", problems[i].text) << "}";
    }
    const bool unchecked = check_status(problems) == ROVD_EXIT_USAGE;
    if (!options.validate && !a.no_validate)
        io.err << "rovd: no schemas found (put the folders esi/ and gsdml/ in "
               << escaped_path(path_utf8(installed_schema_dir()))
               << " or in ROVD_SCHEMA_DIR): the files were written but not validated (--validate makes that an error)\n";
    if (a.json)
        io.out << "], \"validated\": " << (options.validate && !unchecked ? "true" : "false") << "}\n";
    return check_status(problems);
}

} // namespace

int run_export(const cli_args& a, cli_io& io)
{
    if (a.operands.size() != 2 || (a.operands[0] != "gsdml" && a.operands[0] != "esi"))
        return usage_error(io, "usage: rovd export gsdml|esi SOURCE [-o DIR] [--name NAME] [--validate|--no-validate] [--json]");
    if (a.validate && a.no_validate)
        return usage_error(io, "rovd export takes --validate or --no-validate, not both");
    source_settings s = load_source(a.operands[1], a, read_device_source);
    if (s.status != ROVD_EXIT_OK)
        return usage_error(io, s.error);
    const std::string_view device_name = s.ws.config.name();
    const std::string name = a.name ? cut_to_chars(*a.name, NAME_CHARS)
                                    : cut_to_chars(device_name.substr(0, utf8_cut_length(device_name, NAME_BYTES)),
                                                   NAME_CHARS);
    std::error_code ec;
    const fs::path folder = fs::absolute(a.output ? utf8_path(*a.output) : fs::current_path(ec), ec);
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec))
        return usage_error(io, path_utf8(folder) + ": not a folder");
    const std::tm start = generation_time();

    std::vector<fs::path> written;
    if (a.operands[0] == "gsdml") {
        gsdml_request req;
        req.name = utf8_to_u16(name);
        req.start = start;
        const gsdml_result doc = gsdml_generate(s.ws, req);
        int status = ROVD_EXIT_OK;
        if (!doc.ok) {
            io.err << "rovd: " << escaped_path(doc.status) << "\n";
            status = ROVD_EXIT_USAGE;
        } else {
            const gsdml_file_result file = gsdml_write_file(folder, doc.doc);
            if (!file.ok) {
                io.err << "rovd: " << escaped_path(file.status) << "\n";
                status = ROVD_EXIT_FAILED;
            } else {
                written.push_back(file.path);
            }
        }
        // As the page: the settings are saved under the coded name whether
        // or not the description could be written.
        const fs::path dev = folder / utf8_path(sanitize_file_component(u16_to_utf8(doc.doc.coded_name)) + ".dev");
        if (path_within(folder, dev) && dev_file_write(dev, s.ws.config) == 1)
            written.push_back(dev);
        else
            io.err << "rovd: " << escaped_path(path_utf8(dev)) << ": " << CLI_TEXT_DEV_SAVE_FAILED << "\n";
        if (status != ROVD_EXIT_OK) {
            for (const fs::path& p : written)
                io.out << escaped_path(path_utf8(p)) << "\n";
            return status;
        }
        return report_and_check(a, io, written, {written.front()});
    }

    const esi_export_files files = esi_generate(s.ws, name, {start.tm_year + 1900, start.tm_mon + 1, start.tm_mday});
    if (!files.error.empty())
        return usage_error(io, files.error);
    // The image and its description come in pairs, as on the page.
    const fs::path bin = store_file(folder, files.sii_name, files.sii_bytes.data(), files.sii_bytes.size());
    if (bin.empty()) {
        io.err << "rovd: BIN Open Failed\n";
        return ROVD_EXIT_FAILED;
    }
    written.push_back(bin);
    const fs::path xml = store_file(folder, files.xml_name, files.xml_bytes.data(), files.xml_bytes.size());
    if (xml.empty()) {
        io.err << "rovd: XML Open Failed\n";
        io.out << escaped_path(path_utf8(bin)) << "\n";
        return ROVD_EXIT_FAILED;
    }
    written.push_back(xml);
    return report_and_check(a, io, written, written);
}
