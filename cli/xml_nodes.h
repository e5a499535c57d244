// Small helpers over a libxml2 tree for the description checks: elements
// by local name (namespaces are ignored: a description's meaning does not
// depend on its prefixes), attributes, texts and the numbers the fieldbus
// files write ("#x1A00", "0x02C9", "12").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <libxml/tree.h>

namespace xmln {

bool is(const xmlNode* n, const char* name);
// Every element below `n` (itself included) with that local name, in document order.
std::vector<xmlNode*> all(xmlNode* n, const char* name);
// The element children of `n` with that name.
std::vector<xmlNode*> children(xmlNode* n, const char* name);
xmlNode* child(xmlNode* n, const char* name);
std::optional<std::string> attr(const xmlNode* n, const char* name);
std::string text(const xmlNode* n);
long line(const xmlNode* n);
// "#x..", "0x.." (hexadecimal) or decimal; nothing for anything else.
std::optional<uint64_t> number(const std::string& s);

} // namespace xmln

// One problem: "line N: text" when the node is known.
std::string at_line(const xmlNode* n, const std::string& text);

// The rules of each kind of file; each appends its problems.
void check_gsdml_tree(xmlDoc* doc, const std::string& file_name, std::vector<std::string>& problems);
void check_esi_tree(xmlDoc* doc, std::vector<std::string>& problems);
