/*
 * Helpers over a libxml2 tree: elements match on their local name alone, attribute and element
 * values are joined from their child nodes, and numbers are read in the decimal and hexadecimal
 * forms that description files use. `is` underlies every search, and `all` does its depth-first
 * descent through the file-local `collect`. `at_line` puts the node's source line in front of a
 * problem when libxml2 reports one.
 */
#include "cli/xml_nodes.h"

#include <cstring>

#include "platform/text/text.h"

namespace xmln {

bool is(const xmlNode* n, const char* name)
{
    return n && n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

namespace {
// Walks a sibling chain and tests each element before it descends into that element's children, so
// matches come out in document order; non-element siblings are skipped without descending.
void collect(xmlNode* n, const char* name, std::vector<xmlNode*>& out)
{
    for (; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (is(n, name))
            out.push_back(n);
        collect(n->children, name, out);
    }
}
} // namespace

std::vector<xmlNode*> all(xmlNode* n, const char* name)
{
    std::vector<xmlNode*> out;
    if (!n)
        return out;
    // The start node is tested on its own because `collect` walks whole sibling chains and would
    // otherwise pick up the start node's siblings too.
    if (is(n, name))
        out.push_back(n);
    collect(n->children, name, out);
    return out;
}

std::vector<xmlNode*> children(xmlNode* n, const char* name)
{
    std::vector<xmlNode*> out;
    for (xmlNode* c = n ? n->children : nullptr; c; c = c->next)
        if (is(c, name))
            out.push_back(c);
    return out;
}

xmlNode* child(xmlNode* n, const char* name)
{
    for (xmlNode* c = n ? n->children : nullptr; c; c = c->next)
        if (is(c, name))
            return c;
    return nullptr;
}

std::optional<std::string> attr(const xmlNode* n, const char* name)
{
    for (const xmlAttr* a = n ? n->properties : nullptr; a; a = a->next)
        if (std::strcmp(reinterpret_cast<const char*>(a->name), name) == 0) {
            std::string v;
            // An attribute's value lives in its child nodes and their contents are joined here, so
            // an attribute that has no children gives an empty text, not nothing.
            for (const xmlNode* t = a->children; t; t = t->next)
                if (t->content)
                    v += reinterpret_cast<const char*>(t->content);
            return v;
        }
    return std::nullopt;
}

std::string text(const xmlNode* n)
{
    std::string s;
    for (const xmlNode* c = n ? n->children : nullptr; c; c = c->next)
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
            s += reinterpret_cast<const char*>(c->content);
    // Leading and trailing blanks are trimmed; text that is all blanks gives an empty string.
    const size_t a = s.find_first_not_of(" \t\r\n");
    const size_t b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

long line(const xmlNode* n) { return n ? xmlGetLineNo(n) : -1; }

std::optional<uint64_t> number(const std::string& s)
{
    size_t i = 0;
    int base = 10;
    // Only a "#x", "0x" or "0X" prefix switches to base 16, and no sign is accepted. So "#x1A00"
    // gives 6656 and "12" gives 12.
    if (s.rfind("#x", 0) == 0 || s.rfind("0x", 0) == 0 || s.rfind("0X", 0) == 0) {
        base = 16;
        i = 2;
    }
    // An empty text, a bare prefix, or more than 16 digits after the prefix gives nothing; the
    // limit keeps the sum inside 64 bits in either base.
    if (i >= s.size() || s.size() - i > 16)
        return std::nullopt;
    uint64_t v = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0)
            return std::nullopt;
        v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    return v;
}

} // namespace xmln

std::string at_line(const xmlNode* n, const std::string& text)
{
    const long l = xmln::line(n);
    return l > 0 ? c_format("line %ld: ", l) + text : text;
}
