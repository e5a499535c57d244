// A structural check of a generated GSDML document, independent of the
// writers: every TextId referenced has exactly one Text line, every
// ModuleItemRef names a ModuleItem that exists exactly once, every ModuleItem
// has a slot, and the IDs of items and submodules are unique.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace gsdml_structure {

// The values of every `attr="..."` on lines that contain `element`.
inline std::vector<std::string> values(std::string_view doc, std::string_view element, std::string_view attr)
{
    std::vector<std::string> out;
    const std::string key = std::string(" ") + std::string(attr) + "=\"";
    size_t pos = 0;
    while ((pos = doc.find(element, pos)) != std::string_view::npos) {
        const size_t end = doc.find('>', pos);
        const std::string_view tag = doc.substr(pos, end - pos);
        pos = end;
        const size_t k = tag.find(key);
        if (k == std::string_view::npos)
            continue;
        const size_t v = k + key.size();
        out.emplace_back(tag.substr(v, tag.find('"', v) - v));
    }
    return out;
}

// Problems found, one text each; empty when the document is sound.
inline std::vector<std::string> problems(std::string_view doc)
{
    std::vector<std::string> p;
    std::map<std::string, int> defined;
    for (const std::string& id : values(doc, "<Text ", "TextId"))
        ++defined[id];
    for (const auto& [id, n] : defined)
        if (n != 1)
            p.push_back("Text " + id + " defined " + std::to_string(n) + " times");

    std::set<std::string> referenced;
    for (const char* element : {"<Name ", "<InfoText ", "<DataItem ", "<SubslotItem ", "<InterfaceSubmoduleItem ",
                                "<PortSubmoduleItem ", "<CategoryItem "})
        for (const std::string& id : values(doc, element, "TextId"))
            referenced.insert(id);
    for (const std::string& id : referenced)
        if (!defined.count(id))
            p.push_back("TextId " + id + " referenced but not defined");

    std::map<std::string, int> items;
    for (const std::string& id : values(doc, "<ModuleItem ", "ID"))
        ++items[id];
    std::set<std::string> targets;
    for (const std::string& t : values(doc, "<ModuleItemRef ", "ModuleItemTarget")) {
        if (!targets.insert(t).second)
            p.push_back("ModuleItemRef " + t + " twice");
        if (items[t] != 1)
            p.push_back("ModuleItemRef " + t + " targets " + std::to_string(items[t]) + " items");
    }
    for (const auto& [id, n] : items)
        if (!targets.count(id) && n > 0)
            p.push_back("ModuleItem " + id + " has no slot");

    std::map<std::string, int> ids;
    for (const char* element : {"<ModuleItem ", "<VirtualSubmoduleItem ", "<InterfaceSubmoduleItem ",
                                "<PortSubmoduleItem "})
        for (const std::string& id : values(doc, element, "ID"))
            ++ids[id];
    for (const auto& [id, n] : ids)
        if (n != 1)
            p.push_back("ID " + id + " used " + std::to_string(n) + " times");
    return p;
}

} // namespace gsdml_structure
