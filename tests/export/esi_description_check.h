// The checks every generated EtherCAT export of the tests can go through,
// independently of the writers: the document is taken apart with the test's
// own XML reader and the image with the test's own SII reader.
//
//  - the schema's keys: DataType names unique, SubItem names unique within
//    their DataType, every Type and BaseType a defined DataType;
//  - every object's BitSize is that of its DataType;
//  - every entry a PDO maps (gaps aside) has its object in the dictionary,
//    with a sub-item of that subindex and the entry's bit length;
//  - the image's strings (at most 255) name its PDOs and entries exactly as
//    the document does, and its PDOs map what the document's PDO lists map.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/export/esi_xml_tree.h"
#include "tests/export/sii_reader.h"

namespace esi_check {

inline long number(const std::string& s)
{
    if (s.rfind("#x", 0) == 0)
        return std::strtol(s.c_str() + 2, nullptr, 16);
    return std::strtol(s.c_str(), nullptr, 10);
}

inline const esi_xml::node* path(const esi_xml::node* n, std::initializer_list<std::string_view> names)
{
    for (std::string_view name : names)
        n = n ? n->child(name) : nullptr;
    return n;
}

struct mapped_entry {
    long index, subindex, bits;
    std::string name;
};
struct pdo_info {
    std::string name;
    std::vector<mapped_entry> entries; // gaps have index 0
};

// The problems of a document (byte-order mark and all) and its image; empty
// when there are none.
inline std::vector<std::string> problems(std::string_view doc, const std::vector<uint8_t>& sii_bytes)
{
    std::vector<std::string> p;
    if (doc.rfind("\xEF\xBB\xBF", 0) == 0)
        doc.remove_prefix(3);
    std::string err;
    const auto root = esi_xml::parse(doc, &err);
    if (!root)
        return {"document does not parse: " + err};
    const esi_xml::node* device = path(root.get(), {"EtherCATInfo", "Descriptions", "Devices", "Device"});
    const esi_xml::node* dict = path(device, {"Profile", "Dictionary"});
    if (!dict || !dict->child("DataTypes") || !dict->child("Objects"))
        return {"no Device/Profile/Dictionary with DataTypes and Objects"};

    std::map<std::string, const esi_xml::node*> types;
    for (const auto* t : dict->child("DataTypes")->all("DataType")) {
        const std::string name = t->child_text("Name");
        if (!types.emplace(name, t).second)
            p.push_back("DataType " + name + " defined twice");
        std::set<std::string> subs;
        for (const auto* s : t->all("SubItem"))
            if (!subs.insert(s->child_text("Name")).second)
                p.push_back("DataType " + name + ": SubItem name \"" + s->child_text("Name") + "\" repeats");
    }
    auto defined = [&](const std::string& type, const std::string& where) {
        if (!types.count(type))
            p.push_back(where + " names undefined type " + type);
    };
    for (const auto& [name, t] : types) {
        if (t->child("BaseType"))
            defined(t->child_text("BaseType"), "DataType " + name);
        for (const auto* s : t->all("SubItem"))
            defined(s->child_text("Type"), "DataType " + name + " SubItem " + s->child_text("Name"));
    }
    std::map<long, const esi_xml::node*> objects;
    for (const auto* o : dict->child("Objects")->all("Object")) {
        const std::string index = o->child_text("Index");
        const std::string type = o->child_text("Type");
        objects[number(index)] = o;
        defined(type, "Object " + index);
        if (types.count(type) && types[type]->child_text("BitSize") != o->child_text("BitSize"))
            p.push_back("Object " + index + " BitSize " + o->child_text("BitSize") + " differs from " + type);
    }

    // The PDO lists, and for each mapped entry its object's sub-item.
    std::map<long, pdo_info> pdos;
    for (const char* list : {"RxPdo", "TxPdo"})
        for (const auto* pdo : device->all(list)) {
            pdo_info& info = pdos[number(pdo->child_text("Index"))];
            info.name = pdo->child_text("Name");
            for (const auto* e : pdo->all("Entry")) {
                const mapped_entry m{number(e->child_text("Index")), number(e->child_text("SubIndex")),
                                     number(e->child_text("BitLen")), e->child_text("Name")};
                info.entries.push_back(m);
                if (m.index == 0)
                    continue;
                const std::string what = "PDO " + pdo->child_text("Index") + " entry " + e->child_text("Index") + ":" +
                                         e->child_text("SubIndex");
                const auto o = objects.find(m.index);
                if (o == objects.end()) {
                    p.push_back(what + ": object missing from the dictionary");
                    continue;
                }
                const auto t = types.find(o->second->child_text("Type"));
                if (t == types.end())
                    continue; // reported above
                bool found = false;
                for (const auto* s : t->second->all("SubItem"))
                    if (s->child("SubIdx") && number(s->child_text("SubIdx")) == m.subindex) {
                        found = true;
                        if (number(s->child_text("BitSize")) != m.bits)
                            p.push_back(what + ": BitLen " + std::to_string(m.bits) + ", object sub-item has " +
                                        s->child_text("BitSize"));
                    }
                if (!found)
                    p.push_back(what + ": no sub-item of that subindex in " + t->first);
            }
        }

    const sii_reader::image img = sii_reader::read(sii_bytes);
    if (!img.error.empty())
        return p.push_back("image: " + img.error), p;
    if (img.string_count < 0 || img.string_count > 255 || static_cast<size_t>(img.string_count) != img.strings.size())
        p.push_back("image string count " + std::to_string(img.string_count));
    size_t sii_pdos = 0;
    for (const auto* cats : {&img.txpdo_categories, &img.rxpdo_categories})
        for (const auto& cat : *cats)
            for (const sii_reader::pdo& sp : cat) {
                ++sii_pdos;
                const std::string what = "image PDO " + std::to_string(sp.index);
                const auto it = pdos.find(sp.index);
                if (it == pdos.end()) {
                    p.push_back(what + " not in the document");
                    continue;
                }
                if (sp.name != 0 && img.string_at(sp.name) != it->second.name)
                    p.push_back(what + " named \"" + img.string_at(sp.name) + "\", document \"" + it->second.name + "\"");
                if (sp.name == 0 && img.string_count < 255)
                    p.push_back(what + " has no name while strings are left");
                if (sp.entries.size() != it->second.entries.size()) {
                    p.push_back(what + " entry count differs");
                    continue;
                }
                for (size_t j = 0; j < sp.entries.size(); ++j) {
                    const auto& se = sp.entries[j];
                    const mapped_entry& de = it->second.entries[j];
                    if (se.bits != de.bits || (de.index != 0 && (se.index != de.index || se.subindex != de.subindex)))
                        p.push_back(what + " entry " + std::to_string(j) + " maps differently");
                    if (de.index != 0 && se.name != 0 && img.string_at(se.name) != de.name)
                        p.push_back(what + " entry " + std::to_string(j) + " named \"" + img.string_at(se.name) +
                                    "\", document \"" + de.name + "\"");
                }
            }
    if (sii_pdos != pdos.size())
        p.push_back("image has " + std::to_string(sii_pdos) + " PDOs, document " + std::to_string(pdos.size()));
    return p;
}

} // namespace esi_check
