// Reading a site record in tests: a member's text by its path.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "cli/cli_site_record_json.h"

namespace clitest {

// The text of the member at `path` ("<null>" for null, "<missing NAME>"
// where the path ends early); a flag's text is empty.
template <class Path>
std::string record_text_at(const json_value& v, const Path& path)
{
    const json_value* at = &v;
    for (const auto& name : path)
        if (!(at = at->find(name)))
            return "<missing " + std::string(name) + ">";
    return at->type == json_value::kind::null ? "<null>" : at->text;
}
inline std::string record_text(const json_value& v, std::initializer_list<const char*> path)
{
    return record_text_at(v, path);
}
inline std::string record_text(const json_value& v, const std::vector<std::string>& path)
{
    return record_text_at(v, path);
}

} // namespace clitest
