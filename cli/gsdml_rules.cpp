// The GSDML rules beyond the schema: unique IDs, resolving references, the
// cyclic data of one connection and the file name.
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

#include "cli/xml_nodes.h"
#include "platform/text/text.h"

namespace {

using namespace xmln;

// What one application relation carries at most in each direction.
constexpr uint64_t MAX_IO_BYTES = 1440;

// Attributes that name an element by its ID, and the elements they may name.
struct reference_rule {
    const char* attribute;
    std::vector<const char*> targets;
};
// The message names only the first target kind. Every rule here has exactly one target kind.
const reference_rule REFERENCES[] = {
    {"ModuleItemTarget", {"ModuleItem"}},
    {"SubmoduleItemTarget", {"SubmoduleItem"}},
    {"CategoryRef", {"CategoryItem"}},
    {"SubCategory1Ref", {"CategoryItem"}},
    {"GraphicItemTarget", {"GraphicItem"}},
    {"ValueItemTarget", {"ValueItem"}},
};

// Elements whose ID is unique among the elements of their own kind.
const char* const ID_KINDS[] = {"DeviceAccessPointItem", "ModuleItem", "SubmoduleItem", "VirtualSubmoduleItem",
                                "ValueItem", "GraphicItem", "CategoryItem", "InterfaceSubmoduleItem",
                                "PortSubmoduleItem"};

// Sums and products of lengths a file gives stop at the largest value
// rather than wrap: any of them passes 1440.
uint64_t sat_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
// A zero factor always gives 0. Otherwise the product is capped at UINT64_MAX when a * b would
// pass it.
uint64_t sat_mul(uint64_t a, uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

// A Length attribute that parses wins over the data type. Otherwise the size comes from the table,
// and an unknown or absent DataType counts 0 bytes, adding nothing to the totals. For example,
// DataType "Float32+Status8" with no Length gives 5.
uint64_t data_item_bytes(xmlNode* item)
{
    if (auto len = attr(item, "Length"))
        if (auto v = number(*len))
            return *v;
    static const std::map<std::string, uint64_t> sizes = {
        {"Integer8", 1},  {"Unsigned8", 1},  {"Integer16", 2},  {"Unsigned16", 2}, {"Integer32", 4},
        {"Unsigned32", 4}, {"Float32", 4},   {"Integer64", 8},  {"Unsigned64", 8}, {"Float64", 8},
        {"Unsigned8+Unsigned8", 2}, {"Float32+Unsigned8", 5},   {"Float32+Status8", 5},
    };
    const auto t = sizes.find(attr(item, "DataType").value_or(""));
    return t == sizes.end() ? 0 : t->second;
}

// One submodule's share of the two frames: its data and the status bytes
// (an input or no data: IOPS in the input frame, IOCS in the output frame;
// an output: IOPS in the output frame, IOCS in the input frame).
void add_submodule(xmlNode* sub, uint64_t& in, uint64_t& out)
{
    uint64_t din = 0, dout = 0;
    bool has_in = false, has_out = false;
    if (xmlNode* io = child(sub, "IOData")) {
        for (xmlNode* i : children(io, "Input")) {
            has_in = true;
            for (xmlNode* d : children(i, "DataItem"))
                din = sat_add(din, data_item_bytes(d));
        }
        for (xmlNode* o : children(io, "Output")) {
            has_out = true;
            for (xmlNode* d : children(o, "DataItem"))
                dout = sat_add(dout, data_item_bytes(d));
        }
    }
    // A submodule with neither Input nor Output still costs one status byte each way. Examples:
    // one Unsigned16 input and no output adds 2 + 1 to in and 1 to out. Input and output both add
    // their data plus 2 to each frame.
    const bool none = !has_in && !has_out;
    in = sat_add(in, sat_add(din, ((has_in || none) ? 1 : 0) + (has_out ? 1 : 0)));
    out = sat_add(out, sat_add(dout, (has_out ? 1 : 0) + ((has_in || none) ? 1 : 0)));
}

// Sums every virtual, interface and port submodule that all() finds under the item into the
// running totals in and out.
void add_item_submodules(xmlNode* item, uint64_t& in, uint64_t& out)
{
    for (const char* kind : {"VirtualSubmoduleItem", "InterfaceSubmoduleItem", "PortSubmoduleItem"})
        for (xmlNode* s : all(item, kind))
            add_submodule(s, in, out);
}

// "1", "1..3", "1 3 5": how many slots the list names (at most 65536).
uint64_t slot_count(const std::string& list)
{
    uint64_t n = 0;
    size_t pos = 0;
    while (pos < list.size()) {
        const size_t end = std::min(list.find(' ', pos), list.size());
        const std::string tok = list.substr(pos, end - pos);
        pos = end + 1;
        if (tok.empty())
            continue;
        const size_t dots = tok.find("..");
        if (dots == std::string::npos) {
            ++n;
            continue;
        }
        const auto a = number(tok.substr(0, dots)), b = number(tok.substr(dots + 2));
        if (a && b && *b >= *a)
            n = sat_add(n, std::min<uint64_t>(*b - *a, 65535) + 1);
    }
    return n;
}

// IDs must be unique only within their own element kind: a ModuleItem and a ValueItem may share
// one. TextIds are checked separately inside each language list, so the same TextId may appear in
// several languages.
void check_ids(xmlNode* root, std::vector<std::string>& problems)
{
    for (const char* kind : ID_KINDS) {
        std::set<std::string> seen;
        for (xmlNode* n : all(root, kind))
            if (auto id = attr(n, "ID"); id && !seen.insert(*id).second)
                problems.push_back(at_line(n, c_format("ID \"%s\" is given to a second <%s>", id->c_str(), kind)));
    }
    for (const char* list : {"PrimaryLanguage", "Language"})
        for (xmlNode* l : all(root, list)) {
            std::set<std::string> seen;
            for (xmlNode* t : children(l, "Text"))
                if (auto id = attr(t, "TextId"); id && !seen.insert(*id).second)
                    problems.push_back(at_line(t, "TextId \"" + *id + "\" is defined twice in its language"));
        }
}

// First gathers the IDs of every target kind and the TextIds of the primary language. It then
// visits every element once with an explicit stack instead of recursion. Each reference attribute
// must name an ID of one of its rule's kinds, and a TextId on any element other than <Text> must
// have a primary-language text.
void check_references(xmlNode* root, std::vector<std::string>& problems)
{
    std::map<std::string, std::set<std::string>> ids; // element kind -> IDs
    for (const reference_rule& r : REFERENCES)
        for (const char* kind : r.targets)
            for (xmlNode* n : all(root, kind))
                if (auto id = attr(n, "ID"))
                    ids[kind].insert(*id);
    std::set<std::string> texts;
    for (xmlNode* l : all(root, "PrimaryLanguage"))
        for (xmlNode* t : children(l, "Text"))
            if (auto id = attr(t, "TextId"))
                texts.insert(*id);

    std::vector<xmlNode*> stack{root};
    while (!stack.empty()) {
        xmlNode* n = stack.back();
        stack.pop_back();
        for (xmlNode* c = n->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE)
                stack.push_back(c);
        for (const reference_rule& r : REFERENCES)
            if (auto v = attr(n, r.attribute)) {
                bool found = false;
                for (const char* kind : r.targets)
                    found = found || ids[kind].count(*v);
                if (!found)
                    problems.push_back(at_line(n, c_format("%s \"%s\" names no <%s>", r.attribute, v->c_str(), r.targets[0])));
            }
        if (!is(n, "Text"))
            if (auto v = attr(n, "TextId"); v && !texts.count(*v))
                problems.push_back(at_line(n, "TextId \"" + *v + "\" has no text in the primary language"));
    }
}

// For each device access point, sums its own submodules plus each module fixed in slots,
// multiplied by its slot count. A ModuleItemRef without FixedInSlots, or naming no known module,
// adds nothing. For example, a module whose share is 10 input bytes, fixed in "1..3", adds 30 to
// the input.
void check_io_lengths(xmlNode* root, std::vector<std::string>& problems)
{
    // Each module's share, summed once however many references name it.
    struct share {
        xmlNode* item;
        bool summed = false;
        uint64_t in = 0, out = 0;
    };
    std::map<std::string, share> modules;
    for (xmlNode* m : all(root, "ModuleItem"))
        if (auto id = attr(m, "ID"))
            modules.insert({*id, share{m}});
    for (xmlNode* dap : all(root, "DeviceAccessPointItem")) {
        uint64_t in = 0, out = 0;
        add_item_submodules(dap, in, out);
        // Every module fixed in its slots is always plugged; each slot carries one.
        for (xmlNode* ref : all(dap, "ModuleItemRef")) {
            const auto fixed = attr(ref, "FixedInSlots");
            const auto target = attr(ref, "ModuleItemTarget");
            const auto m = target ? modules.find(*target) : modules.end();
            if (!fixed || m == modules.end())
                continue;
            const uint64_t slots = slot_count(*fixed);
            share& s = m->second;
            // A module's own share is computed on first use and kept, so later references and
            // later access points reuse it.
            if (!s.summed) {
                add_item_submodules(s.item, s.in, s.out);
                s.summed = true;
            }
            in = sat_add(in, sat_mul(slots, s.in));
            out = sat_add(out, sat_mul(slots, s.out));
        }
        const std::string id = attr(dap, "ID").value_or("?");
        if (in > MAX_IO_BYTES)
            problems.push_back(at_line(dap, c_format("%s: input data of one connection is %llu bytes, more than 1440",
                                                     id.c_str(), static_cast<unsigned long long>(in))));
        if (out > MAX_IO_BYTES)
            problems.push_back(at_line(dap, c_format("%s: output data of one connection is %llu bytes, more than 1440",
                                                     id.c_str(), static_cast<unsigned long long>(out))));
    }
}

// The table allows 29 days in February; the leap test afterwards rejects it in other years. For
// example, 1900 is no leap year (divisible by 100 but not 400), while 2000 is.
bool valid_date(int y, int m, int d)
{
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1900 || m < 1 || m > 12 || d < 1 || d > days[m - 1])
        return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return !(m == 2 && d == 29 && !leap);
}

bool all_digits(const std::string& s, size_t n)
{
    return s.size() == n && s.find_first_not_of("0123456789") == std::string::npos;
}

// Empty fields are kept: "a--b" gives "a", "", "b", and a trailing dash gives a trailing empty
// part. The result always holds at least one part.
std::vector<std::string> split_dashes(const std::string& s)
{
    std::vector<std::string> parts;
    size_t pos = 0;
    for (;;) {
        const size_t d = s.find('-', pos);
        parts.push_back(s.substr(pos, d == std::string::npos ? std::string::npos : d - pos));
        if (d == std::string::npos)
            return parts;
        pos = d + 1;
    }
}

// "2.35" from "...GSDML-DeviceProfile-V2.35.xsd"; empty when not named.
std::string schema_version(const std::string& location)
{
    for (const char* key : {"DeviceProfile-V", "DeviceProfile-v"}) {
        const size_t v = location.find(key);
        const size_t end = v == std::string::npos ? v : location.find(".xsd", v);
        if (end != std::string::npos)
            return location.substr(v + 15, end - v - 15);
    }
    return {};
}

// GSDML-V<version>-<manufacturer>-<device family>-<yyyymmdd>[-<hhmmss>].xml,
// the version that of the schema the file names.
void check_file_name(xmlNode* root, const std::string& file_name, std::vector<std::string>& problems)
{
    const char* const shape = "file name is not GSDML-V<version>-<manufacturer>-<family>-<yyyymmdd>[-<hhmmss>].xml";
    const std::string prefix = "GSDML-V", suffix = ".xml";
    // The name must start with "GSDML-V" and end with ".xml"; otherwise only the shape message is
    // given.
    if (file_name.size() < prefix.size() + suffix.size() || file_name.rfind(prefix, 0) != 0 ||
        file_name.compare(file_name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        problems.push_back(shape);
        return;
    }
    std::vector<std::string> parts =
        split_dashes(file_name.substr(prefix.size(), file_name.size() - prefix.size() - suffix.size()));
    std::string time;
    // A six-digit last part counts as the time only when an eight-digit part precedes it and at
    // least five parts exist, so version, manufacturer and family remain after the time is
    // dropped.
    if (parts.size() >= 5 && all_digits(parts.back(), 6) && all_digits(parts[parts.size() - 2], 8)) {
        time = parts.back();
        parts.pop_back();
    }
    const std::string& version = parts[0];
    const size_t dot = version.find('.');
    // The version must be digits with exactly one dot, with at least one character on each side of
    // the dot.
    const bool version_ok = dot != std::string::npos && dot > 0 && dot + 1 < version.size() &&
                            version.find_first_not_of("0123456789.") == std::string::npos &&
                            version.find('.', dot + 1) == std::string::npos;
    bool family = false;
    // The family lies between the manufacturer and the date and may itself hold dashes. It passes
    // when at least one of its parts is non-empty.
    for (size_t i = 2; i + 1 < parts.size(); ++i)
        family = family || !parts[i].empty();
    if (parts.size() < 4 || !version_ok || parts[1].empty() || !family || !all_digits(parts.back(), 8)) {
        problems.push_back(shape);
        return;
    }
    const std::string& date = parts.back();
    // The date is known to be eight digits, so the stoi calls cannot fail.
    if (!valid_date(std::stoi(date.substr(0, 4)), std::stoi(date.substr(4, 2)), std::stoi(date.substr(6, 2))))
        problems.push_back("file name: " + date + " is no date");
    if (!time.empty() &&
        (std::stoi(time.substr(0, 2)) > 23 || std::stoi(time.substr(2, 2)) > 59 || std::stoi(time.substr(4, 2)) > 59))
        problems.push_back("file name: " + time + " is no time of day");
    // The version is compared only when schemaLocation on the root names one. A location without
    // it skips the rule.
    const std::string schema = schema_version(attr(root, "schemaLocation").value_or(""));
    if (!schema.empty() && schema != version)
        problems.push_back("file name says version V" + version + ", the document's schema is V" + schema);
}

} // namespace

// Runs the four independent rule sets in order, appending to problems. File name problems come
// last and carry no line position.
void check_gsdml_tree(xmlDoc* doc, const std::string& file_name, std::vector<std::string>& problems)
{
    xmlNode* root = xmlDocGetRootElement(doc);
    check_ids(root, problems);
    check_references(root, problems);
    check_io_lengths(root, problems);
    check_file_name(root, file_name, problems);
}
