// A small XML reader for the tests: elements, attributes and text, with the
// five entities and numeric references decoded; declarations and comments
// are skipped. Enough to take a generated description apart and compare it
// with the model and the EEPROM image, independently of the writers.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace esi_xml {

struct node {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attrs;
    std::string text;
    std::vector<std::unique_ptr<node>> children;

    const node* child(std::string_view n) const
    {
        for (const auto& c : children)
            if (c->name == n)
                return c.get();
        return nullptr;
    }
    std::vector<const node*> all(std::string_view n) const
    {
        std::vector<const node*> v;
        for (const auto& c : children)
            if (c->name == n)
                v.push_back(c.get());
        return v;
    }
    std::string child_text(std::string_view n) const
    {
        const node* c = child(n);
        return c ? c->text : std::string();
    }
    std::string attr(std::string_view n) const
    {
        for (const auto& a : attrs)
            if (a.first == n)
                return a.second;
        return {};
    }
};

inline std::string decode(std::string_view s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        size_t end = s.find(';', i);
        std::string_view ref = s.substr(i + 1, end - i - 1);
        if (ref == "amp")
            out += '&';
        else if (ref == "lt")
            out += '<';
        else if (ref == "gt")
            out += '>';
        else if (ref == "quot")
            out += '"';
        else if (ref == "apos")
            out += '\'';
        else if (!ref.empty() && ref[0] == '#')
            out += static_cast<char>(ref[1] == 'x' ? std::stoi(std::string(ref.substr(2)), nullptr, 16)
                                                   : std::stoi(std::string(ref.substr(1))));
        i = end;
    }
    return out;
}

// Parses `doc`; nullptr and *error on a document that is not well formed.
inline std::unique_ptr<node> parse(std::string_view doc, std::string* error)
{
    auto root = std::make_unique<node>();
    // Open elements, innermost last; text and new children always go to the back entry.
    std::vector<node*> stack{root.get()};
    size_t i = 0;
    // Records the byte offset reached and returns nullptr, which converts to the empty unique_ptr
    // that parse returns.
    auto fail = [&](const std::string& why) {
        *error = why + " at byte " + std::to_string(i);
        return nullptr;
    };
    while (i < doc.size()) {
        if (doc[i] != '<') {
            size_t end = doc.find('<', i);
            if (end == std::string_view::npos)
                end = doc.size();
            // Text is appended to the innermost open element, so text interrupted by child
            // elements is concatenated and whitespace is kept as is.
            stack.back()->text += decode(doc.substr(i, end - i));
            i = end;
            continue;
        }
        // Comments are tested before the generic tag case so that a "-->" inside one cannot be
        // taken as a tag end.
        if (doc.compare(i, 4, "<!--") == 0) {
            size_t end = doc.find("-->", i + 4);
            if (end == std::string_view::npos)
                return fail("open comment");
            i = end + 3;
            continue;
        }
        if (doc.compare(i, 2, "<?") == 0) {
            size_t end = doc.find("?>", i);
            if (end == std::string_view::npos)
                return fail("open declaration");
            i = end + 2;
            continue;
        }
        size_t end = doc.find('>', i);
        if (end == std::string_view::npos)
            return fail("open tag");
        std::string_view tag = doc.substr(i + 1, end - i - 1);
        i = end + 1;
        // An end tag must name exactly the innermost open element; a stack size below 2 means only
        // the root is open, so the end tag has nothing to close.
        if (!tag.empty() && tag[0] == '/') {
            if (stack.size() < 2 || stack.back()->name != tag.substr(1))
                return fail("mismatched end tag " + std::string(tag));
            stack.pop_back();
            continue;
        }
        // A self-closing tag loses its trailing slash and is added as a child but never pushed, so
        // it takes no text or children.
        bool self_closing = !tag.empty() && tag.back() == '/';
        if (self_closing)
            tag.remove_suffix(1);
        auto n = std::make_unique<node>();
        // The element name runs to the first whitespace; with no whitespace p is npos and the
        // attribute loop is skipped.
        size_t p = tag.find_first_of(" \t\r\n");
        n->name = std::string(tag.substr(0, p));
        // Each pass reads one double-quoted attribute: for ' ID="DAP1"' the key is the text before
        // '=' with leading whitespace trimmed, "ID", and the value "DAP1" is decoded.
        while (p != std::string_view::npos && p < tag.size()) {
            size_t eq = tag.find('=', p);
            if (eq == std::string_view::npos)
                break;
            size_t q1 = tag.find('"', eq);
            size_t q2 = tag.find('"', q1 + 1);
            if (q1 == std::string_view::npos || q2 == std::string_view::npos)
                return fail("bad attribute");
            std::string key(tag.substr(p, eq - p));
            key.erase(0, key.find_first_not_of(" \t\r\n"));
            n->attrs.emplace_back(key, decode(tag.substr(q1 + 1, q2 - q1 - 1)));
            p = q2 + 1;
        }
        // The raw pointer is taken before the move; it stays valid because the node lives on the
        // heap, owned by its parent's children.
        node* raw = n.get();
        stack.back()->children.push_back(std::move(n));
        if (!self_closing)
            stack.push_back(raw);
    }
    // Any element still open at the end fails the parse, naming the innermost one.
    if (stack.size() != 1)
        return fail("unclosed element " + stack.back()->name);
    return root;
}

} // namespace esi_xml
