// The ESI rules beyond the schema: unique names and indexes in each
// device's dictionary and PDO lists, and references that resolve.
#include <map>
#include <set>

#include "cli/xml_nodes.h"
#include "platform/text/text.h"

namespace {

using namespace xmln;

// For each element of the given name under scope, reads the text of its key child and reports
// every repeat after the first, at the repeated element's line. Elements without the key child are
// skipped. A value that parses as a number is kept as its decimal form, so two spellings of one
// index collide: "#x1A00" and "#x1a00" both become "6656".
void unique_texts(xmlNode* scope, const char* element, const char* key, const char* what,
                  std::vector<std::string>& problems)
{
    std::set<std::string> seen;
    for (xmlNode* n : all(scope, element)) {
        xmlNode* k = child(n, key);
        if (!k)
            continue;
        const std::string v = text(k);
        // Indexes compare as numbers: "#x1A00" and "#x1a00" are one.
        const auto num = number(v);
        const std::string norm = num ? std::to_string(*num) : v;
        if (!seen.insert(norm).second)
            problems.push_back(at_line(n, c_format("%s %s is defined twice", what, v.c_str())));
    }
}

// Checks one <Device> in a fixed order: duplicate data type names and object indexes in its
// dictionary, data type names that resolve, duplicate PDO indexes, sync manager numbers in range,
// PDO entries that name dictionary objects, and its group. Problems are appended to the caller's
// list, never cleared.
void check_device(xmlNode* dev, const std::set<std::string>& groups, std::vector<std::string>& problems)
{
    if (xmlNode* dict = child(child(dev, "Profile"), "Dictionary")) {
        unique_texts(child(dict, "DataTypes"), "DataType", "Name", "data type", problems);
        unique_texts(child(dict, "Objects"), "Object", "Index", "object", problems);
    }
    // Known type names and object indexes, gathered from the dictionary. Without a dictionary both
    // stay empty, and the PDO entry rule below then checks nothing.
    std::set<std::string> types;
    std::set<uint64_t> objects;
    if (xmlNode* dict = child(child(dev, "Profile"), "Dictionary")) {
        for (xmlNode* t : all(child(dict, "DataTypes"), "DataType"))
            if (xmlNode* n = child(t, "Name"))
                types.insert(text(n));
        for (xmlNode* o : all(child(dict, "Objects"), "Object"))
            if (auto i = number(text(child(o, "Index"))))
                objects.insert(*i);
        // Every type an object, a sub-item or a data type names is defined.
        for (const char* holder : {"Object", "SubItem", "DataType"})
            for (xmlNode* n : all(dict, holder))
                for (const char* field : {"Type", "BaseType"})
                    if (xmlNode* t = child(n, field); t && !types.count(text(t)))
                        problems.push_back(at_line(t, "data type \"" + text(t) + "\" is not defined"));
    }
    // The set is new for each kind, so a TxPdo and an RxPdo may share an index. Only indexes that
    // parse as numbers are compared.
    for (const char* kind : {"TxPdo", "RxPdo"}) {
        std::set<uint64_t> seen;
        for (xmlNode* p : children(dev, kind)) {
            const std::string index = text(child(p, "Index"));
            if (auto i = number(index); i && !seen.insert(*i).second)
                problems.push_back(at_line(p, std::string(kind) + " " + index + " is defined twice"));
        }
    }
    // The Sm attribute counts from zero: with two <Sm> elements, Sm="2" is reported, and so is a
    // value that is not a number.
    const size_t sms = children(dev, "Sm").size();
    for (const char* kind : {"TxPdo", "RxPdo"})
        for (xmlNode* p : children(dev, kind)) {
            if (auto sm = attr(p, "Sm")) {
                const auto n = number(*sm);
                if (!n || *n >= sms)
                    problems.push_back(at_line(p, c_format("%s names sync manager %s of %zu", kind, sm->c_str(), sms)));
            }
            for (xmlNode* e : children(p, "Entry")) {
                const auto i = number(text(child(e, "Index")));
                // Index 0 is a gap in the PDO, no object.
                if (i && *i != 0 && !objects.empty() && !objects.count(*i))
                    problems.push_back(at_line(e, "PDO entry " + text(child(e, "Index")) + " names no object of the dictionary"));
            }
        }
    if (xmlNode* g = child(dev, "GroupType"); g && !groups.count(text(g)))
        problems.push_back(at_line(g, "group \"" + text(g) + "\" is not defined"));
}

} // namespace

// Collects the group types first, reporting repeats, so that each device's GroupType can be
// checked against the full set. Then each device under Descriptions/Devices is checked in turn.
void check_esi_tree(xmlDoc* doc, std::vector<std::string>& problems)
{
    xmlNode* root = xmlDocGetRootElement(doc);
    xmlNode* desc = child(root, "Descriptions");
    std::set<std::string> groups;
    for (xmlNode* g : all(child(desc, "Groups"), "Group")) {
        const std::string type = text(child(g, "Type"));
        if (!groups.insert(type).second)
            problems.push_back(at_line(g, "group \"" + type + "\" is defined twice"));
    }
    for (xmlNode* dev : all(child(desc, "Devices"), "Device"))
        check_device(dev, groups, problems);
}
