#include "export/gsdml/gsdml_file.h"

#include "platform/files/files.h"
#include "platform/text/text.h"

namespace {

// The path limit of the original tool, counted in UTF-16 units as it counted
// them; a longer path is refused rather than cut, since a cut path names
// another file.
constexpr size_t MAX_PATH_CHARS = 259;

} // namespace

gsdml_file_result gsdml_write_file(const std::filesystem::path& data_folder, const gsdml_document& doc)
{
    gsdml_file_result r;
    r.status = "GSDML Open Failed";
    if (data_folder.empty() || doc.xml_file_name.empty())
        return r;
    const std::filesystem::path path = data_folder / utf8_path(doc.xml_file_name);
    if (!path_within(data_folder, path) || utf8_to_u16(path_utf8(path)).size() > MAX_PATH_CHARS)
        return r;
    if (atomic_replace(path, doc.bytes.data(), doc.bytes.size()) != 1)
        return r;
    r.ok = true;
    r.path = path;
    r.status = path_utf8(path) + " OK";
    return r;
}
