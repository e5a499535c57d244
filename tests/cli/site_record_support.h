// Reading a site record in tests: a member's text by its path.
#pragma once

#include <initializer_list>
#include <string>

#include "cli/cli_site_record_json.h"

namespace clitest {

// The text of the member at `path` ("<null>" for null, "<missing NAME>"
// where the path ends early); a flag's text is empty.
inline std::string record_text(const json_value& v, std::initializer_list<const char*> path)
{
    const json_value* at = &v;
    for (const char* name : path)
        if (!(at = at->find(name)))
            return "<missing " + std::string(name) + ">";
    return at->type == json_value::kind::null ? "<null>" : at->text;
}

} // namespace clitest
