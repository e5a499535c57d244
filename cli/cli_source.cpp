/*
 * Decides what a SOURCE text names and turns it into a settings workspace. classify_source checks
 * the file system first, so an existing path is never taken as an address. load_source then
 * dispatches on the kind: an address goes to the caller's reader, a .dev file is read over factory
 * defaults, and any other file is imported as XML over factory defaults. Each failure comes back
 * through failed, which leaves status at ROVD_EXIT_USAGE with a one-line error naming the text.
 */
#include "cli/cli_source.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "config/dev_file.h"
#include "export/backup/backup_import.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

namespace {

// As the window's XML import: at most 16 MiB less one byte are read.
constexpr size_t DESCRIPTION_MAX_BYTES = (size_t{16} << 20) - 1;

bool is_ipv4_address(const std::string& text)
{
    std::string host = text;
    const size_t colon = text.find(':');
    if (colon != std::string::npos) {
        int64_t port = 0;
        if (!c_parse_int64(text.substr(colon + 1), &port) || port < 1 || port > 65535)
            return false;
        host = text.substr(0, colon);
    }
    int parts = 0;
    size_t pos = 0;
    while (pos <= host.size()) {
        // A part with no further dot runs to the end of the host. The loop's <= lets an empty last
        // part, as after a trailing dot, be seen and refused.
        const size_t dot = std::min(host.find('.', pos), host.size());
        const std::string part = host.substr(pos, dot - pos);
        int64_t v = 0;
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), ::isdigit) ||
            !c_parse_int64(part, &v) || v > 255)
            return false;
        ++parts;
        pos = dot + 1;
    }
    return parts == 4;
}

source_settings failed(std::string error)
{
    source_settings s;
    s.error = std::move(error);
    return s;
}

} // namespace

source_kind classify_source(const std::string& text)
{
    std::error_code ec;
    const std::filesystem::path path = utf8_path(text);
    // The error_code overloads keep a file-system error from throwing, and a failed check counts
    // as false.
    if (std::filesystem::is_regular_file(path, ec)) {
        std::string ext = path_utf8(path.extension());
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        return ext == ".dev" ? source_kind::dev_file : source_kind::description_file;
    }
    if (std::filesystem::exists(path, ec))
        return source_kind::missing_file; // a folder or a device node is no source
    return is_ipv4_address(text) ? source_kind::device_address : source_kind::missing_file;
}

source_settings load_source(const std::string& text, const cli_args& args, const device_source_reader& reader)
{
    switch (classify_source(text)) {
    case source_kind::missing_file: return failed(text + ": no such file");
    case source_kind::device_address:
        if (!reader)
            return failed(text + ": reading the settings from a device is not available in this build of rovd");
        return reader(text, args);
    case source_kind::dev_file: {
        source_settings s;
        // Fields the .dev file does not fill keep the factory defaults built here.
        build_default_config(s.ws);
        switch (dev_file_read(utf8_path(text), &s.ws.config)) {
        case dev_read_result::cannot_open: return failed(text + ": cannot read the file");
        case dev_read_result::bad_magic: return failed(text + ": 读取设备配置MAGIC错误");
        case dev_read_result::ok: break;
        }
        s.status = ROVD_EXIT_OK;
        return s;
    }
    case source_kind::description_file: {
        std::string bytes;
        // Reading one byte past the cap lets the size test below tell an oversized file from one
        // exactly at the limit.
        if (!read_file_bytes(utf8_path(text), &bytes, DESCRIPTION_MAX_BYTES + 1))
            return failed(text + ": cannot read the file");
        if (bytes.size() > DESCRIPTION_MAX_BYTES)
            return failed(text + ": larger than 16 MiB");
        config_workspace defaults;
        build_default_config(defaults);
        backup_import_result r = import_backup_xml(bytes, defaults);
        if (r.status != backup_import_status::ok)
            return failed(text + ": no settings backup block in the file");
        source_settings s;
        s.ws = r.ws;
        s.status = ROVD_EXIT_OK;
        return s;
    }
    }
    // Each of the four kinds returns above, so this is reached only for a value outside the enum.
    return failed(text + ": unknown source");
}
