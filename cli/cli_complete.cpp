/*
 * Answers shell completion for a partly typed rovd line. complete_line splits the line, and
 * complete_words walks the earlier words to find the command, any option still waiting for its
 * value and the operand count. From these it derives what the current word may be, using the
 * command table's usage texts and option lists. The result is a kind (words, nospace, dirs, files
 * or none) with candidates, filtered by the typed prefix, deduplicated and sorted. completion_text
 * prints it as the kind and then one word per line.
 */
#include "cli/cli_complete.h"

#include <algorithm>

#include "cli/cli_args.h"
#include "cli/cli_commands.h"
#include "config/image_fields.h"

namespace {

// What a placeholder of a usage text stands for: "gsdml|esi" its
// alternatives, "NAME=VALUE" a field and its value, a folder, a file, or
// something typed (an address, a number, a name).
completion placeholder_kind(std::string_view p)
{
    // The tests run in order, so a bar wins over "=". An empty placeholder passes the all-digits
    // test and gets "none".
    completion c;
    if (p.find('|') != std::string_view::npos) {
        c.kind = "words";
        // at may equal size so a trailing bar yields an empty last word: "a|" gives "a" and "".
        for (size_t at = 0; at <= p.size();) {
            const size_t bar = std::min(p.find('|', at), p.size());
            c.words.emplace_back(p.substr(at, bar - at));
            at = bar + 1;
        }
    } else if (p.find('=') != std::string_view::npos) {
        // The value is typed straight after "=", so the shell must not add a space.
        c.kind = "nospace";
        for (const image_field& f : image_fields())
            c.words.push_back(f.name + "=");
    } else if (p == "DIR" || p == "FOLDER") {
        c.kind = "dirs";
    } else if (p == "ADDRESS" || p == "N" || p == "SECONDS" || p == "NAME" ||
               std::all_of(p.begin(), p.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
        c.kind = "none";
    } else {
        c.kind = "files";
    }
    return c;
}

std::string trimmed(std::string_view t)
{
    // "[-o" becomes "-o" and "DIR]" becomes "DIR".
    while (!t.empty() && (t.front() == '[' || t.front() == '('))
        t.remove_prefix(1);
    while (!t.empty() && (t.back() == ']' || t.back() == ')'))
        t.remove_suffix(1);
    return std::string(t);
}

std::vector<std::string> blank_split(std::string_view s)
{
    std::vector<std::string> out;
    for (size_t at = 0; at < s.size();) {
        // A missing blank is clamped to the end; runs of blanks give empty spans, which are
        // skipped.
        const size_t end = std::min(s.find_first_of(" \t", at), s.size());
        if (end > at)
            out.emplace_back(s.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// A usage's operands in order ("rovd export gsdml|esi SOURCE [-o DIR]":
// gsdml|esi, SOURCE); *repeats when the last one may come again.
std::vector<std::string> usage_operands(const cli_command& c, bool* repeats)
{
    std::vector<std::string> out;
    *repeats = false;
    const std::vector<std::string> t = blank_split(c.usage);
    int depth = 0;
    // Index 2 skips "rovd" and the command's name.
    for (size_t i = 2; i < t.size(); ++i) {
        const std::string& w = t[i];
        const int opens = static_cast<int>(std::count(w.begin(), w.end(), '['));
        const int closes = static_cast<int>(std::count(w.begin(), w.end(), ']'));
        // inside is decided before depth changes, so a bracket's opening word, its middle and its
        // closing word are all skipped: "[-o DIR]" adds no operand.
        const bool inside = depth > 0 || opens > 0;
        depth += opens - closes;
        if (inside)
            continue;
        if (w == "|")
            break; // what follows is another way to name them
        if (w == "...") {
            *repeats = true;
            continue;
        }
        std::string p = w;
        // "FILE..." becomes "FILE" and marks it repeatable.
        if (p.size() > 3 && p.compare(p.size() - 3, 3, "...") == 0) {
            p.resize(p.size() - 3);
            *repeats = true;
        }
        out.push_back(p);
    }
    return out;
}

// The placeholder an option's value has in a usage ("--print
// ethernet|arp|..."): the command's own usage first, then any command's.
completion option_value(const std::string& option, const cli_command* c)
{
    if (option == "--lang")
        return placeholder_kind("en|zh");
    auto from = [&](const cli_command& k, completion* out) {
        const std::vector<std::string> t = blank_split(k.usage);
        for (size_t i = 0; i + 1 < t.size(); ++i)
            if (trimmed(t[i]) == option && t[i].find('|') == std::string::npos && t[i].back() != ']') {
                *out = placeholder_kind(trimmed(t[i + 1]));
                return true;
            }
        return false;
    };
    completion out;
    if (c && from(*c, &out))
        return out;
    for (const cli_command& k : file_commands())
        if (from(k, &out))
            return out;
    // The fallback completes files only for options ending in "-file".
    out.kind = option.size() > 5 && option.compare(option.size() - 5, 5, "-file") == 0 ? "files" : "none";
    return out;
}

const cli_command* command_named(std::string_view name)
{
    for (const cli_command& c : file_commands())
        if (name == c.name)
            return &c;
    return nullptr;
}

completion words_of(std::vector<std::string> words)
{
    completion c;
    c.kind = "words";
    c.words = std::move(words);
    return c;
}

completion complete_words(const std::vector<std::string>& before, const std::string& cur)
{
    std::string command, pending;
    size_t operands = 0;
    bool options_done = false;
    for (const std::string& w : before) {
        // The word after a value-taking option is its value, neither command nor operand.
        if (!pending.empty()) {
            pending.clear();
            continue;
        }
        if (!options_done && w == "--") {
            options_done = true;
        } else if (!options_done && w.size() > 1 && w[0] == '-') {
            // "--opt=value" carries its own value, so nothing is left pending.
            if (w.find('=') == std::string::npos && option_takes_value(w))
                pending = w;
        } else if (command.empty()) {
            command = w;
        } else {
            ++operands;
        }
    }
    const cli_command* c = command_named(command);
    if (!pending.empty())
        return option_value(pending, c);
    // "--opt=pa" asks for the value of --opt.
    if (!options_done && cur.rfind("--", 0) == 0 && cur.find('=') != std::string::npos)
        return option_value(cur.substr(0, cur.find('=')), c);
    if (!options_done && !cur.empty() && cur[0] == '-') {
        std::vector<std::string> opts;
        // With no command yet only --version is added; an unknown command gets just --help and
        // --lang.
        if (c)
            opts = c->options;
        else if (command.empty())
            opts = {"--version"};
        opts.push_back("--help");
        opts.push_back("--lang");
        return words_of(opts);
    }
    if (command.empty() || (command == "help" && operands == 0)) {
        std::vector<std::string> names;
        for (const cli_command& k : file_commands())
            names.emplace_back(k.name);
        // "help" is offered at the top level, and "fields" as an extra topic after "help".
        names.emplace_back(command.empty() ? "help" : "fields");
        return words_of(names);
    }
    if (!c)
        return {"none", {}};
    bool repeats = false;
    const std::vector<std::string> ops = usage_operands(*c, &repeats);
    if (operands < ops.size())
        return placeholder_kind(ops[operands]);
    // Past the last operand, a repeatable usage reuses its last placeholder.
    if (repeats && !ops.empty())
        return placeholder_kind(ops.back());
    return {"none", {}};
}

} // namespace

completion complete_line(std::string_view line)
{
    std::vector<std::string> words = blank_split(line);
    // A trailing blank means a new, empty word is being started.
    const bool at_blank = line.empty() || line.back() == ' ' || line.back() == '\t';
    const std::string cur = at_blank || words.empty() ? std::string() : words.back();
    if (!at_blank && !words.empty())
        words.pop_back();
    if (!words.empty())
        words.erase(words.begin()); // the program's name
    completion c = complete_words(words, cur);
    // The word as the shell has it: after an "=", the value alone.
    const std::string typed = cur.rfind("--", 0) == 0 && cur.find('=') != std::string::npos ? cur.substr(cur.find('=') + 1) : cur;
    std::vector<std::string> kept;
    for (std::string& w : c.words)
        if (w.rfind(typed, 0) == 0 && std::find(kept.begin(), kept.end(), w) == kept.end())
            kept.push_back(std::move(w));
    std::sort(kept.begin(), kept.end());
    c.words = std::move(kept);
    return c;
}

std::string completion_text(const completion& c)
{
    // The first line is always the kind, even when no words follow.
    std::string out = c.kind + "\n";
    for (const std::string& w : c.words)
        out += w + "\n";
    return out;
}
